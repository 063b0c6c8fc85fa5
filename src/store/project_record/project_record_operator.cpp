/*
 * Stores projects keyed by gitUrl plus branch in the project box and builds history views across
 * them. Lookups scan the box's records in position order, and writes replace at the found position
 * or append. The history listings walk every project's jobHistoryList and stamp each entry with
 * its project's name, URL and branch; setReadV2 later uses those stamps to find the project it
 * writes back.
 */
#include "store/project_record/project_record_operator.h"

#include <QDebug>
#include <algorithm>

#include "store/record_lookup.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

QList<ProjectRecordEntityPtr> projectsOf(const Box& box)
{
    return recordsOf<ProjectRecordEntity>(box);
}

// Gives -1 when no project has that URL and branch, and also when the box holds no projects.
int positionOf(const Box& box, const QString& gitUrl, const QString& branch)
{
    return findRecord<ProjectRecordEntity>(
               box, [&](const ProjectRecordEntity& project) { return project.sameProject(gitUrl, branch); })
        .position;
}

// Every project's history entries in position order, each told which project it belongs to.
QList<JobHistoryEntityPtr> collectHistories()
{
    QList<JobHistoryEntityPtr> entries;
    Box* box = storeBox<ProjectRecordOperator>();
    if (!box) {
        return entries;
    }
    for (const auto& project : projectsOf(*box)) {
        if (!project->jobHistoryList) {
            continue;
        }
        for (const auto& entry : *project->jobHistoryList) {
            if (!entry) {
                continue;
            }
            // These stamps change the shared stored entries themselves; setReadV2 depends on them
            // to find the project again.
            entry->projectName = project->projectName;
            entry->gitUrl = project->gitUrl;
            entry->branch = project->branch;
            entries.append(entry);
        }
    }
    return entries;
}

} // namespace

BoxOpenResult ProjectRecordOperator::openBox()
{
    return BoxStorage::openBox(kBoxName);
}

QList<ProjectRecordEntityPtr> ProjectRecordOperator::findAll()
{
    Box* box = storeBox<ProjectRecordOperator>();
    return box ? projectsOf(*box) : QList<ProjectRecordEntityPtr>{};
}

ProjectRecordEntityPtr ProjectRecordOperator::find(const QString& gitUrl, const QString& branch)
{
    for (const auto& project : findAll()) {
        if (project->sameProject(gitUrl, branch)) {
            return project;
        }
    }
    return nullptr;
}

bool ProjectRecordOperator::insert(const ProjectRecordEntityPtr& record)
{
    Box* box = storeBox<ProjectRecordOperator>();
    // A record whose URL and branch are already present is refused, so the box keeps one project
    // per pair.
    if (!box || !record || positionOf(*box, record->gitUrl, record->branch) >= 0) {
        return false;
    }
    box->add(BoxRecordPtr(record));
    return true;
}

bool ProjectRecordOperator::update(const ProjectRecordEntityPtr& record)
{
    Box* box = storeBox<ProjectRecordOperator>();
    if (!box || !record) {
        return false;
    }
    const int index = positionOf(*box, record->gitUrl, record->branch);
    if (index < 0) {
        return false;
    }
    box->putAt(index, BoxRecordPtr(record));
    return true;
}

Result<void> ProjectRecordOperator::deleteRecord(const ProjectRecordEntity& record)
{
    Box* box = storeBox<ProjectRecordOperator>();
    // A closed box and an absent project both report the same not-found failure.
    const int index = box ? positionOf(*box, record.gitUrl, record.branch) : -1;
    if (index < 0) {
        return Failure(kNotFoundForDelete);
    }
    box->deleteAt(index);
    return {};
}

QCoro::Task<std::optional<int>> ProjectRecordOperator::clear()
{
    Box* box = storeBox<ProjectRecordOperator>();
    if (!box) {
        qDebug().noquote() << u"删除全部时出现问题:"_s + u"项目库 %1 未打开"_s.arg(kBoxName);
        co_return std::nullopt;
    }
    const QString path = box->filePath();
    const int removed = co_await box->clear();
    if (removed < 0) {
        qDebug().noquote() << u"删除全部时出现问题:"_s + u"无法清空文件 %1"_s.arg(path);
        co_return std::nullopt;
    }
    co_return removed;
}

