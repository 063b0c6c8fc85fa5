#include "models/workshop/exec_log.h"

#include <QStringEncoder>
#include <cstring>

namespace velmora {

void ExecLog::append(QStringView head, QStringView tail)
{
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char* out = startEntry(utf8.requiredSpace(head.size() + tail.size()));
    out = utf8.appendToBuffer(out, head);
    out = utf8.appendToBuffer(out, tail);
    m_bytes.resize(out - m_bytes.constData());
}

void ExecLog::appendUtf8(QStringView head, QByteArrayView tail)
{
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    char* out = startEntry(utf8.requiredSpace(head.size()) + tail.size());
    out = utf8.appendToBuffer(out, head);
    std::memcpy(out, tail.data(), static_cast<std::size_t>(tail.size()));
    m_bytes.resize(out + tail.size() - m_bytes.constData());
}

char* ExecLog::startEntry(qsizetype room)
{
    if (!m_starts.empty()) {
        m_bytes.append('\n');
    }
    const qsizetype start = m_bytes.size();
    m_starts.push_back(start);
    // Room for the worst case, cut back by the caller to what was written. Growing by resize lets
    // the buffer be moved in place; an append of a view copies it into a new block every time.
    m_bytes.resize(start + room);
    return m_bytes.data() + start;
}

void ExecLog::clear()
{
    m_bytes = QByteArray();
    m_starts = {};
    ++m_generation;
}

QString ExecLog::at(qsizetype i) const
{
    if (i < 0 || i >= size()) {
        return {};
    }
    const qsizetype start = m_starts[static_cast<std::size_t>(i)];
    const qsizetype end = i + 1 < size() ? m_starts[static_cast<std::size_t>(i) + 1] - 1 : m_bytes.size();
    return QString::fromUtf8(QByteArrayView(m_bytes).sliced(start, end - start));
}

QStringList ExecLog::toStringList() const
{
    QStringList out;
    out.reserve(size());
    for (qsizetype i = 0; i < size(); ++i) {
        out.append(at(i));
    }
    return out;
}

} // namespace velmora
