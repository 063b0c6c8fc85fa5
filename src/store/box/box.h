#pragma once

#include <optional>

#include <QList>
#include <QObject>
#include <QString>

#include <QCoro/QCoroTask>

#include "store/box/box_value.h"

namespace velmora {

// The result of opening a box: the box, or an error text naming the file and the cause.
struct BoxOpenResult
{
    class Box* box = nullptr;
    QString error;
    bool ok() const { return box != nullptr; }
};

// One open box: an append-only file of frames replayed into an in-memory entry index.
// Lives on the main thread until the process ends (or close()). Every change is visible in memory at
// once; the file write is started and not waited for. A failed write undoes the change in memory and
// emits writeFailed().
class Box final : public QObject
{
    Q_OBJECT
    Q_DISABLE_COPY_MOVE(Box)

public:
    ~Box() override;

    QString name() const;
    QString filePath() const;

    int length() const;
    // Values in position (key) order; records are the very objects the box holds.
    QList<BoxValue> values() const;
    BoxValue valueAt(int index) const;
    BoxKey keyAt(int index) const;

    // Appends with a new key (key counter + 1); returns that key.
    std::uint32_t add(const BoxValue& value);
    void putAt(int index, const BoxValue& value);
    void put(const BoxKey& key, const BoxValue& value);
    void deleteAt(int index);
    void remove(const BoxKey& key);

    // Removes every entry after the pending writes; the file is emptied first. Gives the number
    // removed, or -1 when the file could not be emptied.
    QCoro::Task<int> clear();
    // Completes when every write started so far has finished.
    QCoro::Task<> flush();
    // Closes the files and releases the lock (nothing in the application calls this).
    void close();

Q_SIGNALS:
    void writeFailed(const QString& error);

private:
    friend class BoxStorage;
    explicit Box(QObject* parent = nullptr);
    struct Impl;
    std::unique_ptr<Impl> d;
};

// The box storage: the home folder and the open boxes of this process.
class BoxStorage final
{
public:
    // Sets the folder every box file lives in (one trailing separator removed).
    static void init(const QString& homeDirectory);
    static QString homeDirectory();
    // Opens (or creates) the box; a box already open is returned as it is.
    static BoxOpenResult openBox(const QString& name);
    // The open box of that name, or null.
    static Box* box(const QString& name);
    // Closes every open box (tests; the application never does).
    static void closeAll();
};

} // namespace velmora
