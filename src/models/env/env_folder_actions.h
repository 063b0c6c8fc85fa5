#pragma once

#include <QString>
#include <QStringList>
#include <functional>

#include <QCoro/QCoroTask>

namespace velmora {

class EnvParamVm;

// How an info bar of the environment page looks.
enum class NoticeSeverity
{
    Info,
    Warning,
    Error,
    Success,
};

// One info bar for the page to show.
struct EnvNotice
{
    NoticeSeverity severity = NoticeSeverity::Success;
    QString title;
    QString content;
};
using ShowNotice = std::function<void(const EnvNotice&)>;

// The actions of the environment page's folder section, without the widgets: the checks of an
// Android SDK folder, the pick of the workspace and of the SDK (which also sets the user variable
// ANDROID_HOME), and the two buttons about user environment variables. Main thread only.
namespace EnvFolderActions {

// Whether `folder` has, for every name, a direct entry (links followed) that is a folder named
// exactly so, letter case included.
bool _checkAllFoldersExist(const QString& folder, const QStringList& names);
// Whether `folder` exists and holds "build-tools", "platforms" and "platform-tools".
bool _checkAndroidSdkEnable(const QString& folder);

// Stores the workspace folder as it is (no check), after announcing it.
void pickWorkspace(EnvParamVm& vm, const QString& path, const ShowNotice& show);

// The Android SDK pick: refuses the stored folder and a folder that is no SDK, sets ANDROID_HOME
// for the user, and stores the folder only when that worked. Every outcome reaches `show` once.
// Completes after the debug line of the variable's echo.
QCoro::Task<> pickAndroidSdk(EnvParamVm& vm, QString path, ShowNotice show);

// Sets the user variable A to a random number from 0 to 99 and reports how that went.
QCoro::Task<> setRandomA(ShowNotice show);

// Opens the system's editor of user environment variables (elsewhere than on Windows: the user
// environment file, in the desktop's handler) and writes the debug line of its output.
QCoro::Task<> openEnvSetting();

} // namespace EnvFolderActions

} // namespace velmora
