/*
 * Two validators each test a whole text against one fixed, case-insensitive pattern. Each pattern
 * is compiled on first use, kept in a function-local static, and anchored by the shared helper.
 */
#include "core/url_check_util.h"

#include <QRegularExpression>

namespace velmora {

namespace {

// The whole text must match ("$" alone would also accept a final line break).
QRegularExpression wholeTextCaseInsensitive(const QString& pattern)
{
    return QRegularExpression(QRegularExpression::anchoredPattern(pattern), QRegularExpression::CaseInsensitiveOption);
}

} // namespace

bool isValidGitUrl(const QString& text)
{
    static const QRegularExpression kGitUrl = wholeTextCaseInsensitive(
        QStringLiteral(R"(^((git|ssh|http(s)?)|(git@[\w\.]+))(:(\/\/)?)([\w\.@\:\/\-~]+)(\.git)(\/)?$)"));
    // "git@host:team/app.git" matches, but the same text without ".git" does not.
    return kGitUrl.match(text).hasMatch();
}

bool isHttpsUrl(const QString& text)
{
    static const QRegularExpression kHttpUrl = wholeTextCaseInsensitive(QStringLiteral(
        R"(^(http|https):\/\/[a-zA-Z0-9\-\.]+\.[a-zA-Z]{2,}(:[0-9]+)?(\/[a-zA-Z0-9\-_\.\~\%\/\?\#\&\=]*)?$)"));
    return kHttpUrl.match(text).hasMatch();
}

} // namespace velmora
