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
// "false" turns off the desktop notice when a job ends; anything else (absent too) leaves it on.
inline const QString jobEndNoticeKey = QStringLiteral("jobEndNotice");
// Hosts that are settings rather than constants.
inline const QString pgyApiHost = QStringLiteral("pgyApiHost");
inline const QString pgyWebHost = QStringLiteral("pgyWebHost");
inline const QString tremsyHost = QStringLiteral("tremsyHost");
} // namespace EnvKeys

// The settings store over box "envConfigDbV2": at most one entry per key; every value is text.
// The secret keys ("zorbeSecretKey", "pgyApiKey") are kept protected at rest (SecretProtector) and
// handed out in the clear. All operations run on the main thread; writes are started, not waited for.
class EnvConfigOperator final
{
public:
    static inline const QString kBoxName = QStringLiteral("envConfigDbV2");
    // Used when the stage settings are absent or not whole numbers.
    static constexpr int kDefaultStageMaxPeriodMinutes = 5;
    static constexpr int kDefaultStageMaxRetryTimes = 5;

    static BoxOpenResult openBox();
    // The stored value, or the empty text when absent or unreadable. Never fails.
    static QString searchEnvValue(const QString& key);
    // Replaces the entry with the same key at its position, or appends. The write is not waited for.
    // Gives false only when a secret value could not be protected; nothing is stored then.
    static bool insertOrUpdate(const EnvConfigEntity& entry);
    static bool insertOrUpdate(const QString& key, const QString& value);

    static bool isSecretKey(const QString& key);
    // "stageTaskExecuteMaxPeriod" in minutes and "stageTaskExecuteMaxRetryTimes", each 5 when absent
    // or not a whole number.
    static int stageMaxPeriodMinutes();
    static int stageMaxRetryTimes();
};

} // namespace velmora
