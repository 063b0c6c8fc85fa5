#pragma once

#include <QList>
#include <QProcessEnvironment>
#include <QString>
#include <QStringList>

#include "support/temp_dir.h"

namespace velmora::test {

// The stand-in adb script of tests/fixtures/device, steered through its environment variables: set
// in this process by apply() (and cleared again on destruction), or handed to a child process by
// environment(). It records the arguments of every call.
class AdbStandIn final
{
public:
    AdbStandIn();
    ~AdbStandIn();
    AdbStandIn(const AdbStandIn&) = delete;
    AdbStandIn& operator=(const AdbStandIn&) = delete;

    static QString program();

    // The lines `adb devices -l` prints below its heading.
    void setDevices(const QStringList& lines);
    // Every call fails with this text on standard error.
    void failWith(const QString& text);
    // An install prints this instead of "Success" and still ends with code 0.
    void installPrints(const QString& text);

    // Puts the settings into this process's environment.
    void apply() const;
    QProcessEnvironment environment() const { return m_env; }

    // The arguments of each call so far, oldest first.
    QList<QStringList> calls() const;

private:
    TempDir m_dir;
    QProcessEnvironment m_env;
};

} // namespace velmora::test
