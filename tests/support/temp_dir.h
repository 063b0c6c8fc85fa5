#pragma once

#include <QString>
#include <QTemporaryDir>

namespace velmora::test {

// A temporary folder removed at the end of the test; fails the test when it cannot be made.
class TempDir final
{
public:
    TempDir();
    QString path() const { return m_dir.path(); }
    QString filePath(const QString& name) const { return m_dir.filePath(name); }

private:
    QTemporaryDir m_dir;
};

} // namespace velmora::test
