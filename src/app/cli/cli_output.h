#pragma once

#include <QString>
#include <QTextStream>
#include <cstdio>

namespace velmora::cli {

// Standard output and standard error as UTF-8 text streams, flushed line by line so that a caller
// reading a pipe sees each line as it happens.
class CliOutput final
{
public:
    CliOutput();
    void line(const QString& text);
    void errorLine(const QString& text);
    // Standard error without a line break (a prompt).
    void errorText(const QString& text);
    bool isTerminal() const { return m_terminal; }

private:
    QTextStream m_out;
    QTextStream m_err;
    bool m_terminal = false;
};

} // namespace velmora::cli
