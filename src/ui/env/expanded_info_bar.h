#pragma once

#include <QFrame>
#include <functional>

class QLabel;
class QToolButton;

namespace velmora {

// An informational panel spanning the available width: the information icon, the title "提示" above
// the message, and a close cross only when a close action is given.
class ExpandedInfoBar final : public QFrame
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(ExpandedInfoBar)

public:
    ExpandedInfoBar(const QString& message, std::function<void()> onClose = {}, QWidget* parent = nullptr);

    QString message() const;
    // Null without a close action.
    QToolButton* closeButton() const { return m_close; }

private:
    QLabel* m_message;
    QToolButton* m_close = nullptr;
};

// The panel as the environment page builds it.
inline ExpandedInfoBar* expandedInfoBar(const QString& message, std::function<void()> onClose = {},
                                        QWidget* parent = nullptr)
{
    return new ExpandedInfoBar(message, std::move(onClose), parent);
}

} // namespace velmora
