#pragma once

#include <QAbstractButton>
#include <QWidget>

#include "ui/comm/glyphs.h"

namespace velmora {

// One caption button: a glyph on a transparent background that lights up under the pointer.
class CaptionButton final : public QAbstractButton
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CaptionButton)

public:
    CaptionButton(Glyph glyph, bool danger, QWidget* parent = nullptr);
    void setGlyph(Glyph glyph);

protected:
    void paintEvent(QPaintEvent* event) override;
    void enterEvent(QEnterEvent* event) override;
    void leaveEvent(QEvent* event) override;

private:
    Glyph m_glyph;
    bool m_danger;
    bool m_hovered = false;
};

// The window's caption buttons (minimise, maximise or restore, close) in a 138 × 50 area. Close
// sends the window's close request, which the frame answers.
class WindowButtons final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(WindowButtons)

public:
    explicit WindowButtons(QWidget* parent = nullptr);

    CaptionButton* minimizeButton() const { return m_minimize; }
    CaptionButton* maximizeButton() const { return m_maximize; }
    CaptionButton* closeButton() const { return m_close; }

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;

private:
    void syncMaximizeGlyph();

    CaptionButton* m_minimize;
    CaptionButton* m_maximize;
    CaptionButton* m_close;
};

} // namespace velmora
