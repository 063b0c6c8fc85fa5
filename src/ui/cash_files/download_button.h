#pragma once

#include <QColor>
#include <QString>
#include <QWidget>
#include <memory>

namespace velmora {

class DownloadButtonController;

// One file's bar of a download batch: 700 × 50, the file name at the left and its state at the right
// (nothing while idle, the percentage while downloading, or the received size when the server sent
// no length; the completion icon; "失败" on a red bar with the reason in the tooltip). While
// downloading, a white layer grows from the left with the percentage. Redraws whenever its controller
// changes; takes no clicks or focus (the pointer only brings up the tooltip).
class DownloadButton final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(DownloadButton)

public:
    static constexpr int _btnWidth = 700;
    static constexpr int kHeight = 50;

    DownloadButton(QColor baseColor, std::shared_ptr<DownloadButtonController> controller, QString fileName,
                   QWidget* parent = nullptr);

    QString fileName() const { return m_fileName; }
    const DownloadButtonController& controller() const { return *m_controller; }
    // What the right end shows as text (empty for none or the icon).
    QString stateText() const;
    // The width of the white progress layer.
    int overlayWidth() const;

    QSize sizeHint() const override { return {_btnWidth, kHeight}; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void onControllerChanged();

    QColor m_baseColor;
    std::shared_ptr<DownloadButtonController> m_controller;
    QString m_fileName;
};

// The bar colour of a failed file.
inline const QColor kFailedBarColor = QColor::fromRgba(0xFFC42B1C);

} // namespace velmora
