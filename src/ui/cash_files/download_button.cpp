/*
 * Draws one file's row in a download list as a rounded bar whose look is rebuilt on every repaint
 * from the shared DownloadButtonController. The widget keeps no download state of its own. The
 * constructor subscribes to the controller's changed signal, and onControllerChanged refreshes the
 * tooltip and schedules a repaint. paintEvent then asks stateText and overlayWidth what to show.
 * Only the base colour and the file name are fixed at construction.
 */
#include "ui/cash_files/download_button.h"

#include <QLocale>
#include <QPainter>
#include <QPainterPath>

#include "models/cache_files/download_button_controller.h"
#include "ui/comm/glyphs.h"
#include "ui/theme/app_theme.h"

namespace velmora {

namespace {

constexpr int kRadius = 6;
constexpr int kPadding = 16;
constexpr int kIconSize = 28;
const QColor kCompletedIconColor = QColor::fromRgba(0xFF094C09);

} // namespace

DownloadButton::DownloadButton(QColor baseColor, std::shared_ptr<DownloadButtonController> controller, QString fileName,
                               QWidget* parent)
    : QWidget(parent), m_baseColor(std::move(baseColor)), m_controller(std::move(controller)),
      m_fileName(std::move(fileName))
{
    setObjectName(QStringLiteral("downloadButton"));
    // The size is fixed at the header's 700 × 50, and overlayWidth scales the progress layer
    // against the same width.
    setFixedSize(_btnWidth, kHeight);
    setFocusPolicy(Qt::NoFocus);
    connect(m_controller.get(), &DownloadButtonController::changed, this, &DownloadButton::onControllerChanged);
    // Run once here so a controller that has already failed shows its reason before any change
    // arrives.
    onControllerChanged();
}

QString DownloadButton::stateText() const
{
    switch (m_controller->downloadState()) {
    case DownloadState::downloading:
        // Without a total length a percentage has no meaning, so the received size is shown with
        // one decimal, e.g. 1536 bytes gives "1.5 KB".
        if (!m_controller->lengthKnown()) {
            return QLocale::system().formattedDataSize(m_controller->receivedBytes(), 1,
                                                       QLocale::DataSizeTraditionalFormat);
        }
        return QString::number(m_controller->progressValue()) + u'%';
    case DownloadState::failed:
        return QStringLiteral("失败");
    case DownloadState::idle:
    case DownloadState::completed:
        break;
    }
    // Idle and completed show no text; paintEvent then reserves an icon's width instead and draws
    // the icon only when completed.
    return {};
}

int DownloadButton::overlayWidth() const
{
    if (m_controller->downloadState() != DownloadState::downloading || !m_controller->lengthKnown()) {
        return 0;
    }
    // Multiplying before dividing keeps integer precision: progressValue 42 gives 42 * 700 / 100 =
    // 294 pixels, while 42 / 100 first would give 0.
    return m_controller->progressValue() * _btnWidth / 100;
}

void DownloadButton::onControllerChanged()
{
    const bool failed = m_controller->downloadState() == DownloadState::failed;
    // The tooltip is cleared in every state but failed, so an old reason does not stay after the
    // state changes.
    setToolTip(failed ? m_controller->failureReason() : QString());
    update();
}

void DownloadButton::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    painter.setRenderHint(QPainter::Antialiasing);
    QPainterPath shape;
    shape.addRoundedRect(QRectF(rect()), kRadius, kRadius);
    // Clipping to the rounded shape makes both fills below follow the corners.
    painter.setClipPath(shape);

    const bool failed = m_controller->downloadState() == DownloadState::failed;
    QColor base = failed ? kFailedBarColor : m_baseColor;
    base.setAlphaF(0.7F);
    painter.fillRect(rect(), base);
    if (const int overlay = overlayWidth(); overlay > 0) {
        painter.fillRect(QRect(0, 0, overlay, height()), QColor(255, 255, 255, 102));
    }

    painter.setPen(Qt::white);
    painter.setFont(appFont(18));
    const QRect textArea = rect().adjusted(kPadding, 0, -kPadding, 0);
    const QString state = stateText();
    // Even in idle an icon's width is reserved, so the name is cut at the same place in idle and
    // completed.
    const int stateWidth = state.isEmpty() ? kIconSize : painter.fontMetrics().horizontalAdvance(state);
    // The name loses the state's width plus a gap: with textArea 668 wide and a state 40 wide, the
    // name gets 668 - 56 = 612 pixels, elided in the middle.
    const QRect nameArea = textArea.adjusted(0, 0, -(stateWidth + kPadding), 0);
    painter.drawText(nameArea, Qt::AlignLeft | Qt::AlignVCenter,
                     painter.fontMetrics().elidedText(m_fileName, Qt::ElideMiddle, nameArea.width()));
    if (!state.isEmpty()) {
        painter.drawText(textArea, Qt::AlignRight | Qt::AlignVCenter, state);
    } else if (m_controller->downloadState() == DownloadState::completed) {
        // The icon sits at the right edge of the text area, vertically centred at (50 - 28) / 2 =
        // 11.
        const QRectF icon(textArea.right() - kIconSize, (height() - kIconSize) / 2.0, kIconSize, kIconSize);
        paintGlyph(painter, Glyph::Success, icon, kCompletedIconColor);
    }
}

} // namespace velmora
