/*
 * Turns each jobEnded signal of the workshop into a tray message and a noticeRaised signal. The
 * tray icon exists only when the system has a tray, so the message is shown only then, but
 * noticeRaised is emitted whenever the setting is on.
 */
#include "ui/frame/job_end_notice.h"

#include <QSystemTrayIcon>

#include "models/workshop/job_notice_setting.h"
#include "models/workshop/work_shop_vm.h"
#include "ui/comm/glyphs.h"

namespace velmora {

using namespace Qt::StringLiterals;

JobEndNotice::JobEndNotice(WorkShopVm& workshop, QObject* parent) : QObject(parent)
{
    // The job's middle argument is dropped; only the project name and the result text reach the
    // notice.
    connect(&workshop, &WorkShopVm::jobEnded, this,
            [this](const QString& projectName, const QString&, const QString& resultText) {
                onJobEnded(projectName, resultText);
            });
    if (QSystemTrayIcon::isSystemTrayAvailable()) {
        m_tray = new QSystemTrayIcon(glyphIcon(Glyph::Workshop, QColor(0x00, 0x78, 0xD4), 32), this);
        m_tray->setToolTip(u"Velmora"_s);
        connect(m_tray, &QSystemTrayIcon::messageClicked, this, &JobEndNotice::activated);
        m_tray->show();
    }
}

JobEndNotice::~JobEndNotice() = default;

void JobEndNotice::onJobEnded(const QString& projectName, const QString& resultText)
{
    // The setting is read at each job end, so switching it affects the next notice without
    // reconnecting.
    if (!JobNoticeSetting::enabled()) {
        return;
    }
    const QString title = u"作业结束: "_s + projectName;
    if (m_tray) {
        m_tray->showMessage(title, resultText, QSystemTrayIcon::Information);
    }
    Q_EMIT noticeRaised(title, resultText);
}

} // namespace velmora
