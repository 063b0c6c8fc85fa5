#pragma once

#include <QString>
#include <QTextStream>
#include <cstdio>
#include <functional>

namespace velmora::cli {

// Standard output and standard error as UTF-8 text streams, flushed line by line so that a caller
// reading a pipe sees each line as it happens. A command carried out for another process writes
// through a sink instead, which hands each piece to that process.
class CliOutput final
{
public:
    enum class Channel
    {
        outLine,
        errorLine,
        errorText
    };
    using Sink = std::function<void(Channel channel, const QString& text)>;

    CliOutput();
    // Everything goes to the sink; terminal tells whether the far end's standard output is one.
    CliOutput(Sink sink, bool terminal);

    void line(const QString& text);
    void errorLine(const QString& text);
    // Standard error without a line break (a prompt).
    void errorText(const QString& text);
    bool isTerminal() const { return m_terminal; }
    // False for a sink: standard input here belongs to no one who asked.
    bool readsInput() const { return !m_sink; }

private:
    QTextStream m_out;
    QTextStream m_err;
    Sink m_sink;
    bool m_terminal = false;
};

} // namespace velmora::cli
