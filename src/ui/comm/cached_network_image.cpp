/*
 * Shows a square image from an http(s) address, backed by a disk cache whose file name is the
 * SHA-256 of the address. On a cache hit the constructor loads the file and is done; it emits no
 * stateChanged and shows no ring. On a miss it shows a ProgressRing and queues fetch. fetch sends
 * a GET through one shared network manager, and fetched checks the reply, decodes it, stores the
 * bytes and calls setState. setState removes the ring, repaints and emits stateChanged.
 */
#include "ui/comm/cached_network_image.h"

#include <QCoreApplication>
#include <QCryptographicHash>
#include <QDir>
#include <QFile>
#include <QNetworkAccessManager>
#include <QNetworkReply>
#include <QPainter>
#include <QSaveFile>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QVariantAnimation>

#include "ui/comm/glyphs.h"

namespace velmora {

namespace {

constexpr int kRingSize = 28;
// A transfer timeout aborts a request once no data has moved for 30 seconds.
constexpr int kTransferTimeoutMs = 30000;
// Larger answers are not QR pictures; refusing them keeps a bad address from filling the cache.
constexpr qint64 kMaxImageBytes = 8 * 1024 * 1024;

// One manager serves every instance. It is created on first use and parented to the application,
// so a QCoreApplication must exist; after the manager is destroyed, the QPointer reads null and a
// new one would be made.
QNetworkAccessManager& network()
{
    static QPointer<QNetworkAccessManager> manager;
    if (manager == nullptr) {
        manager = new QNetworkAccessManager(QCoreApplication::instance());
    }
    return *manager;
}

// A ring with a turning gap: the loading sign.
class ProgressRing final : public QWidget
{
public:
    explicit ProgressRing(QWidget* parent) : QWidget(parent)
    {
        setObjectName(QStringLiteral("progressRing"));
        setFixedSize(kRingSize, kRingSize);
        // The animation belongs to the ring, turns once per 1000 ms, loops without end and goes
        // away with the ring.
        auto* turn = new QVariantAnimation(this);
        turn->setStartValue(0.0);
        turn->setEndValue(360.0);
        turn->setDuration(1000);
        turn->setLoopCount(-1);
        connect(turn, &QVariantAnimation::valueChanged, this, [this](const QVariant& value) {
            m_angle = value.toDouble();
            update();
        });
        turn->start();
    }

protected:
    void paintEvent(QPaintEvent*) override
    {
        QPainter painter(this);
        painter.setRenderHint(QPainter::Antialiasing);
        const QRectF area = QRectF(rect()).adjusted(3, 3, -3, -3);
        painter.setPen(QPen(QColor(0, 0, 0, 30), 3));
        painter.drawEllipse(area);
        painter.setPen(QPen(QColor::fromRgba(0xFF0078D4), 3, Qt::SolidLine, Qt::RoundCap));
        // Qt arc angles are in sixteenths of a degree, so the 100-degree arc turns clockwise as
        // m_angle rises.
        painter.drawArc(area, static_cast<int>(-m_angle * 16), 100 * 16);
    }

private:
    double m_angle = 0;
};

} // namespace

CachedNetworkImage::CachedNetworkImage(const QUrl& url, int size, QWidget* parent) : QWidget(parent), m_url(url)
{
    setObjectName(QStringLiteral("cachedNetworkImage"));
    setFixedSize(size, size);
    const QString cached = cacheFileFor(url);
    // A cached file that will not decode falls through to a fresh fetch, whose result overwrites
    // it.
    if (QPixmap pixmap; QFile::exists(cached) && pixmap.load(cached)) {
        m_pixmap = pixmap;
        m_state = State::Loaded;
        return;
    }
    auto* centre = new QVBoxLayout(this);
    centre->setContentsMargins(0, 0, 0, 0);
    m_ring = new ProgressRing(this);
    centre->addWidget(m_ring, 0, Qt::AlignCenter);
    // Started from the event loop, so a caller can connect to stateChanged first.
    QTimer::singleShot(0, this, &CachedNetworkImage::fetch);
}

CachedNetworkImage::~CachedNetworkImage()
{
    // A request still running is cancelled, and its reply is deleted from the event loop.
    if (m_reply != nullptr) {
        m_reply->abort();
        m_reply->deleteLater();
    }
}

QString CachedNetworkImage::cacheFileFor(const QUrl& url)
{
    // The hex digest is always 64 characters, so any address maps to a fixed-length file name.
    const QByteArray key = QCryptographicHash::hash(url.toEncoded(), QCryptographicHash::Sha256).toHex();
    return QStandardPaths::writableLocation(QStandardPaths::CacheLocation) + QStringLiteral("/network_images/") +
           QString::fromLatin1(key);
}

void CachedNetworkImage::fetch()
{
    const QString scheme = m_url.scheme().toLower();
    // Invalid addresses and any scheme other than http and https end as Failed without a request.
    if (!m_url.isValid() || (scheme != QStringLiteral("http") && scheme != QStringLiteral("https"))) {
        setState(State::Failed);
        return;
    }
    QNetworkRequest request(m_url);
    request.setTransferTimeout(kTransferTimeoutMs);
    m_reply = network().get(request);
    connect(m_reply, &QNetworkReply::finished, this, &CachedNetworkImage::fetched);
    // Once more than 8 MiB have arrived the reply is aborted, which ends in fetched with an error
    // and so in Failed. The check on m_reply covers progress arriving after fetched has cleared
    // it.
    connect(m_reply, &QNetworkReply::downloadProgress, this, [this](qint64 received, qint64) {
        if (received > kMaxImageBytes && m_reply != nullptr) {
            m_reply->abort();
        }
    });
}

void CachedNetworkImage::fetched()
{
    // The member is cleared first so the progress lambda and the destructor no longer touch this
    // reply; deleteLater defers deletion, so reading it below still works.
    QNetworkReply* reply = m_reply;
    m_reply = nullptr;
    reply->deleteLater();
    const int status = reply->attribute(QNetworkRequest::HttpStatusCodeAttribute).toInt();
    // Anything but status 200 fails; the status reads 0 when the reply carries no HTTP status.
    if (reply->error() != QNetworkReply::NoError || status != 200) {
        qDebug().noquote() << "图片加载失败:" << m_url.toString() << status << reply->errorString();
        setState(State::Failed);
        return;
    }
    const QByteArray bytes = reply->readAll();
    QPixmap pixmap;
    // Decoding comes before caching, so bytes that are not an image never reach the cache.
    if (!pixmap.loadFromData(bytes)) {
        qDebug().noquote() << "图片无法解析:" << m_url.toString();
        setState(State::Failed);
        return;
    }
    m_pixmap = pixmap;
    const QString file = cacheFileFor(m_url);
    // The network_images folder is created on the first write.
    QDir().mkpath(QFileInfo(file).absolutePath());
    // QSaveFile writes to a temporary file and replaces the target only on commit, so the cache
    // never holds a half-written file.
    QSaveFile save(file);
    // A cache that cannot be written only means the image is fetched again next time.
    if (save.open(QIODevice::WriteOnly)) {
        save.write(bytes);
        save.commit();
    }
    setState(State::Loaded);
}

void CachedNetworkImage::setState(State state)
{
    m_state = state;
    // The ring is removed on either outcome; later calls find it null.
    if (m_ring != nullptr) {
        m_ring->deleteLater();
        m_ring = nullptr;
    }
    update();
    Q_EMIT stateChanged(state);
}

void CachedNetworkImage::paintEvent(QPaintEvent*)
{
    QPainter painter(this);
    if (m_state == State::Loaded) {
        painter.setRenderHint(QPainter::SmoothPixmapTransform);
        // The pixmap is scaled on each paint and centred: a 300 × 200 image in a 150 box becomes
        // 150 × 100, drawn at y = 25.
        const QPixmap scaled = m_pixmap.scaled(size(), Qt::KeepAspectRatio, Qt::SmoothTransformation);
        painter.drawPixmap((width() - scaled.width()) / 2, (height() - scaled.height()) / 2, scaled);
    } else if (m_state == State::Failed) {
        const int icon = 36;
        paintGlyph(painter, Glyph::Error, QRectF((width() - icon) / 2.0, (height() - icon) / 2.0, icon, icon),
                   QColor::fromRgba(0xFFC42B1C));
    }
}

} // namespace velmora
