/*
 * Implements the box store: each box is an append-only file of encoded frames, replayed on open
 * into a key-sorted vector of entries that serves every read. BoxStorage::openBox takes an
 * exclusive lock file, settles a leftover compaction file, reads the whole box file and replays
 * its frames, cutting a torn tail, then keeps the box in a process-wide registry keyed by
 * lower-cased name. Every change goes through writeFrame, which updates the index first, appends
 * the frame at writeOffset and rolls both back when the append fails. Once stale frames pile up,
 * maybeCompact queues compact on the event loop; compact copies the live frames into a new file
 * and swaps it in.
 */
#include "store/box/box.h"

#include <QDebug>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <algorithm>
#include <cerrno>
#include <cstring>
#include <map>
#include <optional>
#include <vector>

#include "store/box/box_codec.h"
#include "store/box/box_file_ops.h"
#include "store/box/box_frame.h"

namespace velmora {

namespace {

// Compaction buffers: reads of the old file and writes of the new one go in pieces of this size.
constexpr qint64 kCompactionBufferSize = 64000;
// Compaction starts after a write when more than this many frames are stale ...
constexpr qint64 kCompactionMinDeleted = 60;
// ... and they are more than this share of the current entries.
constexpr double kCompactionRatio = 0.15;
// How many times openBox locks the lock file again after finding that the file it locked was
// replaced under the same path in the meantime.
constexpr int kLockAttempts = 3;

// One live key: offset and length locate its current frame in the box file, so compact can copy
// exactly that frame's bytes.
struct Entry
{
    BoxKey key;
    BoxValue value;
    qint64 offset = 0;
    std::uint32_t length = 0;
};

// Mixed-type comparator for std::lower_bound, which compares a stored entry against a bare key.
bool entryKeyLess(const Entry& entry, const BoxKey& key)
{
    return boxKeyLess(entry.key, key);
}

// Set by BoxStorage::init and empty until then; openBox refuses to open anything while it is
// empty.
QString& homeFolder()
{
    static QString folder;
    return folder;
}

struct Registry
{
    // Keyed by the lower-cased box name, the same form openBox and BoxStorage::box look up.
    std::map<QString, std::unique_ptr<Box>> open;
    // Boxes closed one by one stay allocated, so pointers that callers kept do not dangle.
    std::vector<std::unique_ptr<Box>> closed;
};

Registry& registry()
{
    static Registry instance;
    return instance;
}

// Builds messages of the form "<what> <native path> 失败：<reason>", used for every file operation
// that fails.
QString fileError(const QString& what, const QString& path, const QString& reason)
{
    return QStringLiteral("%1 %2 失败：%3").arg(what, QDir::toNativeSeparators(path), reason);
}

} // namespace

// Empty for a successful open; otherwise the native path, the error and, when offset is
// non-negative, e.g. 120, the suffix " (offset 120)".
QString BoxOpenResult::describe() const
{
    if (ok()) {
        return {};
    }
    QString text = QDir::toNativeSeparators(filePath) + QStringLiteral(": ") + error;
    if (offset >= 0) {
        text += QStringLiteral(" (offset %1)").arg(offset);
    }
    return text;
}

struct Box::Impl
{
    QString name;
    QString folder;
    QString path;
    QString compactionPath;
    QString lockPath;
    QFile file;
    QFile lock;
    bool open = false;

    // The positions used by valueAt, keyAt, putAt and deleteAt index this vector, so they shift
    // whenever a key is inserted or removed.
    std::vector<Entry> entries; // sorted by key
    // Starts at -1 so the first add gets key 0.
    qint64 keyCounter = -1;
    // Rises by one for each replaced or removed key, including during replay; reset by compact and
    // removeAll. It drives wantsCompaction.
    qint64 deletedCount = 0;
    // End of the last valid frame; every new frame is written here, and the file is cut back to it
    // when a write fails.
    qint64 writeOffset = 0;
    // True while a compaction is queued or running, so maybeCompact never queues a second one.
    bool compacting = false;
    // Once set, this box never compacts again while it stays open.
    bool compactionFailed = false;

