/*
 * Writes command output either to this process's standard output and error as UTF-8, flushing
 * after every write, or, when built with a sink, hands every piece to that sink and never touches
 * the streams.
 */
#include "app/cli/cli_output.h"

#ifdef Q_OS_WIN
#include <io.h>
#define velmora_isatty _isatty
#define velmora_fileno _fileno
#else
#include <unistd.h>
#define velmora_isatty isatty
#define velmora_fileno fileno
#endif

namespace velmora::cli {

// The terminal flag comes from whether standard output's descriptor is a terminal.
CliOutput::CliOutput() : m_out(stdout), m_err(stderr), m_terminal(velmora_isatty(velmora_fileno(stdout)) != 0)
{
    m_out.setEncoding(QStringConverter::Utf8);
    m_err.setEncoding(QStringConverter::Utf8);
}

CliOutput::CliOutput(Sink sink, bool terminal) : m_sink(std::move(sink)), m_terminal(terminal) {}

void CliOutput::line(const QString& text)
{
    if (m_sink) {
        m_sink(Channel::outLine, text);
        return;
    }
    m_out << text << '\n';
    m_out.flush();
}

void CliOutput::errorLine(const QString& text)
{
    if (m_sink) {
        m_sink(Channel::errorLine, text);
        return;
    }
    m_err << text << '\n';
    m_err.flush();
}

void CliOutput::errorText(const QString& text)
{
    if (m_sink) {
        m_sink(Channel::errorText, text);
        return;
    }
    m_err << text;
    m_err.flush();
}

} // namespace velmora::cli
