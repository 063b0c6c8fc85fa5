/*
 * Keeps text settings as one entry per key in the settings box, sealing the two secret keys with
 * SecretProtector before storing and revealing them on read. Every call looks the box up again and
 * finds the entry by envName, so with no open box reads give empty text and writes give false.
 */
#include "store/env_config/env_config_operator.h"

#include <QDebug>

#include "store/record_lookup.h"
#include "store/records/env_config_entity.h"
#include "store/secret/secret_protector.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

namespace {

// Trims the value first, so " 12 " gives 12, while "", "abc" or "1.5" make toInt fail and give the
// fallback.
int wholeNumberSetting(const QString& key, int fallback)
{
    bool ok = false;
    const int value = EnvConfigOperator::searchEnvValue(key).trimmed().toInt(&ok);
    return ok ? value : fallback;
}

} // namespace

BoxOpenResult EnvConfigOperator::openBox()
{
    return BoxStorage::openBox(kBoxName);
}

bool EnvConfigOperator::isSecretKey(const QString& key)
{
    return key == EnvKeys::zorbeSecretKey || key == EnvKeys::pgyApiKey;
}

QString EnvConfigOperator::searchEnvValue(const QString& key)
{
    Box* box = storeBox<EnvConfigOperator>();
    if (!box) {
        return {};
    }
    const EnvConfigEntityPtr entry = findRecordBy(*box, &EnvConfigEntity::envName, key).record;
    if (!entry) {
        return {};
    }
    if (!isSecretKey(key)) {
        return entry->envValue;
    }
    // A value that cannot be revealed reads as empty text rather than as the sealed form.
    return SecretProtector::reveal(entry->envValue).value_or(QString());
}

bool EnvConfigOperator::insertOrUpdate(const EnvConfigEntity& entry)
{
    Box* box = storeBox<EnvConfigOperator>();
    if (!box) {
        qWarning().noquote() << u"设置库 %1 未打开，无法保存 %2"_s.arg(kBoxName, entry.envName);
        return false;
    }
    // A copy is stored, so the caller's entry keeps its clear value after sealing.
    auto stored = std::make_shared<EnvConfigEntity>(entry);
    if (isSecretKey(entry.envName)) {
        auto sealed = SecretProtector::protect(entry.envValue);
        if (!sealed) {
            // Never fall back to keeping the secret in the clear.
            qWarning().noquote() << u"无法保护 %1 的值，未保存"_s.arg(entry.envName);
            return false;
        }
        stored->envValue = *sealed;
    }
    // Replacing at the found position keeps at most one entry per key and keeps that entry's place
    // in the box.
    const int index = findRecordBy(*box, &EnvConfigEntity::envName, entry.envName).position;
    if (index >= 0) {
        box->putAt(index, BoxRecordPtr(stored));
    } else {
        box->add(BoxRecordPtr(stored));
    }
    return true;
}

bool EnvConfigOperator::insertOrUpdate(const QString& key, const QString& value)
{
    return insertOrUpdate(EnvConfigEntity(key, value));
}

int EnvConfigOperator::stageMaxPeriodMinutes()
{
    return wholeNumberSetting(EnvKeys::stageTaskExecuteMaxPeriod, kDefaultStageMaxPeriodMinutes);
}

int EnvConfigOperator::stageMaxRetryTimes()
{
    return wholeNumberSetting(EnvKeys::stageTaskExecuteMaxRetryTimes, kDefaultStageMaxRetryTimes);
}

} // namespace velmora
