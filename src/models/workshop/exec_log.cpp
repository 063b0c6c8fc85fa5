#include "models/workshop/exec_log.h"

#include <QStringEncoder>

namespace velmora {

void ExecLog::append(QStringView head, QStringView tail)
{
    if (!m_starts.empty()) {
        m_bytes.append('\n');
    }
    const qsizetype start = m_bytes.size();
    m_starts.push_back(start);
    QStringEncoder utf8(QStringEncoder::Utf8, QStringEncoder::Flag::Stateless);
    // Room for the worst case, then cut back to what was written; capacity is kept for the next.
    m_bytes.resize(start + utf8.requiredSpace(head.size() + tail.size()));
    char* out = utf8.appendToBuffer(m_bytes.data() + start, head);
    out = utf8.appendToBuffer(out, tail);
    m_bytes.resize(out - m_bytes.constData());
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
