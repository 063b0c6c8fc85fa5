#pragma once

#include <QString>

#include "store/box/box.h"

namespace velmora {

class EnvConfigEntity;

// Every settings key the application uses. Absent keys read as the empty text.
namespace EnvKeys {
inline const QString envGitKey = QStringLiteral("envGitKey");
inline const QString envFlutterKey = QStringLiteral("envFlutterKey");
inline const QString envAdbKey = QStringLiteral("envAdbKey");
inline const QString envJavaKey = QStringLiteral("envJavaKey");
inline const QString envAndroidKey = QStringLiteral("envAndroidKey");
inline const QString envWorkspaceRootKey = QStringLiteral("envWorkspaceRootKey");
inline const QString zorbeAccessKey = QStringLiteral("zorbeAccessKey");
inline const QString zorbeSecretKey = QStringLiteral("zorbeSecretKey");
inline const QString zorbeEndPoint = QStringLiteral("zorbeEndPoint");
inline const QString zorbeBucketName = QStringLiteral("zorbeBucketName");
inline const QString pgyApiKey = QStringLiteral("pgyApiKey");
inline const QString stageTaskExecuteMaxPeriod = QStringLiteral("stageTaskExecuteMaxPeriod");
inline const QString stageTaskExecuteMaxRetryTimes = QStringLiteral("stageTaskExecuteMaxRetryTimes");
// Hosts that are settings rather than constants.
inline const QString pgyApiHost = QStringLiteral("pgyApiHost");
inline const QString pgyWebHost = QStringLiteral("pgyWebHost");
inline const QString tremsyHost = QStringLiteral("tremsyHost");
} // namespace EnvKeys

// The settings store over box "envConfigDbV2": at most one entry per key; every value is text.
// The secret keys are kept protected at rest and handed out in the clear.
class EnvConfigOperator final
{
public:
    static BoxOpenResult openBox();
    // The stored value, or the empty text when absent or unreadable. Never fails.
    static QString searchEnvValue(const QString& key);
    // Replaces the entry with the same key at its position, or appends. The write is not waited for.
    static void insertOrUpdate(const EnvConfigEntity& entry);
    static void insertOrUpdate(const QString& key, const QString& value);
};

} // namespace velmora
