#pragma once

#include <QImage>
#include <QString>
#include <QWidget>

namespace velmora {

// A QR code of a text, drawn by the program itself: dark modules on white with a quiet zone of
// four modules, scaled to the widget's size. An empty or over-long text draws nothing.
class QrCodeView final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(QrCodeView)

public:
    explicit QrCodeView(const QString& text, int size = 150, QWidget* parent = nullptr);

    QString text() const { return m_text; }
    // Whether the text could be encoded.
    bool hasCode() const { return !m_modules.isNull(); }
    // The code at one pixel per module with its quiet zone (null when there is no code).
    QImage moduleImage() const { return m_modules; }

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    QString m_text;
    QImage m_modules;
};

} // namespace velmora
