#pragma once

#include <QList>
#include <QObject>
#include <QString>
#include <cstdint>
#include <memory>

#include <QCoro/QCoroTask>

#include "store/box/box_value.h"

namespace velmora {

class Box;

// The result of opening a box: the box, or why not. For a frame that cannot be decoded, error is
// the storage's message word for word and offset is where that frame starts.
struct BoxOpenResult
{
    Box* box = nullptr;
    QString error;
    QString filePath; // the file the error concerns
    qint64 offset = -1;
    // Another process holds the box (its lock is taken); opening it later may work.
    bool busy = false;
    bool ok() const { return box != nullptr; }
    // One line for a dialog or log: the file, the cause and, when known, the frame offset.
    QString describe() const;
};

// File names of a box: the name lower-cased plus these extensions, in the storage home folder.
inline const QString kBoxFileExtension = QStringLiteral(".vbox");
inline const QString kCompactionFileExtension = QStringLiteral(".vboxc");
inline const QString kLockFileExtension = QStringLiteral(".lock");

// One open box: an append-only file of frames replayed into an in-memory entry index ordered by
// key (whole numbers first, then texts). Lives on the main thread; owned by BoxStorage.
//
// Writes are synchronous appends on the calling (main) thread, one write call per change, so they
// reach the file strictly in the order they were made and a crash never leaves half of a change
// behind a later one. Every change is visible in memory at once. A failed write is undone in
// memory (each key gets back its previous value), the file is put back to its old end, the write
// gives false and writeFailed() is emitted with the reason.
class Box final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Box)

    struct Private
    {
        explicit Private() = default;
    };

public:
    explicit Box(Private);
    ~Box() override;

    QString name() const;
    QString filePath() const;
    bool isOpen() const;

    int length() const;
    bool isEmpty() const { return length() == 0; }
    // Values in position (key) order; records are the very objects the box holds.
    QList<BoxValue> values() const;
    BoxValue valueAt(int index) const;
    BoxKey keyAt(int index) const;
    QList<BoxKey> keys() const;
    bool containsKey(const BoxKey& key) const;
    // The value of the key, or a null value when the key is absent.
    BoxValue get(const BoxKey& key) const;

    // Appends with a new key (key counter + 1) and returns that key. When the write fails the entry
    // is gone again and writeFailed() has been emitted.
    std::uint32_t add(const BoxValue& value);
    // Replaces the value at a position (the key stays). False when the position does not exist or
    // the write failed.
    bool putAt(int index, const BoxValue& value);
    bool put(const BoxKey& key, const BoxValue& value);
    // Removes the entry at a position; later entries move up. False when the position does not
    // exist or the write failed.
    bool deleteAt(int index);
    // Removes the key; true (and nothing written) when it is absent.
    bool remove(const BoxKey& key);

    // Removes every entry: the file is emptied first, then the index; the next appended entry gets
    // key 0. Gives the number removed, or -1 when the file could not be emptied (nothing changes).
    QCoro::Task<int> clear();
    int removeAll();
    // Completes when every write started so far has finished (at once: writes are synchronous).
    QCoro::Task<> flush();
    // Closes the files and releases and deletes the lock file (nothing in the application calls
    // this). Later writes fail.
    void close();

    // The largest whole-number key seen (-1 for a new or cleared box).
    qint64 keyCounter() const;
    // Frames in the file that no longer hold a current value.
    qint64 deletedEntryCount() const;

Q_SIGNALS:
    void writeFailed(const QString& error);

private:
    friend class BoxStorage;
    struct Impl;
    std::unique_ptr<Impl> d;

    bool writeFrame(const BoxKey& key, const BoxValue* value);
    void maybeCompact();
    void compact();
};

// The box storage: the home folder and the open boxes of this process. Main thread only.
class BoxStorage final
{
public:
    // Sets the folder every box file lives in (one trailing separator removed). The folder is made,
    // with its parents, when a box is opened.
    static void init(const QString& homeDirectory);
    static QString homeDirectory();
    // Opens (or creates) the box; a box already open is returned as it is. Refused, with a message
    // naming the file, while another process holds the box.
    static BoxOpenResult openBox(const QString& name);
    // The open box of that name, or null.
    static Box* box(const QString& name);
    // Closes and destroys every open box (tests; the application never does). Pointers to boxes are
    // invalid afterwards.
    static void closeAll();
};

} // namespace velmora
