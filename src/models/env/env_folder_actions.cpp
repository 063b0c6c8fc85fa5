/*
 * Carries out the environment page's folder actions and reports each outcome as an EnvNotice
 * through the page's callback. The SDK check lists a folder's entries once and requires each
 * needed name among its subfolders. The SDK pick runs that check, sets ANDROID_HOME through
 * CommandUtil, and only afterwards stores the folder in the model.
 */
#include "models/env/env_folder_actions.h"

#include <QDebug>
#include <QDir>
#include <QFileInfo>
#include <QPointer>
#include <QRandomGenerator>

#include "core/command_util.h"
#include "models/env/env_param_vm.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace EnvFolderActions {

bool _checkAllFoldersExist(const QString& folder, const QStringList& names)
{
    // Hidden and system entries are listed too, so an SDK subfolder carrying such an attribute
    // still counts.
    const QFileInfoList entries =
        QDir(folder).entryInfoList(QDir::AllEntries | QDir::NoDotAndDotDot | QDir::Hidden | QDir::System);
    for (const QString& name : names) {
        const bool found = std::any_of(entries.cbegin(), entries.cend(), [&name](const QFileInfo& entry) {
            return entry.isDir() && entry.fileName() == name;
        });
        if (!found) {
            return false;
        }
    }
    return true;
}

bool _checkAndroidSdkEnable(const QString& folder)
{
    // An empty path or one that is not a folder fails before anything is listed.
    if (folder.isEmpty() || !QFileInfo(folder).isDir()) {
        return false;
    }
    return _checkAllFoldersExist(folder, {u"build-tools"_s, u"platforms"_s, u"platform-tools"_s});
}

void pickWorkspace(EnvParamVm& vm, const QString& path, const ShowNotice& show)
{
    show({NoticeSeverity::Success, u"选择了路径:"_s, path});
    vm.workSpaceRoot(path);
}

QCoro::Task<> pickAndroidSdk(EnvParamVm& vm, QString path, ShowNotice show)
{
    if (path == vm.androidSdkRoot()) {
        show({NoticeSeverity::Warning, u"选择的路径与当前路径相同 "_s, path});
        co_return;
    }
    if (!_checkAndroidSdkEnable(path)) {
        show({NoticeSeverity::Warning, u"错误:"_s, u"Android SDK  "_s + path + u" 不可用，缺少必要组件"_s});
        co_return;
    }
    // The guard tells whether the model was destroyed while the command ran; in that case the
    // folder is not stored and no success notice is shown.
    const QPointer<EnvParamVm> model(&vm);
    const QString name = u"ANDROID_HOME"_s;
    const ExecuteResult result = co_await CommandUtil::getInstance().setSystemEnvVar(name, path);
    if (result.exitCode != 0) {
        // Also when the command could not run at all: the user learns why nothing changed.
        show({NoticeSeverity::Warning, u"错误"_s, u"<3>环境变量设置失败 "_s + result.res});
        co_return;
    }
    // The failure notice above has already been shown when this point is reached, so only the
    // store depends on the model still existing.
    if (model == nullptr) {
        co_return;
    }
    model->androidSdkRoot(path);
    show({NoticeSeverity::Success, u"用户环境变量 ANDROID_HOME设置成功: "_s, path});
    const QString reference = u"%ANDROID_HOME%"_s;
    // The echo only feeds the debug line; its result changes nothing.
    const QString echoed = co_await CommandUtil::getInstance().echoCmd(nullptr, reference);
    qDebug().noquote() << u"echoAndroidHome -> "_s + echoed;
}

QCoro::Task<> setRandomA(ShowNotice show)
{
    const quint32 number = QRandomGenerator::system()->bounded(100U);
    const QString name = u"A"_s;
    const QString value = QString::number(number);
    // Only the exit code decides which notice is shown; the command's output is not shown.
    const ExecuteResult result = co_await CommandUtil::getInstance().setSystemEnvVar(name, value);
    if (result.exitCode != 0) {
        show({NoticeSeverity::Error, u"提示"_s, u"设置环境变量A失败"_s});
        co_return;
    }
    show({NoticeSeverity::Success, u"提示"_s, u"设置环境变量A的值为 "_s + value + u" 成功"_s});
}

QCoro::Task<> openEnvSetting()
{
    const QString output = co_await CommandUtil::getInstance().openEnvSetting();
    qDebug().noquote() << u"查询到的A的值为： "_s + output + u"  "_s;
}

} // namespace EnvFolderActions

} // namespace velmora
