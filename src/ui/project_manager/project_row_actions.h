#pragma once

#include <QObject>
#include <QStringList>

#include "store/records/project_record_entity.h"

class QWidget;

namespace velmora {

class CustomDialog;
class ProjectEntityDataSource;

// What the buttons of a table row do. Activating, packaging and leaving for the workshop go through
// the data source's callbacks; reset and delete ask first; the history and "可用变体" dialogs open over
// `page`. Each opener gives the dialog it opened (null when none was opened).
class ProjectRowActions final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ProjectRowActions)

public:
    ProjectRowActions(ProjectEntityDataSource& source, QWidget* page, QObject* parent = nullptr);

    void activate(const ProjectRecordEntityPtr& record);
    void package(const ProjectRecordEntityPtr& record);
    void goToWorkShop();
    // "警告": the project goes back to not activated on confirming.
    CustomDialog* reset(const ProjectRecordEntityPtr& record);
    // "<name> 作业历史", newest first; the page and the table redraw when it closes.
    CustomDialog* showHistory(const ProjectRecordEntityPtr& record);
    CustomDialog* edit(const ProjectRecordEntityPtr& record);
    // "取消作业": the project's running job is cancelled on confirming.
    CustomDialog* cancelJob(const ProjectRecordEntityPtr& record);
    // "确定删除吗?" with the project's name, address and branch.
    CustomDialog* remove(const ProjectRecordEntityPtr& record);
    // "可用变体": every task of the row, wrapped over as many lines as needed.
    CustomDialog* showOrders(const QStringList& orders);

private:
    ProjectEntityDataSource& m_source;
    QWidget* m_page;
};

} // namespace velmora
