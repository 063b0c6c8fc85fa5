#pragma once

#include <QList>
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
