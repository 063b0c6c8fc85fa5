#pragma once

#include <QList>
#include <QString>
#include <memory>
#include <utility>

#include "store/box/box.h"

namespace velmora {

// The one way the stores look into their boxes: the records of one type a box holds, and the first
// one that matches, with its position. Positions count every entry, so they are the box's own.
template <typename R> struct FoundRecord
{
    int position = -1; // -1: none matched
    std::shared_ptr<R> record;
};

template <typename R, typename Match> FoundRecord<R> findRecord(const Box& box, Match&& matches)
{
    const QList<BoxValue> values = box.values();
    for (int i = 0; i < values.size(); ++i) {
        if (const auto* stored = values.at(i).get<BoxRecordPtr>()) {
            auto record = std::dynamic_pointer_cast<R>(*stored);
            if (record && matches(*record)) {
                return {i, std::move(record)};
            }
        }
    }
    return {};
}

// The first record whose text member equals key, for the stores keyed by a name.
template <typename R> FoundRecord<R> findRecordBy(const Box& box, QString R::*member, const QString& key)
{
    return findRecord<R>(box, [member, &key](const R& record) { return record.*member == key; });
}

// A store's open box, or null. Looked up by name on each use rather than kept, so a store never holds
// a box that was closed (tests close and reopen boxes between cases).
template <typename Store> Box* storeBox()
{
    return BoxStorage::box(Store::kBoxName);
}

template <typename R> QList<std::shared_ptr<R>> recordsOf(const Box& box)
{
    QList<std::shared_ptr<R>> records;
    const QList<BoxValue> values = box.values();
    records.reserve(values.size());
    for (const BoxValue& value : values) {
        if (const auto* stored = value.get<BoxRecordPtr>()) {
            if (auto record = std::dynamic_pointer_cast<R>(*stored)) {
                records.append(std::move(record));
            }
        }
    }
    return records;
}

} // namespace velmora
