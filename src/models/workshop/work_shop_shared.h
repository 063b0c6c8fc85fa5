#pragma once

// Texts and small helpers that the workshop's source files share; not for use outside them.

#include <QDir>
#include <QString>

#include "store/records/upload_platform.h"

namespace velmora::workshop {

inline const QString kSep = QString(QDir::separator());

// The job kinds as the history and the toasts name them.
inline const QString kJobActive = QStringLiteral("激活");
inline const QString kJobPackage = QStringLiteral("打包");
inline const QString kJobUpload = QStringLiteral("上传");

inline const QString kGitLogFailed = QStringLiteral("获取git最近提交记录失败...");

// The platform's index as text ("0" or "1"), empty when there is none.
inline QString platformIndexText(const UploadPlatformPtr& platform)
{
    return platform && platform->index ? QString::number(*platform->index) : QString();
}

} // namespace velmora::workshop
