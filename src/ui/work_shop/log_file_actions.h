#pragma once

#include <QString>
#include <functional>

class QPushButton;
class QWidget;

namespace velmora {

// Asks where to save a log; an empty answer cancels. Tests put in one that answers at once.
using LogSavePicker = std::function<QString(QWidget* parent, const QString& title, const QString& suggested)>;

// A log's small action button ("复制", "保存日志"…).
QPushButton* logActionButton(const QString& text, const QString& objectName, QWidget* parent);

// The file dialog, for log files.
LogSavePicker logFileDialog();

// Puts a whole log on the clipboard and says so in a toast.
void copyLogToClipboard(const QString& text);

// Asks picker for a file (suggesting fileName in the home folder) and writes text to it, reporting
// the outcome in a toast; false when cancelled or failed. A failed save leaves the file as it was.
bool saveLogAs(QWidget* owner, const LogSavePicker& picker, const QString& title, const QString& fileName,
               const QString& text);

} // namespace velmora
