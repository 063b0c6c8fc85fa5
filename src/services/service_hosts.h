#pragma once

#include <QString>

namespace velmora {

// Addresses of the outside services. They are settings (keys in EnvKeys), so a deployment, or a test,
// can point the clients elsewhere. A value may be a bare host name ("api.example.com"), which is
// reached over https, or a full base address with scheme and port ("http://127.0.0.1:8080"); a
// trailing "/" is ignored.
namespace ServiceHosts {

// Used while the setting is empty.
inline const QString kDefaultPgyApiHost = QStringLiteral("https://www.pgyer.com");
inline const QString kDefaultPgyWebHost = QStringLiteral("https://www.pgyer.com");

// Base address of the Pgyer API server ("pgyApiHost", or the default), without a trailing "/".
QString pgyApiBase();
// Base address of the Pgyer web server ("pgyWebHost", or the default), used for icon addresses.
QString pgyWebBase();
// Base address of the intranet code-hosting server ("tremsyHost"); empty when unset: no probe.
QString tremsyBase();

// The base address for a host setting as described above; empty for an empty (or blank) value.
QString baseAddress(const QString& hostSetting);

} // namespace ServiceHosts

} // namespace velmora
