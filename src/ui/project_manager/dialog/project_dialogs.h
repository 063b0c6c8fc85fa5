#pragma once

#include <QString>

#include "store/records/project_record_entity.h"

class QWidget;

namespace velmora {

class CustomDialog;
class WorkShopVm;

// Opens the project dialogs over `page`'s window and returns at once (the dialog is open; await its
// finished() to continue after it). Each dialog deletes itself when closed. The workshop must outlive
// the dialogs; the application's is AppModels::workShopVm().
namespace ProjectDialogs {

// "新建工程" (700 wide): on "确定" with four filled fields and a valid git URL, stores the project
// not activated and opens its activation dialog (500 wide, without the reachability indicator); a
// project that exists already closes the dialog with the toast "已存在相同项目, 请检查现有项目列表 ".
CustomDialog* createAndroidProjectRecord(QWidget* page, WorkShopVm& workshop);

// "编辑工程" (500 wide): changes the name and description of `record` and saves it; nothing else of
// the record changes.
CustomDialog* editAndroidProjectRecord(QWidget* page, const ProjectRecordEntityPtr& record);

// "项目 <name> 激活配置". `presetJdkPath` is the JDK a record without a stored activation JDK starts
// from (the "envJavaKey" setting). From a table row: 700 wide with the reachability indicator; after
// a creation (`afterCreation`): 500 wide without it.
CustomDialog* showActiveDialog(QWidget* page, WorkShopVm& workshop, const ProjectRecordEntityPtr& record,
                               const QString& presetJdkPath, bool afterCreation = false);

// "项目 <name> 打包配置" (850 wide, with the indicator), offering the record's assembleOrderList().
// Clears the record's fastUploadApkPath first, so the queued job is a packaging job.
CustomDialog* showPackageDialog(QWidget* page, WorkShopVm& workshop, const ProjectRecordEntityPtr& record);

// "快速上传" (500 wide, with the indicator) for an APK an earlier job built; `record` is the stored
// project record.
CustomDialog* showFastUploadDialog(QWidget* page, WorkShopVm& workshop, const ProjectRecordEntityPtr& record,
                                   const QString& apkPath);

} // namespace ProjectDialogs

} // namespace velmora