QList<JobHistoryEntityPtr> ProjectRecordOperator::findAllUnreadJobHistoryEntity()
{
    QList<JobHistoryEntityPtr> entries = collectHistories();
    // isRead treats an absent hasRead as false, so such entries stay in the list.
    entries.removeIf([](const JobHistoryEntityPtr& entry) { return entry->isRead(); });
    return entries;
}

QList<JobHistoryEntityPtr> ProjectRecordOperator::getRecentJobHistoryList(int count)
{
    QList<JobHistoryEntityPtr> entries = collectHistories();
    qDebug().noquote() << u"recent.length-> "_s + QString::number(entries.size());
    // Sorts newest buildTime first; an entry without one counts as 0 and sinks to the end, and
    // stable_sort keeps equal times in project-then-history order. For example, times 5, none, 9
    // come out as 9, 5, none.
    std::stable_sort(entries.begin(), entries.end(), [](const JobHistoryEntityPtr& a, const JobHistoryEntityPtr& b) {
        return a->buildTime.value_or(0) > b->buildTime.value_or(0);
    });
    // -1, any other negative count, or a count at or above the size keeps every entry; count 2
    // with 5 entries keeps the two newest.
    if (count != -1 && count >= 0 && count < entries.size()) {
        entries.resize(count);
    }
    return entries;
}

void ProjectRecordOperator::setReadV2(const JobHistoryEntityPtr& entry)
{
    if (!entry || entry->isRead()) {
        return;
    }
    // The mark is set on the given entry before any lookup, so it holds in memory even when no
    // project is found below.
    entry->hasRead = true;
    Box* box = storeBox<ProjectRecordOperator>();
    if (!box) {
        return;
    }
    // Uses the URL and branch stamped by the history listings; an entry that did not pass through
    // them finds no project unless those fields were set.
    const int index = positionOf(*box, entry->gitUrl, entry->branch);
    if (index < 0) {
        return;
    }
    const BoxValue value = box->valueAt(index);
    const auto* stored = value.get<BoxRecordPtr>();
    auto project = stored ? std::dynamic_pointer_cast<ProjectRecordEntity>(*stored) : nullptr;
    if (!project || !project->jobHistoryList || project->jobHistoryList->isEmpty()) {
        return;
    }
    // Normally the entry is the stored one itself; the search makes the mark land also when a copy
    // was passed.
    const auto& history = *project->jobHistoryList;
    const auto it = std::find_if(history.cbegin(), history.cend(), [&](const JobHistoryEntityPtr& candidate) {
        // Matches by build time and result text; when two entries are equal in both, only the
        // first gets marked.
        return candidate && candidate->buildTime == entry->buildTime && candidate->jobResult == entry->jobResult;
    });
    if (it == history.cend()) {
        return;
    }
    (*it)->hasRead = true;
    qDebug().noquote() << u"setRead "_s + QString::number(index);
    // The project came from the box, so this put starts the file write for the object the box
    // already holds.
    box->putAt(index, BoxRecordPtr(project));
    debugShowAll();
}

void ProjectRecordOperator::debugShowAll()
{
    qDebug().noquote() << u"============show start"_s;
    const QList<ProjectRecordEntityPtr> projects = findAll();
    for (int i = 0; i < projects.size(); ++i) {
        const auto& project = projects.at(i);
        const QString orders = project->assembleOrdersStr ? project->assembleOrdersStr->trimmed() : u"null"_s;
        qDebug().noquote() << u">>>index="_s + QString::number(i) + u">>>>>>\n "_s + project->projectName + u" - "_s +
                                  orders + u"    \n<<<<<<<<<"_s;
    }
    qDebug().noquote() << u"show end=============\n\n\n"_s;
}

} // namespace velmora
