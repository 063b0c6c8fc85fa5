/*
 * Backs AdbStandIn. Settings are collected in m_env under the four names in kVariables. apply()
 * copies the set ones into this process's environment and removes the rest, and the destructor
 * removes all four. calls() reads the file named by VELMORA_FIXTURE_ADB_CALLS, which has one
 * argument per line and a line of two dashes after each call.
 */
#include "support/adb_stand_in.h"

#include <QFile>

#include <gtest/gtest.h>

namespace velmora::test {

using namespace Qt::StringLiterals;

namespace {

const QStringList kVariables{u"VELMORA_FIXTURE_ADB_CALLS"_s, u"VELMORA_FIXTURE_ADB_DEVICES"_s,
                             u"VELMORA_FIXTURE_ADB_FAIL"_s, u"VELMORA_FIXTURE_ADB_INSTALL"_s};

} // namespace

AdbStandIn::AdbStandIn()
{
    // Set from the start, so calls are recorded even when nothing else is configured.
    m_env.insert(u"VELMORA_FIXTURE_ADB_CALLS"_s, m_dir.filePath(u"calls"_s));
}

AdbStandIn::~AdbStandIn()
{
    for (const QString& name : kVariables) {
        // Removes all four names, even ones this instance never set.
        qunsetenv(name.toUtf8().constData());
    }
}

QString AdbStandIn::program()
{
    // VELMORA_FIXTURES_DIR is joined to the suffix by string literal concatenation, so it must be
    // a compile-time string.
    return QStringLiteral(VELMORA_FIXTURES_DIR "/device/adb");
}

void AdbStandIn::setDevices(const QStringList& lines)
{
    const QString path = m_dir.filePath(u"devices"_s);
    QFile file(path);
    // Truncate discards the device lines written by any earlier setDevices.
    EXPECT_TRUE(file.open(QIODevice::WriteOnly | QIODevice::Truncate));
    for (const QString& line : lines) {
        file.write(line.toUtf8() + '\n');
    }
    m_env.insert(u"VELMORA_FIXTURE_ADB_DEVICES"_s, path);
}

void AdbStandIn::failWith(const QString& text)
{
    m_env.insert(u"VELMORA_FIXTURE_ADB_FAIL"_s, text);
}

void AdbStandIn::installPrints(const QString& text)
{
    m_env.insert(u"VELMORA_FIXTURE_ADB_INSTALL"_s, text);
}

void AdbStandIn::apply() const
{
    for (const QString& name : kVariables) {
        if (m_env.contains(name)) {
            // Names with no setting are removed, so values left by another instance do not carry
            // over.
            qputenv(name.toUtf8().constData(), m_env.value(name).toUtf8());
        } else {
            qunsetenv(name.toUtf8().constData());
        }
    }
}

QList<QStringList> AdbStandIn::calls() const
{
    QFile file(m_dir.filePath(u"calls"_s));
    QList<QStringList> calls;
    if (!file.open(QIODevice::ReadOnly)) {
        return calls;
    }
    QStringList current;
    // Empty lines are skipped, and lines after the last "--" are dropped. For example,
    // "devices\n-l\n--\n" gives one call, {devices, -l}.
    for (const QString& line : QString::fromUtf8(file.readAll()).split(u'\n', Qt::SkipEmptyParts)) {
        if (line == u"--") {
            calls.append(current);
            current.clear();
        } else {
            current.append(line);
        }
    }
    return calls;
}

} // namespace velmora::test
