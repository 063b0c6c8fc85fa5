#pragma once

#include <QList>
#include <QString>
#include <optional>

#include <QCoro/QCoroTask>

#include "store/box/box.h"
#include "store/records/job_history_entity.h"
#include "store/records/project_record_entity.h"
#include "store/result.h"

namespace velmora {

// The project record store over box "projectRecordDbV2": at most one project per gitUrl + branch.
// Records handed out are the very objects the box holds (the same objects every time): callers change
// fields in place and then call update() or setReadV2() to write them back. Main thread only; file
// writes are started and not waited for, except by clear().
class ProjectRecordOperator final
{
public:
    static inline const QString kBoxName = QStringLiteral("projectRecordDbV2");
    static inline const QString kNotFoundForDelete = QStringLiteral("找不到该条记录，无法删除");

    static BoxOpenResult openBox();

    // A new list of every project in position order.
    static QList<ProjectRecordEntityPtr> findAll();
    // The first project with that URL and branch, or null (also when the lookup fails).
    static ProjectRecordEntityPtr find(const QString& gitUrl, const QString& branch);
    // Appends the record; false, and nothing added, when its URL and branch are already stored.
    static bool insert(const ProjectRecordEntityPtr& record);
    // Replaces the stored project with the same URL and branch at its position; false (nothing
    // written) when there is none.
    static bool update(const ProjectRecordEntityPtr& record);
    // Removes the stored project with the same URL and branch; fails with "找不到该条记录，无法删除".
    static Result<void> deleteRecord(const ProjectRecordEntity& record);
    // Removes every project once the file has been emptied; the number removed, or nothing after a
    // failure (printed as "删除全部时出现问题:" and the cause).
    static QCoro::Task<std::optional<int>> clear();

    // History entries of every project that are not marked read, each carrying its project's
    // name, URL and branch.
    static QList<JobHistoryEntityPtr> findAllUnreadJobHistoryEntity();
    // History entries of every project, newest first, at most count of them (-1: all).
    static QList<JobHistoryEntityPtr> getRecentJobHistoryList(int count);
    // Marks one entry read and writes its project back; nothing is written when it was read already.
    static void setReadV2(const JobHistoryEntityPtr& entry);
    // Prints every project to the debug output.
    static void debugShowAll();
};

} // namespace velmora
