#pragma once

#include <QList>
#include <QString>
#include <typeindex>

#include "store/box/box_codec.h"

namespace velmora {

// The stored layout of each record type: a field-count byte, then for each field its number and its
// value; one table per type in record_adapters.cpp describes it. The type ids are part of the stored
// data and never change.
namespace RecordTypeId {
inline constexpr int envConfigEntity = 1;
inline constexpr int projectRecordEntity = 2;
inline constexpr int envGroupEntity = 3;
inline constexpr int envCheckResultEntity = 4;
inline constexpr int packageSetting = 5;
inline constexpr int uploadPlatform = 6;
inline constexpr int jobHistoryEntity = 7;
inline constexpr int stageRecordEntity = 8;
} // namespace RecordTypeId

// What the field table of a record type says, for tools that show records: the type's name and,
// in write order, each field's number and member name. Reading and writing go by the same tables.
struct RecordFieldInfo
{
    int number = 0;
    QString name;
};
struct RecordTypeInfo
{
    int typeId = 0;
    QString name;
    QList<RecordFieldInfo> fields;
};

// The eight record types, by type id.
const QList<RecordTypeInfo>& recordTypes();
// Null for an id no record type uses.
const RecordTypeInfo* recordTypeInfo(int typeId);

// Registers the adapters of the eight record types, in the order start-up uses (ids 1, 5, 6, 2, 3, 4,
// 7, 8). Registering again replaces the earlier adapters.
void registerAdapters();

} // namespace velmora
