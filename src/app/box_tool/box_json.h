#pragma once

#include <QString>
#include <optional>

#include <nlohmann/json.hpp>

#include "store/box/box_value.h"

namespace velmora::boxtool {

using Json = nlohmann::ordered_json;

// Records as they are stored: the type id and every (field number, value) pair in write order,
// unknown and repeated field numbers included. The record adapters of the stores drop those, so
// the tool reads and writes records through these instead to keep a dump exact.
class RawRecord : public BoxRecord
{
public:
    int typeId() const { return m_typeId; }
    std::vector<std::pair<int, BoxValue>> fields;

protected:
    explicit RawRecord(int typeId) : m_typeId(typeId) {}

private:
    int m_typeId;
};

// Replaces the registered adapters with ones that read and write RawRecord for the eight record
// type ids. Process-wide: the tool switches between these and the stores' own adapters.
void registerRawAdapters();
// The stores' adapters, as the application registers them.
void registerStoreAdapters();

// "ProjectRecordEntity" for 2, and so on; empty for an id no record type uses.
QString recordTypeName(int typeId);

// The JSON form of a value. Texts, booleans and "no value" are plain JSON; every other kind is an
// object with one member that names the kind ("int", "real", "bytes", "ints", "reals", "bools",
// "texts", "list", "table", "refs") or a record object {"record", "typeId", "fields"}.
Json valueToJson(const BoxValue& value);
Json keyToJson(const BoxKey& key);

// The value a JSON form stands for. On failure gives nothing and sets error to one line naming the
// path of the offending part (path is where json sits, e.g. "value.fields[2][1]") and its text.
std::optional<BoxValue> valueFromJson(const Json& json, const QString& path, QString& error);
std::optional<BoxKey> keyFromJson(const Json& json, const QString& path, QString& error);

// The JSON text of a part, shortened for messages.
QString jsonSnippet(const Json& json);

} // namespace velmora::boxtool
