/*
 * Formats stored job and stage records as readable log text and writes such text to disk.
 * jobLogText joins the block stageLogBlock builds for each stage. saveLogFile goes through
 * QSaveFile, so the target is replaced only on a full commit.
 */
#include "models/workshop/log_export.h"

#include <QSaveFile>

#include "core/text_util.h"

namespace velmora {

using namespace Qt::StringLiterals;

QString stageLogText(const StageRecordEntity& stage)
{
    return formatJson(stage.executeLog.value_or(QString()));
}

QString stageLogBlock(const StageRecordEntity& stage)
{
    // A missing name, time or success falls back to an empty text, 0 and failure.
    QString block = u"== %1 %2s %3 ==\n"_s.arg(stage.stageName.value_or(QString()))
                        .arg(stage.costTime.value_or(0))
                        .arg(stage.success.value_or(false) ? u"成功"_s : u"失败"_s);
    block += stage.executeLog.value_or(QString());
    if (const QString full = stage.fullLog.value_or(QString()); !full.isEmpty()) {
        block += u'\n' + full;
    }
    return block;
}

QString jobLogText(const JobHistoryEntity& entry)
{
    QStringList blocks;
    for (const StageRecordEntityPtr& stage : entry.stageRecordList.value_or(QList<StageRecordEntityPtr>())) {
        if (stage) {
            blocks.append(stageLogBlock(*stage));
        }
    }
    return blocks.join(u"\n\n"_s);
}

Result<void> saveLogFile(const QString& path, const QString& text)
{
    QSaveFile file(path);
    if (!file.open(QIODevice::WriteOnly)) {
        return Failure(u"无法写入 %1: %2"_s.arg(path, file.errorString()));
    }
    const QByteArray bytes = text.toUtf8();
    if (file.write(bytes) != bytes.size() || !file.commit()) {
        const QString cause = file.errorString();
        // cancelWriting discards the temporary file. The cause is read before it so that its text
        // is not lost.
        file.cancelWriting();
        return Failure(u"无法写入 %1: %2"_s.arg(path, cause));
    }
    return {};
}

} // namespace velmora