    bool wantsCompaction() const;

    // Returns the entry holding the key, or the position where it would be inserted; a key greater
    // than the last entry's key goes straight to end() without a binary search.
    std::vector<Entry>::iterator find(const BoxKey& key)
    {
        // Appends use growing keys, so the last entry is the usual place to look.
        if (!entries.empty() && boxKeyLess(entries.back().key, key)) {
            return entries.end();
        }
        return std::lower_bound(entries.begin(), entries.end(), key, entryKeyLess);
    }

    bool isAt(std::vector<Entry>::iterator it, const BoxKey& key) const
    {
        return it != entries.end() && it->key == key;
    }

    // Applies a value frame as replaying the file does: replacing counts as one stale frame.
    void setValue(const BoxKey& key, BoxValue value, qint64 offset, std::uint32_t length)
    {
        auto it = find(key);
        if (isAt(it, key)) {
            ++deletedCount;
            it->value = std::move(value);
            it->offset = offset;
            it->length = length;
        } else {
            entries.insert(it, Entry{key, std::move(value), offset, length});
        }
        // Tracks the largest integer key from any source, so after put with key 10 the next add
        // uses 11 rather than reusing a key.
        if (const auto* number = std::get_if<std::uint32_t>(&key); number != nullptr && *number > keyCounter) {
            keyCounter = *number;
        }
    }

    // An absent key changes nothing, not even deletedCount.
    void removeKey(const BoxKey& key)
    {
        auto it = find(key);
        if (isAt(it, key)) {
            ++deletedCount;
            entries.erase(it);
        }
    }

