#pragma once

#include <QList>
#include <QScrollArea>

#include "store/records/job_history_entity.h"
#include "store/records/project_record_entity.h"

namespace velmora {

class HistoryCard;

// One card of a history list: the entry and the stored project a fast upload from it works on.
struct HistoryListItem
{
    ProjectRecordEntityPtr record;
    JobHistoryEntityPtr entry;
};

// The scrolling list of job history cards inside the history dialogs, in the order given.
class ProjectHistoryList final : public QScrollArea
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectHistoryList)

public:
    ProjectHistoryList(const QList<HistoryListItem>& items, bool showProjectName, QWidget* parent = nullptr);

    const QList<HistoryCard*>& cards() const { return m_cards; }

Q_SIGNALS:
    // A card's "快速上传" was pressed.
    void fastUploadRequested(const velmora::ProjectRecordEntityPtr& record, const QString& apkPath);

private:
    QList<HistoryCard*> m_cards;
};

} // namespace velmora
