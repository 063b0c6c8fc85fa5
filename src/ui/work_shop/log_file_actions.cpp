/*
 * Helpers behind a log panel's copy and save actions: a styled small push button, the system save
 * dialog wrapped as a LogSavePicker, a clipboard copy, and a save that asks a picker for a path
 * before writing through saveLogFile. Copy and save report their outcome in a toast, and saveLogAs
 * takes the picker as a parameter, so the dialog can be replaced by any callable with the same
 * signature.
 */
#include "ui/work_shop/log_file_actions.h"

#include <QApplication>
#include <QClipboard>
#include <QDir>
#include <QFileDialog>
#include <QPushButton>

#include "models/toast/toast_util.h"
#include "models/workshop/log_export.h"
#include "ui/theme/app_theme.h"

namespace velmora {

using namespace Qt::StringLiterals;

QPushButton* logActionButton(const QString& text, const QString& objectName, QWidget* parent)
{
    auto* button = new QPushButton(text, parent);
    button->setObjectName(objectName);
    button->setFont(appFont(13));
    button->setCursor(Qt::PointingHandCursor);
    button->setStyleSheet(u"QPushButton { background: #f3f3f3; color: black; border: 1px solid #d0d0d0;"
                          " border-radius: 4px; padding: 3px 10px; } QPushButton:hover { background: #e8e8e8; }"
                          " QPushButton:disabled { color: #a0a0a0; }"_s);
    return button;
}

LogSavePicker logFileDialog()
{
    return [](QWidget* owner, const QString& title, const QString& suggested) {
        // The filter offers .log and .txt first, with all files as the second choice.
        return QFileDialog::getSaveFileName(owner, title, suggested, u"日志 (*.log *.txt);;所有文件 (*)"_s);
    };
}

void copyLogToClipboard(const QString& text)
{
    QApplication::clipboard()->setText(text);
    ToastUtil::showPrettyToast(u"日志已复制"_s);
}

bool saveLogAs(QWidget* owner, const LogSavePicker& picker, const QString& title, const QString& fileName,
               const QString& text)
{
    // The suggested path is fileName inside the home folder, for example "作业日志.log" there.
    const QString path = picker(owner, title, QDir::home().filePath(fileName));
    // An empty answer from the picker means cancelled: nothing is written and no toast is shown.
    if (path.isEmpty()) {
        return false;
    }
    const Result<void> saved = saveLogFile(path, text);
    if (!saved) {
        // The failure toast appends saveLogFile's own error text to the prefix.
        ToastUtil::showPrettyToast(u"日志保存失败: "_s + saved.error(), false);
        return false;
    }
    // Native separators, so the path in the toast reads as the platform writes it.
    ToastUtil::showPrettyToast(u"日志已保存到 "_s + QDir::toNativeSeparators(path));
    return true;
}

} // namespace velmora
