/*
 * Small standalone text helpers with no shared state: a duration spelled out in hours, minutes and
 * seconds, backslash doubling, the first capitalised word after "assemble", JSON re-indentation
 * that leaves non-JSON alone, a cut at the first line break, and an emptiness test that also
 * counts the text "null".
 */
#include "core/text_util.h"

#include <QRegularExpression>

#include <nlohmann/json.hpp>

namespace velmora {

using namespace Qt::Literals::StringLiterals;

QString formatSeconds(qint64 seconds)
{
    const qint64 hours = seconds / 3600;
    // For 3725 seconds: hours 1, minutes 125 / 60 = 2, rest 5, giving "1小时2分5秒". A zero minute
    // count is still shown whenever hours > 0.
    const qint64 minutes = seconds % 3600 / 60;
    const qint64 rest = seconds % 60;
    if (hours > 0) {
        return QString::number(hours) + u"小时"_s + QString::number(minutes) + u"分"_s + QString::number(rest) +
               u"秒"_s;
    }
    if (minutes > 0) {
        return QString::number(minutes) + u"分"_s + QString::number(rest) + u"秒"_s;
    }
    return QString::number(rest) + u"秒"_s;
}

QString escapeBackslashes(const QString& text)
{
    QString escaped = text;
    escaped.replace(u'\\', QStringLiteral("\\\\"));
    return escaped;
}

QString extractFirstWordAfterAssemble(const QString& task)
{
    static const QString kPrefix = QStringLiteral("assemble");
    if (!task.startsWith(kPrefix)) {
        return {};
    }
    static const QRegularExpression kWord(QStringLiteral("[A-Z][a-z]*"));
    // "assembleRelease" searches "Release" and gives "release". A bare "assemble" finds no match
    // and gives the empty text.
    const QRegularExpressionMatch match = kWord.match(task.mid(kPrefix.size()));
    return match.hasMatch() ? match.captured(0).toLower() : QString();
}

QString formatJson(const QString& text)
{
    // Ordered, so the members come back in the order they were written.
    const nlohmann::ordered_json parsed = nlohmann::ordered_json::parse(text.toStdString(), nullptr, false);
    if (parsed.is_discarded()) {
        return text;
    }
    // Invalid UTF-8 inside strings is replaced rather than making dump throw.
    return QString::fromStdString(parsed.dump(2, ' ', false, nlohmann::json::error_handler_t::replace));
}

QString getFirstLine(const QString& text)
{
    const qsizetype end = text.indexOf(u'\n');
    return end < 0 ? text : text.left(end);
}

bool empty(const std::optional<QString>& text)
{
    return !text || text->isEmpty() || *text == u"null";
}

} // namespace velmora
