/*
 * Turns host settings into base addresses: baseAddress normalises one setting, and each service
 * accessor reads its setting at each call, so a changed setting applies to the next request. Pgyer
 * falls back to its default host, while tremsyBase stays empty when unset.
 */
#include "services/service_hosts.h"

#include "store/env_config/env_config_operator.h"

namespace velmora {

namespace ServiceHosts {

QString baseAddress(const QString& hostSetting)
{
    QString base = hostSetting.trimmed();
    if (base.isEmpty()) {
        return {};
    }
    if (!base.contains(QStringLiteral("://"))) {
        base.prepend(QStringLiteral("https://"));
    }
    while (base.endsWith(QLatin1Char('/'))) {
        base.chop(1);
    }
    return base;
}

static QString baseOrDefault(const QString& key, const QString& fallback)
{
    const QString base = baseAddress(EnvConfigOperator::searchEnvValue(key));
    return base.isEmpty() ? fallback : base;
}

QString pgyApiBase()
{
    return baseOrDefault(EnvKeys::pgyApiHost, kDefaultPgyApiHost);
}

QString pgyWebBase()
{
    return baseOrDefault(EnvKeys::pgyWebHost, kDefaultPgyWebHost);
}

QString tremsyBase()
{
    // No fallback here: an unset setting yields an empty base address.
    return baseAddress(EnvConfigOperator::searchEnvValue(EnvKeys::tremsyHost));
}

} // namespace ServiceHosts

} // namespace velmora
