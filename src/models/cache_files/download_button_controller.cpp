/*
 * Moves one file's bar through its states: startDownload resets it to downloading at 0 percent,
 * setProgressValue or setReceivedBytes report progress, and markFailed ends it with a reason; each
 * change that is applied emits changed().
 */
#include "models/cache_files/download_button_controller.h"

#include <algorithm>

namespace velmora {

void DownloadButtonController::startDownload()
{
    m_downloadState = DownloadState::downloading;
    m_progressValue = 0;
    m_lengthKnown = true;
    m_receivedBytes = 0;
    m_failureReason.clear();
    Q_EMIT changed();
}

void DownloadButtonController::setProgressValue(int value)
{
    // Out-of-range values are pinned first, so 120 becomes 100 and completes the file.
    value = std::clamp(value, 0, 100);
    // Progress comes with every piece received; the bar only redraws for a new percentage.
    if (value == m_progressValue && m_lengthKnown && m_downloadState != DownloadState::idle) {
        return;
    }
    m_progressValue = value;
    m_lengthKnown = true;
    if (m_progressValue == 100) {
        m_downloadState = DownloadState::completed;
    }
    Q_EMIT changed();
}

void DownloadButtonController::setReceivedBytes(qint64 bytes)
{
    m_receivedBytes = bytes;
    // A byte count switches the bar to its unknown-length form until a percentage comes again.
    m_lengthKnown = false;
    Q_EMIT changed();
}

void DownloadButtonController::markFailed(const QString& reason)
{
    m_downloadState = DownloadState::failed;
    m_failureReason = reason;
    Q_EMIT changed();
}

} // namespace velmora
