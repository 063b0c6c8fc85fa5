#pragma once

#include <QObject>
#include <QString>

class QSystemTrayIcon;

namespace velmora {

class WorkShopVm;

// Tells the user that a job has ended: a message of the system tray with the project, the job and
// its outcome, while JobNoticeSetting is on. Without a system tray nothing is shown (on
// Linux the tray's messages go to the desktop's notification service when one answers). Clicking the
// message emits activated().
class JobEndNotice final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(JobEndNotice)

public:
    explicit JobEndNotice(WorkShopVm& workshop, QObject* parent = nullptr);
    ~JobEndNotice() override;

    // Null when the system has no tray.
    QSystemTrayIcon* trayIcon() const { return m_tray; }

Q_SIGNALS:
    // A notice was raised (also without a tray to show it).
    void noticeRaised(const QString& title, const QString& text);
    void activated();

private:
    void onJobEnded(const QString& projectName, const QString& resultText);

    QSystemTrayIcon* m_tray = nullptr;
};

} // namespace velmora
