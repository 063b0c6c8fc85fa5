#pragma once

#include <QObject>
#include <QString>

namespace velmora {

// A text value that a form box edits and a model reads: the widget-free half of a text box.
// Emits textChanged only when the text really changes. Main thread only.
class TextHolder final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(TextHolder)

public:
    explicit TextHolder(QObject* parent = nullptr) : QObject(parent) {}

    QString text() const { return m_text; }
    void setText(const QString& text)
    {
        if (text == m_text) {
            return;
        }
        m_text = text;
        Q_EMIT textChanged(m_text);
    }
    void clear() { setText(QString()); }

Q_SIGNALS:
    void textChanged(const QString& text);

private:
    QString m_text;
};

} // namespace velmora