    void closeFiles()
    {
        file.close();
        if (lock.isOpen()) {
            if (boxfile::kCanDeleteOpenFile) {
                // Deleted while still held, so no other process can lock this file in between.
                QFile::remove(lockPath);
                boxfile::unlock(lock);
                lock.close();
            } else {
                boxfile::unlock(lock);
                lock.close();
                QFile::remove(lockPath);
            }
        }
        open = false;
    }
};

// Box::Private is a private tag type, so only Box and its friend BoxStorage can name it and call
// this constructor.
Box::Box(Private) : d(std::make_unique<Impl>()) {}

// Releases the lock and deletes the lock file along with closing the box file.
Box::~Box()
{
    d->closeFiles();
}

QString Box::name() const
{
    return d->name;
}
QString Box::filePath() const
{
    return d->path;
}
bool Box::isOpen() const
{
    return d->open;
}
int Box::length() const
{
    return static_cast<int>(d->entries.size());
}
qint64 Box::keyCounter() const
{
    return d->keyCounter;
}
qint64 Box::deletedEntryCount() const
{
    return d->deletedCount;
}

QList<BoxValue> Box::values() const
{
    QList<BoxValue> list;
    list.reserve(static_cast<qsizetype>(d->entries.size()));
    for (const Entry& entry : d->entries) {
        list.append(entry.value);
    }
    return list;
}

// An out-of-range index yields a null value rather than failing.
BoxValue Box::valueAt(int index) const
{
    if (index < 0 || index >= length()) {
        return {};
    }
    return d->entries[static_cast<std::size_t>(index)].value;
}

BoxKey Box::keyAt(int index) const
{
    if (index < 0 || index >= length()) {
        return {};
    }
    return d->entries[static_cast<std::size_t>(index)].key;
}

QList<BoxKey> Box::keys() const
{
    QList<BoxKey> list;
    list.reserve(static_cast<qsizetype>(d->entries.size()));
    for (const Entry& entry : d->entries) {
        list.append(entry.key);
    }
    return list;
}

bool Box::containsKey(const BoxKey& key) const
{
    return d->isAt(d->find(key), key);
}

BoxValue Box::get(const BoxKey& key) const
{
    auto it = d->find(key);
    return d->isAt(it, key) ? it->value : BoxValue{};
}

// Refuses once the counter has reached the largest uint32 value, returning that value as the key.
// Otherwise the key is returned whether or not writeFrame succeeds; failure shows only through
// writeFailed.
std::uint32_t Box::add(const BoxValue& value)
{
    if (d->keyCounter >= static_cast<qint64>(std::numeric_limits<std::uint32_t>::max())) {
        Q_EMIT writeFailed(QStringLiteral("%1 的整数键已用尽，无法追加。").arg(QDir::toNativeSeparators(d->path)));
        return std::numeric_limits<std::uint32_t>::max();
    }
    // keyCounter + 1, e.g. -1 gives key 0 for a new box.
    const auto key = static_cast<std::uint32_t>(d->keyCounter + 1);
    writeFrame(key, &value);
    return key;
}

bool Box::putAt(int index, const BoxValue& value)
{
    if (index < 0 || index >= length()) {
        return false;
    }
    // Rewrites the entry under its existing key; no new key is taken.
    return writeFrame(d->entries[static_cast<std::size_t>(index)].key, &value);
}

bool Box::put(const BoxKey& key, const BoxValue& value)
{
    return writeFrame(key, &value);
}

bool Box::deleteAt(int index)
{
    if (index < 0 || index >= length()) {
        return false;
    }
    // A null value makes writeFrame append a deletion frame for this key.
    return writeFrame(d->entries[static_cast<std::size_t>(index)].key, nullptr);
}

bool Box::remove(const BoxKey& key)
{
    if (!containsKey(key)) {
        return true; // nothing to write
    }
    return writeFrame(key, nullptr);
}

// A null value means deletion; anything else means set. The index is changed before the append so
// it matches what replaying the file would produce.
bool Box::writeFrame(const BoxKey& key, const BoxValue* value)
{
    if (!d->open) {
        Q_EMIT writeFailed(QStringLiteral("%1 已关闭，无法写入。").arg(QDir::toNativeSeparators(d->path)));
        return false;
    }
    BoxWriter writer;
    // Encoding errors, such as a text key longer than 255 bytes, are reported before the index or
    // the file is touched.
    if (!appendBoxFrame(writer, key, value)) {
        Q_EMIT writeFailed(writer.error());
        return false;
    }
    const QByteArray& bytes = writer.bytes();

    // The change is visible at once; remember what it replaced so a failed write can be undone.
    auto it = d->find(key);
    // Snapshot of the entry and both counters so a failed append can restore the exact prior
    // state.
    std::optional<Entry> previous;
    if (d->isAt(it, key)) {
        previous = *it;
    }
    const qint64 oldCounter = d->keyCounter;
    const qint64 oldDeleted = d->deletedCount;
    if (value != nullptr) {
        // The entry remembers where its frame begins and how long it is; compact relies on both.
        d->setValue(key, *value, d->writeOffset, static_cast<std::uint32_t>(bytes.size()));
    } else {
        d->removeKey(key);
    }

    // Seek explicitly because compaction or a failed write may have left the file position
    // elsewhere.
    const qint64 written = d->file.seek(d->writeOffset) ? d->file.write(bytes) : -1;
    if (written != bytes.size()) {
        const QString reason = d->file.errorString();
        // Clears the error so it does not stick to later writes on the same QFile.
        d->file.unsetError();
        // Part of the frame may have reached the file: cut it so the next write starts at the old end.
        d->file.resize(d->writeOffset);
        d->file.seek(d->writeOffset);
        // Look the key up again: setValue or removeKey may have inserted or erased elements, which
        // invalidates the earlier iterator.
        auto at = d->find(key);
        // If the key existed before, put the old entry back, overwriting a replacement or
        // re-inserting after a removal; if it did not, drop the entry the failed write added.
        if (previous) {
            if (d->isAt(at, key)) {
                *at = std::move(*previous);
            } else {
                d->entries.insert(at, std::move(*previous));
            }
        } else if (d->isAt(at, key)) {
            d->entries.erase(at);
        }
        // The counters go back too, so a failed add does not consume a key and a failed replace
        // does not count as stale.
        d->keyCounter = oldCounter;
        d->deletedCount = oldDeleted;
        Q_EMIT writeFailed(fileError(QStringLiteral("写入"), d->path, reason));
        return false;
    }
    // The end moves forward only after the whole frame has been written.
    d->writeOffset += bytes.size();
    maybeCompact();
    return true;
}

bool Box::Impl::wantsCompaction() const
{
    // Example: 61 stale frames with 400 entries gives 61/400 = 0.1525 > 0.15, so it compacts; 60
    // stale frames never trigger it, whatever the count of entries.
    if (compacting || compactionFailed || !open || deletedCount <= kCompactionMinDeleted) {
        return false;
    }
    // An empty index with stale frames counts as an infinite share.
    return entries.empty() ||
           static_cast<double>(deletedCount) / static_cast<double>(entries.size()) > kCompactionRatio;
}

void Box::maybeCompact()
{
    if (!d->wantsCompaction()) {
        return;
    }
    // Compaction runs from the event loop right after the write that called for it, so the caller of
    // a write never waits for a whole-file copy. Later writes queue behind it as usual.
    d->compacting = true;
    // The flag is cleared and the test rerun inside the queued call, because a removeAll or later
    // writes may have changed the counts before it runs; compact then sets the flag again.
    QMetaObject::invokeMethod(
        this,
        [this] {
            d->compacting = false;
            if (d->wantsCompaction()) {
                compact();
            }
        },
        Qt::QueuedConnection);
}

// Copies live frames in file order into the compaction file, makes that file durable, then renames
// it over the box file and rewrites each entry's offset. On failure the box keeps its old file and
// offsets.
void Box::compact()
{
    d->compacting = true;
    // Setting compactionFailed stops any later attempt, so a persistent disk problem is not
    // retried after every write.
    const auto giveUp = [this](const QString& message) {
        qWarning().noquote() << message;
        d->compactionFailed = true;
        d->compacting = false;
    };

    // Sorting by offset lets the old file be read front to back through one sliding window.
    std::vector<Entry*> order;
    order.reserve(d->entries.size());
    for (Entry& entry : d->entries) {
        order.push_back(&entry);
    }
    std::sort(order.begin(), order.end(), [](const Entry* a, const Entry* b) { return a->offset < b->offset; });

    QFile out(d->compactionPath);
    if (!out.open(QIODevice::WriteOnly | QIODevice::Truncate)) {
        giveUp(fileError(QStringLiteral("压缩时创建"), d->compactionPath, out.errorString()));
        return;
    }
    // It becomes the box file.
    boxfile::makeOwnerOnly(out);
    // inBuffer holds the window [inStart, inStart + inLength) of the old file; outBuffer collects
    // output until it reaches the buffer size.
    QByteArray inBuffer(kCompactionBufferSize, Qt::Uninitialized);
    qint64 inStart = 0;
    qint64 inLength = 0;
    QByteArray outBuffer;
    outBuffer.reserve(kCompactionBufferSize * 2);
    std::vector<qint64> newOffsets;
    newOffsets.reserve(order.size());
    qint64 newOffset = 0;
    bool ok = true;
    QString failure;

    for (const Entry* entry : order) {
        qint64 position = entry->offset;
        qint64 left = entry->length;
        while (left > 0) {
            // Refill when the next byte lies outside the current window; the new window starts
            // exactly at that byte.
            if (position < inStart || position >= inStart + inLength) {
                inStart = position;
                inLength = d->file.seek(position) ? d->file.read(inBuffer.data(), kCompactionBufferSize) : -1;
                if (inLength <= 0) {
                    ok = false;
                    failure = QStringLiteral("Could not compact box: Unexpected EOF.");
                    break;
                }
            }
            // Copy as much of the frame as the window still holds. Example: a frame at 63990 of
            // length 30 with window 0..64000 takes 10 bytes, then refills at 64000 for the
            // remaining 20.
            const qint64 take = std::min(left, inStart + inLength - position);
            outBuffer.append(inBuffer.constData() + (position - inStart), take);
            position += take;
            left -= take;
            if (outBuffer.size() >= kCompactionBufferSize) {
                if (out.write(outBuffer) != outBuffer.size()) {
                    ok = false;
                    failure = fileError(QStringLiteral("压缩时写入"), d->compactionPath, out.errorString());
                    break;
                }
                outBuffer.resize(0);
            }
        }
        if (!ok) {
            break;
        }
        // newOffsets runs parallel to order; frames are packed back to back, so each new offset is
        // the sum of the lengths before it.
        newOffsets.push_back(newOffset);
        newOffset += entry->length;
    }
    if (ok && !outBuffer.isEmpty() && out.write(outBuffer) != outBuffer.size()) {
        ok = false;
        failure = fileError(QStringLiteral("压缩时写入"), d->compactionPath, out.errorString());
    }
    // The new file must be on the disk before it replaces the old one, so a crash leaves one whole file.
    if (ok && (!out.flush() || !boxfile::syncFile(out))) {
        ok = false;
        failure = fileError(QStringLiteral("压缩时保存"), d->compactionPath, out.errorString());
    }
    out.close();
    // Reading moved the box file's position, so it goes back to the write end before anything else
    // can append.
    d->file.seek(d->writeOffset);
    if (!ok) {
        // The compaction file stays behind; the next opening deletes it. The box file is untouched.
        giveUp(failure);
        return;
    }

    // The box file is closed before the rename and reopened afterwards under the same path.
    d->file.close();
    const Result<void> replaced = boxfile::replaceFile(d->compactionPath, d->path);
    if (replaced) {
        // Syncing the folder makes the rename itself durable.
        boxfile::syncDirectory(d->folder);
    }
    // Reopened whether or not the rename succeeded; if reopening fails the box is marked closed,
    // so later writes fail with the closed message.
    if (!d->file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        d->open = false;
        giveUp(fileError(QStringLiteral("压缩后重新打开"), d->path, d->file.errorString()));
        return;
    }
    // The rename failed: the old file is still in place and the old offsets still match it.
    if (!replaced) {
        d->file.seek(d->writeOffset);
        giveUp(fileError(QStringLiteral("压缩后替换"), d->path, replaced.error()));
        return;
    }
    // Offsets change only after the new file is in place; the pointers in order are still valid
    // because the entries vector was not touched.
    for (std::size_t i = 0; i < order.size(); ++i) {
        order[i]->offset = newOffsets[i];
    }
    // The new file holds only live frames, so its size is the new end.
    d->writeOffset = d->file.size();
    d->file.seek(d->writeOffset);
    d->deletedCount = 0;
    d->compacting = false;
}

// The file is emptied before the index so a failed resize leaves both unchanged and returns -1.
int Box::removeAll()
{
    if (!d->open) {
        return -1;
    }
    if (!d->file.resize(0)) {
        qWarning().noquote() << fileError(QStringLiteral("清空"), d->path, d->file.errorString());
        d->file.unsetError();
        return -1;
    }
    d->writeOffset = 0;
    d->file.seek(0);
    // Counted before the index is cleared.
    const int removed = length();
    d->entries.clear();
    d->deletedCount = 0;
    d->keyCounter = -1;
    return removed;
}

QCoro::Task<int> Box::clear()
{
    co_return removeAll();
}

// Completes at once because writeFrame has already written every change before returning.
QCoro::Task<> Box::flush()
{
    co_return;
}

// The box is moved into the closed list rather than destroyed, so pointers to it stay valid; the
// check that the registered box is this one keeps an unrelated box of the same name registered.
void Box::close()
{
    d->closeFiles();
    Registry& r = registry();
    if (auto it = r.open.find(d->name); it != r.open.end() && it->second.get() == this) {
        r.closed.push_back(std::move(it->second));
        r.open.erase(it);
    }
}

// ---- BoxStorage ----

void BoxStorage::init(const QString& homeDirectory)
{
    // Drops one trailing separator, but a lone "/" stays as it is so the root is not turned into
    // an empty path.
    QString folder = homeDirectory;
    const bool trailing = folder.endsWith(u'/')
#ifdef Q_OS_WIN
                          || folder.endsWith(u'\\')
#endif
        ;
    if (trailing && folder.size() > 1) {
        folder.chop(1);
    }
    homeFolder() = folder;
}

QString BoxStorage::homeDirectory()
{
    return homeFolder();
}

// Lower-cases the name, so lookups ignore case the same way openBox does.
Box* BoxStorage::box(const QString& name)
{
    Registry& r = registry();
    const auto it = r.open.find(name.toLower());
    return it == r.open.end() ? nullptr : it->second.get();
}

// Each box's destructor calls closeFiles again; by then the lock is closed, so that second call
// only closes the file and clears the open flag.
void BoxStorage::closeAll()
{
    Registry& r = registry();
    for (auto& [name, box] : r.open) {
        box->d->closeFiles();
    }
    r.open.clear();
    r.closed.clear();
}

BoxOpenResult BoxStorage::openBox(const QString& boxName)
{
    // "Notes" and "notes" name the same box and the same file.
    const QString name = boxName.toLower();
    if (Box* existing = box(name)) {
        return BoxOpenResult{existing, {}, existing->filePath(), -1};
    }
    BoxOpenResult result;
    const QString folder = homeFolder();
    const QString base = folder + u'/' + name;
    result.filePath = base + kBoxFileExtension;
    if (folder.isEmpty() || name.isEmpty()) {
        result.error = QStringLiteral("存储目录或存储名为空，无法打开。");
        return result;
    }
    // The folder is created only when it does not exist yet as a folder.
    if (!QFileInfo(folder).isDir() && !boxfile::makePrivateFolder(folder).ok()) {
        result.filePath = folder;
        result.error = QStringLiteral("无法创建存储目录。");
        return result;
    }

    auto box = std::make_unique<Box>(Box::Private{});
    Box::Impl& d = *box->d;
    d.name = name;
    d.folder = folder;
    d.path = base + kBoxFileExtension;
    d.compactionPath = base + kCompactionFileExtension;
    d.lockPath = base + kLockFileExtension;

    // The lock comes first: the compaction file of a box that another process holds open is that
    // process's work in progress and must not be deleted or renamed from here.
    for (int attempt = 0; attempt < kLockAttempts; ++attempt) {
        d.lock.setFileName(d.lockPath);
        // Emptied only once it is ours: truncating a file another process has locked fails on Windows.
        if (!d.lock.open(QIODevice::ReadWrite)) {
            result.filePath = d.lockPath;
            result.error = fileError(QStringLiteral("打开锁文件"), d.lockPath, d.lock.errorString());
            return result;
        }
        const Result<boxfile::LockState> locked = boxfile::lockExclusive(d.lock);
        if (!locked) {
            d.lock.close();
            result.filePath = d.lockPath;
            result.error = fileError(QStringLiteral("锁定"), d.lockPath, locked.error());
            return result;
        }
        // Busy means another process holds the lock; busy tells the caller that retrying later may
        // work.
        if (*locked == boxfile::LockState::Busy) {
            d.lock.close();
            result.busy = true;
            result.error = QStringLiteral("数据文件 %1 正被另一个进程使用（锁文件 %2），无法打开。")
                               .arg(QDir::toNativeSeparators(d.path), QDir::toNativeSeparators(d.lockPath));
            return result;
        }
        // The holder before us may have deleted the file while we opened it; lock the current one.
        if (boxfile::isSameFile(d.lock, d.lockPath)) {
            d.lock.resize(0);
            boxfile::makeOwnerOnly(d.lock);
            break;
        }
        boxfile::unlock(d.lock);
        d.lock.close();
        if (attempt + 1 == kLockAttempts) {
            result.error =
                QStringLiteral("数据文件 %1 的锁文件一直在变化，无法打开。").arg(QDir::toNativeSeparators(d.path));
            return result;
        }
    }
    // Closes the box file and releases the lock; the unique_ptr to the box is destroyed when
    // openBox returns.
    auto failOpen = [&](const QString& error, qint64 offset = -1) {
        d.closeFiles();
        result.error = error;
        result.offset = offset;
        return result;
    };

    const bool hasBox = QFileInfo::exists(d.path);
    const bool hasCompaction = QFileInfo::exists(d.compactionPath);
    // When both files exist, the box file is kept and the leftover compaction file is discarded.
    // When only the compaction file exists, it is complete and synced, so it becomes the box file.
    if (hasBox && hasCompaction) {
        QFile::remove(d.compactionPath);
    } else if (!hasBox && hasCompaction) {
        qDebug("Restoring compacted file.");
        if (const Result<void> restored = boxfile::replaceFile(d.compactionPath, d.path); !restored) {
            return failOpen(fileError(QStringLiteral("恢复压缩文件到"), d.path, restored.error()));
        }
        boxfile::syncDirectory(folder);
    }
    d.file.setFileName(d.path);
    if (!d.file.open(QIODevice::ReadWrite | QIODevice::Unbuffered)) {
        return failOpen(fileError(QStringLiteral("打开"), d.path, d.file.errorString()));
    }
    // Also a file of an older version, created readable by everyone.
    if (!boxfile::makeOwnerOnly(d.file)) {
        return failOpen(fileError(QStringLiteral("设置权限"), d.path, QString::fromLocal8Bit(std::strerror(errno))));
    }

    // One read of the whole file; frames are decoded straight from this buffer.
    const qint64 size = d.file.size();
    QByteArray bytes(size, Qt::Uninitialized);
    qint64 got = 0;
    while (got < size) {
        const qint64 n = d.file.read(bytes.data() + got, size - got);
        // A read of zero or fewer bytes before the expected size counts as a failed read.
        if (n <= 0) {
            return failOpen(fileError(QStringLiteral("读取"), d.path, d.file.errorString()));
        }
        got += n;
    }

    std::size_t offset = 0;
    for (;;) {
        // Frames are decoded in place from the buffer; a Corrupt frame aborts the open with its
        // offset, while a Torn one ends replay and the file is cut there.
        DecodedFrame frame = decodeBoxFrame(bytes.constData(), static_cast<std::size_t>(size), offset);
        if (frame.status == FrameStatus::End) {
            break;
        }
        if (frame.status == FrameStatus::Corrupt) {
            return failOpen(frame.error, static_cast<qint64>(offset));
        }
        if (frame.status == FrameStatus::Torn) {
            qWarning("Recovering corrupted box.");
            qDebug().noquote() << QStringLiteral("%1: %2 at offset %3, file cut there")
                                      .arg(QDir::toNativeSeparators(d.path), frame.error)
                                      .arg(offset);
            if (!d.file.resize(static_cast<qint64>(offset))) {
                return failOpen(fileError(QStringLiteral("截断"), d.path, d.file.errorString()),
                                static_cast<qint64>(offset));
            }
            break;
        }
        // Replay uses the same index operations as writeFrame, so deletedCount and keyCounter come
        // out as they were when the frames were written.
        if (frame.deletion) {
            d.removeKey(frame.key);
        } else {
            d.setValue(frame.key, std::move(frame.value), static_cast<qint64>(offset), frame.length);
        }
        offset += frame.length;
    }
    // After a cut, offset is the new file end, so the next write lands right after the last good
    // frame.
    d.writeOffset = static_cast<qint64>(offset);
    d.file.seek(d.writeOffset);
    d.open = true;

    Box* opened = box.get();
    // Only a fully replayed box is registered; any earlier return leaves the registry unchanged.
    registry().open[name] = std::move(box);
    result.box = opened;
    result.error.clear();
    return result;
}

} // namespace velmora
