// Text forms and derived values of the record types.

#include <QDebug>

#include "store/records/env_check_result_entity.h"
#include "store/records/env_group_entity.h"
#include "store/records/package_setting.h"
#include "store/records/project_record_entity.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

QString EnvCheckResultEntity::toString() const
{
    // An absent result prints as null, and a present one is trimmed so its trailing line breaks do
    // not double the separator.
    const QString result = envCheckResult ? envCheckResult->trimmed() : u"null"_s;
    return u"envName="_s + envName + u";\n"_s + u"envPath="_s + envPath + u";\n"_s + u"envCheckResult="_s + result +
           u";\n"_s;
}

QString EnvGroupEntity::toString() const
{
    QString text = u"envGroupName=>"_s + envGroupName + u'\n';
    if (envCheckResultList) {
        for (const auto& install : *envCheckResultList) {
            // Each entry is wrapped in brackets on its own lines; a null entry prints as null, and
            // an absent list prints only the name line.
            text += u"[\n"_s + (install ? install->toString() : u"null"_s) + u"\n]\n"_s;
        }
    }
    return text;
}

QString PackageSetting::mergedList() const
{
    if (!mergeBranchList || mergeBranchList->isEmpty()) {
        return {};
    }
    QString text;
    for (const auto& branch : *mergeBranchList) {
        text += branch + u'\n';
    }
    // Trimming removes the last line break, e.g. dev and main give "dev\nmain".
    return text.trimmed();
}

QString ProjectRecordEntity::toString() const
{
    return projectName + u" \n "_s + gitUrl + u" \n  "_s + branch;
}

int ProjectRecordEntity::getUnReadHisCount() const
{
    if (!jobHistoryList) {
        return 0;
    }
    int count = 0;
    for (const auto& entry : *jobHistoryList) {
        // Null history entries are skipped rather than counted.
        if (entry && !entry->isRead()) {
            ++count;
        }
    }
    return count;
}

QStringList ProjectRecordEntity::strArrToList() const
{
    QStringList list;
    if (!assembleOrdersStr) {
        return list;
    }
    for (const auto& part : assembleOrdersStr->split(u'\n')) {
        // The empty check happens before trimming, so a part made only of spaces is kept, as an
        // empty text.
        if (!part.isEmpty()) {
            list.append(part.trimmed());
        }
    }
    return list;
}

int ProjectRecordEntity::countUppercaseLetters(const QString& text)
{
    int count = 0;
    for (const QChar c : text) {
        if (c >= u'A' && c <= u'Z') {
            ++count;
        }
    }
    return count;
}

int ProjectRecordEntity::findMaxWords(const QStringList& list)
{
    int max = 0;
    for (const auto& entry : list) {
        max = std::max(max, countUppercaseLetters(entry));
    }
    return max;
}

QStringList ProjectRecordEntity::assembleOrderList() const
{
    if (!assembleOrdersStr) {
        return {};
    }
    const QStringList all = strArrToList();
    qDebug().noquote() << u"初始命令数量为: "_s + QString::number(all.size());

    // The entries with the most uppercase letters are kept, e.g. counts 2, 2, 2, 1, 0 keep the
    // three entries with 2.
    const int maxWords = findMaxWords(all);
    QStringList filtered;
    for (const auto& entry : all) {
        if (countUppercaseLetters(entry) == maxWords) {
            filtered.append(entry);
        }
    }
    qDebug().noquote() << u"按照节数过滤后数量为: "_s + QString::number(filtered.size());

    // The filter is kept when at least half survive: 3 of 5 passes (3 >= 2.5), while 1 of 4 fails
    // (1 < 2). An empty list keeps the empty filtered result, since 0 >= 0.
    if (static_cast<double>(filtered.size()) >= static_cast<double>(all.size()) / 2.0) {
        qDebug().noquote() << u"判定过滤无误，使用新数组"_s;
        return filtered;
    }
    qDebug().noquote() << u"判定过滤有误，使用原数组"_s;
    // Rebuilds the same list as all.
    return strArrToList();
}

} // namespace velmora
