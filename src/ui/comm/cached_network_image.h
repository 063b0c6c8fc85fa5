#pragma once

#include <QPixmap>
#include <QPointer>
#include <QUrl>
#include <QWidget>

class QNetworkReply;

namespace velmora {

// An image fetched over http(s) and kept in the per-user cache folder (QStandardPaths::CacheLocation,
// "network_images"), so it is fetched once. While it loads, a small spinning ring shows; when it
// cannot be fetched or is not an image, an error icon shows in its place. Main thread only.
class CachedNetworkImage final : public QWidget
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(CachedNetworkImage)

public:
    enum class State
    {
        Loading,
        Loaded,
        Failed,
    };

    CachedNetworkImage(const QUrl& url, int size = 150, QWidget* parent = nullptr);
    ~CachedNetworkImage() override;

    QUrl url() const { return m_url; }
    State state() const { return m_state; }
    // The image once loaded; null otherwise.
    QPixmap pixmap() const { return m_pixmap; }

    // The file an address is cached in (it may not exist yet).
    static QString cacheFileFor(const QUrl& url);

Q_SIGNALS:
    // Loading ended, as Loaded or Failed.
    void stateChanged(velmora::CachedNetworkImage::State state);

protected:
    void paintEvent(QPaintEvent* event) override;

private:
    void fetch();
    void fetched();
    void setState(State state);

    QUrl m_url;
    State m_state = State::Loading;
    QPixmap m_pixmap;
    QPointer<QNetworkReply> m_reply;
    QWidget* m_ring = nullptr;
};

} // namespace velmora
