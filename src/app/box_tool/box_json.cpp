/*
 * Converts box store values and keys to and from a JSON form for the box tool, and back.
 * valueToJson and keyToJson write each value kind in one of two ways: null, booleans and text stay
 * plain, and every other kind becomes a one-member tagged object such as {"int": …}, {"list": […]}
 * or {"refs": …}. valueFromJson and keyFromJson read that form back through Parser, which checks
 * every part and keeps only the first error, with a dotted and indexed path to where it sits.
 * Records are handled generically as RawRecord field lists: registerRawAdapters gives each type id
 * in the record range its own RawRecordOf<Id> type and adapter, so records decode and encode
 * without their real classes. Error messages quote a shortened JSON snippet of the rejected part.
 */
#include "app/box_tool/box_json.h"

#include <QByteArray>
#include <QRegularExpression>
#include <cmath>
#include <limits>
#include <utility>

#include "store/box/box_codec.h"
#include "store/records/record_adapters.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::boxtool {

namespace {

// The record types are taken as the contiguous id range from envConfigEntity to stageRecordEntity;
// every integer sequence below covers exactly this range.
constexpr int kFirstRecordTypeId = RecordTypeId::envConfigEntity;
constexpr int kLastRecordTypeId = RecordTypeId::stageRecordEntity;
// A double holds every whole number up to this exactly; larger ones would be stored rounded.
constexpr std::int64_t kMaxExactWhole = std::int64_t{1} << 53;

// One C++ type per type id, because the registry finds a record's adapter by its C++ type.
template <int Id> class RawRecordOf final : public RawRecord
{
public:
    // The type id reaches the base class, so a generic record still reports which record type it
    // is.
    RawRecordOf() : RawRecord(Id) {}
};

template <int Id> class RawRecordAdapter final : public TypeAdapter
{
public:
    int typeId() const override { return Id; }
    // Distinct for each Id, so the registry maps a RawRecordOf<Id> back to the adapter for that
    // same Id when writing.
    std::type_index recordType() const override { return typeid(RawRecordOf<Id>); }

    // Reads a count byte, then that many pairs of field-number byte and value. At the first reader
    // failure it returns null, and the error stays on the reader.
    BoxRecordPtr read(BoxReader& reader) const override
    {
        auto record = std::make_shared<RawRecordOf<Id>>();
        const int count = reader.readByte();
        for (int i = 0; i < count && !reader.failed(); ++i) {
            const int number = reader.readByte();
            BoxValue value = reader.read();
            record->fields.emplace_back(number, std::move(value));
        }
        if (reader.failed()) {
            return nullptr;
        }
        return record;
    }

    void write(BoxWriter& writer, const BoxRecord& record) const override
    {
        const auto& raw = static_cast<const RawRecord&>(record);
        // The count is written as a single byte, so more than 255 fields fail the writer instead
        // of wrapping around.
        if (raw.fields.size() > 255) {
            writer.fail(u"%1 记录有 %2 个字段，最多 255 个。"_s.arg(recordTypeName(Id)).arg(raw.fields.size()));
            return;
        }
        writer.writeByte(static_cast<std::uint8_t>(raw.fields.size()));
        for (const auto& [number, value] : raw.fields) {
            // Parser keeps field numbers within 0–255, so the byte cast keeps them unchanged.
            writer.writeByte(static_cast<std::uint8_t>(number));
            writer.write(value);
        }
    }
};

// Fold over the offsets: only the offset whose id equals typeId creates a record. With first id F,
// typeId F+2 matches offset 2 and makes RawRecordOf<F+2>; an id outside the range matches none,
// and the result stays null.
template <int... Ids> BoxRecordPtr makeRaw(int typeId, std::integer_sequence<int, Ids...>)
{
    BoxRecordPtr made;
    ((typeId == Ids + kFirstRecordTypeId ? (made = std::make_shared<RawRecordOf<Ids + kFirstRecordTypeId>>(), 0) : 0),
     ...);
    return made;
}

// An empty raw record of a known type id.
BoxRecordPtr makeRawRecord(int typeId)
{
    // Sequence length last − first + 1, one offset per type id in the range.
    return makeRaw(typeId, std::make_integer_sequence<int, kLastRecordTypeId - kFirstRecordTypeId + 1>());
}

// Registers one RawRecordAdapter for each id in the range, in order.
template <int... Ids> void registerRaw(std::integer_sequence<int, Ids...>)
{
    (BoxRegistry::registerAdapter(std::make_shared<RawRecordAdapter<Ids + kFirstRecordTypeId>>()), ...);
}

QString fromStd(const std::string& text)
{
    // The explicit length keeps every byte of the text, embedded NULs included.
    return QString::fromUtf8(text.data(), static_cast<qsizetype>(text.size()));
}

std::string toStd(const QString& text)
{
    const QByteArray utf8 = text.toUtf8();
    return {utf8.constData(), static_cast<std::size_t>(utf8.size())};
}

// NaN and the infinities become the texts "NaN", "Infinity" and "-Infinity", the same words
// Parser::real reads back.
Json realToJson(double value)
{
    // JSON has no words for these; NaN payloads do not survive, which the dump's re-encoding check
    // notices.
    if (std::isnan(value)) {
        return "NaN";
    }
    if (std::isinf(value)) {
        return value > 0 ? "Infinity" : "-Infinity";
    }
    // Finite values stay JSON numbers.
    return value;
}

// Combines lambdas into one visitor for std::visit over BoxValue's alternatives.
template <class... Ts> struct Overloaded : Ts...
{
    using Ts::operator()...;
};
template <class... Ts> Overloaded(Ts...) -> Overloaded<Ts...>;

// Parses JSON forms of values, keeping the first error.
class Parser final
{
public:
    // Holds a reference to the caller's error text, so the first failure reaches the caller
    // directly.
    explicit Parser(QString& error) : m_error(error) {}

    bool fail(const QString& path, const Json& json, const QString& why)
    {
        // Only an empty error is filled, so later failures while the parse unwinds never overwrite
        // the first.
        if (m_error.isEmpty()) {
            // Deeply nested paths keep their start (the line) and their end, where the fault is.
            constexpr int kMaxPath = 100;
            // Paths over 100 characters keep their first 20 and last 80 characters with an
            // ellipsis between: a 150-character path shows 0–19, "…", then 70–149.
            const QString shown = path.size() > kMaxPath ? path.left(20) + u"…"_s + path.right(kMaxPath - 20) : path;
            m_error = u"%1：%2（值：%3）"_s.arg(shown, why, jsonSnippet(json));
        }
        return false;
    }

    // Integers within ±2^53, the range a double holds exactly.
    std::optional<std::int64_t> whole(const Json& json, const QString& path)
    {
        // Rejects floats such as 1.0 as well as values that are not numbers.
        if (!json.is_number_integer()) {
            fail(path, json, u"须为整数"_s);
            return std::nullopt;
        }
        // Unsigned values are checked before the signed read, because one above the int64 maximum
        // would not convert faithfully. 2^53 itself is accepted; 2^53 + 1 is rejected.
        if (json.is_number_unsigned() && json.get<std::uint64_t>() > static_cast<std::uint64_t>(kMaxExactWhole)) {
            fail(path, json, u"整数超过 2^53，存储无法精确保存"_s);
            return std::nullopt;
        }
        const auto number = json.get<std::int64_t>();
        if (number > kMaxExactWhole || number < -kMaxExactWhole) {
            fail(path, json, u"整数超过 2^53，存储无法精确保存"_s);
            return std::nullopt;
        }
        return number;
    }

    // Also takes integers, converted to double, and the three words that realToJson writes, so
    // dumped NaN and infinities read back.
    std::optional<double> real(const Json& json, const QString& path)
    {
        if (json.is_number()) {
            return json.get<double>();
        }
        if (json.is_string()) {
            const auto& word = json.get_ref<const std::string&>();
            if (word == "NaN") {
                return std::numeric_limits<double>::quiet_NaN();
            }
            if (word == "Infinity") {
                return std::numeric_limits<double>::infinity();
            }
            if (word == "-Infinity") {
                return -std::numeric_limits<double>::infinity();
            }
        }
        fail(path, json, u"须为数字，或 \"NaN\"、\"Infinity\"、\"-Infinity\""_s);
        return std::nullopt;
    }

    const Json* array(const Json& json, const QString& path)
    {
        if (!json.is_array()) {
            fail(path, json, u"须为数组"_s);
            return nullptr;
        }
        return &json;
    }

    // Text keys may hold up to 255 UTF-8 bytes: 100 Chinese characters take 300 and are rejected.
    // Numeric keys must be unsigned and fit in 32 bits, so negatives and floats fail.
    std::optional<BoxKey> key(const Json& json, const QString& path)
    {
        if (json.is_string()) {
            const QString text = fromStd(json.get<std::string>());
            if (text.toUtf8().size() > 255) {
                fail(path, json, u"文本键最多 255 字节（UTF-8）"_s);
                return std::nullopt;
            }
            return BoxKey{text};
        }
        if (json.is_number_unsigned() && json.get<std::uint64_t>() <= std::numeric_limits<std::uint32_t>::max()) {
            return BoxKey{static_cast<std::uint32_t>(json.get<std::uint64_t>())};
        }
        fail(path, json, u"键须为 0 到 4294967295 的整数或文本"_s);
        return std::nullopt;
    }

    std::optional<BoxValue> value(const Json& json, const QString& path, int depth = 0)
    {
        // depth grows by one through each list, table and record; at kMaxValueDepth the value is
        // refused before it is inspected.
        if (depth >= kMaxValueDepth) {
            fail(path, json, u"嵌套超过 %1 层"_s.arg(kMaxValueDepth));
            return std::nullopt;
        }
        if (json.is_null()) {
            return BoxValue{};
        }
        if (json.is_boolean()) {
            return BoxValue{json.get<bool>()};
        }
        if (json.is_string()) {
            return BoxValue{fromStd(json.get<std::string>())};
        }
        // Plain JSON numbers are refused, so an int and a real never get mixed up on the way back.
        if (!json.is_object()) {
            fail(path, json, u"须为 null、布尔值、文本或带类型的对象（数字要写成 {\"int\": …} 或 {\"real\": …}）"_s);
            return std::nullopt;
        }
        // Any object with a "record" member is read as a record; record() then rejects members
        // other than its three.
        if (json.contains("record")) {
            return record(json, path, depth);
        }
        if (json.size() != 1) {
            fail(path, json, u"带类型的对象须恰有一个成员"_s);
            return std::nullopt;
        }
        const std::string& kind = json.begin().key();
        const Json& data = json.begin().value();
        // Extends the path with the kind, so path "x" with kind "int" reports errors at "x.int".
        const QString at = path + u'.' + fromStd(kind);
        if (kind == "int") {
            const auto number = whole(data, at);
            return number ? std::optional<BoxValue>(*number) : std::nullopt;
        }
        if (kind == "real") {
            const auto number = real(data, at);
            return number ? std::optional<BoxValue>(*number) : std::nullopt;
        }
        if (kind == "bytes") {
            if (!data.is_string()) {
                fail(at, data, u"须为 Base64 文本"_s);
                return std::nullopt;
            }
            // With AbortOnBase64DecodingErrors, any character outside the Base64 alphabet makes
            // decoding fail instead of being skipped.
            const auto decoded = QByteArray::fromBase64Encoding(QByteArray::fromStdString(data.get<std::string>()),
                                                                QByteArray::AbortOnBase64DecodingErrors);
            if (!decoded) {
                fail(at, data, u"不是有效的 Base64"_s);
                return std::nullopt;
            }
            return BoxValue{*decoded};
        }
        // ints, reals, bools and texts take plain JSON elements; "list" takes full tagged values.
        if (kind == "ints" || kind == "reals" || kind == "bools" || kind == "texts" || kind == "list") {
            if (!array(data, at)) {
                return std::nullopt;
            }
            return list(kind, data, at, depth);
        }
        if (kind == "table") {
            return table(data, at, depth);
        }
        if (kind == "refs") {
            return references(data, at);
        }
        if (kind == "dateTime") {
            return dateTime(data, at);
        }
        if (kind == "bigInt") {
            // An optional minus and then 1 to 254 digits, with no plus sign or spaces. The regex
            // is built once for all calls.
            static const QRegularExpression kDecimal(u"^-?[0-9]{1,254}$"_s);
            if (!data.is_string() || !kDecimal.match(fromStd(data.get<std::string>())).hasMatch()) {
                fail(at, data, u"须为十进制整数的文本"_s);
                return std::nullopt;
            }
            return BoxValue{BoxBigInteger{fromStd(data.get<std::string>())}};
        }
        fail(path, json, u"未知的值类型“%1”"_s.arg(fromStd(kind)));
        return std::nullopt;
    }

private:
    // The five kinds share one loop that fills only the container for `kind`; the first bad
    // element rejects the whole list.
    std::optional<BoxValue> list(const std::string& kind, const Json& data, const QString& at, int depth)
    {
        QList<std::int64_t> ints;
        QList<double> reals;
        QList<bool> bools;
        QStringList texts;
        std::vector<BoxValue> values;
        for (std::size_t i = 0; i < data.size(); ++i) {
            const Json& element = data[i];
            // The element path has the form "x.ints[3]".
            const QString elementPath = u"%1[%2]"_s.arg(at).arg(i);
            if (kind == "ints") {
                const auto number = whole(element, elementPath);
                if (!number) {
                    return std::nullopt;
                }
                ints.append(*number);
            } else if (kind == "reals") {
                const auto number = real(element, elementPath);
                if (!number) {
                    return std::nullopt;
                }
                reals.append(*number);
            } else if (kind == "bools") {
                if (!element.is_boolean()) {
                    fail(elementPath, element, u"须为 true 或 false"_s);
                    return std::nullopt;
                }
                bools.append(element.get<bool>());
            } else if (kind == "texts") {
                if (!element.is_string()) {
                    fail(elementPath, element, u"须为文本"_s);
                    return std::nullopt;
                }
                texts.append(fromStd(element.get<std::string>()));
            } else {
                // Elements of "list" are parsed as values one level deeper, so nested lists count
                // toward the depth limit.
                auto value = this->value(element, elementPath, depth + 1);
                if (!value) {
                    return std::nullopt;
                }
                values.push_back(std::move(*value));
            }
        }
        if (kind == "ints") {
            return BoxValue{ints};
        }
        if (kind == "reals") {
            return BoxValue{reals};
        }
        if (kind == "bools") {
            return BoxValue{bools};
        }
        if (kind == "texts") {
            return BoxValue{texts};
        }
        return BoxValue{std::move(values)};
    }

    // A JSON array of [key, value] pairs. Keys may be any value, kept in the given order.
    std::optional<BoxValue> table(const Json& data, const QString& at, int depth)
    {
        if (!array(data, at)) {
            return std::nullopt;
        }
        BoxValue::Table table;
        for (std::size_t i = 0; i < data.size(); ++i) {
            const QString pairPath = u"%1[%2]"_s.arg(at).arg(i);
            const Json& pair = data[i];
            if (!pair.is_array() || pair.size() != 2) {
                fail(pairPath, pair, u"须为 [键, 值] 两项数组"_s);
                return std::nullopt;
            }
            auto key = value(pair[0], pairPath + u"[0]"_s, depth + 1);
            // The element is parsed only when the key parsed, so a bad key reports its own error
            // first.
            auto element = key ? value(pair[1], pairPath + u"[1]"_s, depth + 1) : std::nullopt;
            if (!element) {
                return std::nullopt;
            }
            table.emplace_back(std::move(*key), std::move(*element));
        }
        return BoxValue{std::move(table)};
    }

    // {"ms": whole number} (type 16) or {"ms": whole number, "utc": flag} (type 18).
    std::optional<BoxValue> dateTime(const Json& data, const QString& at)
    {
        // The presence of "utc" decides the form, and the exact member count (1 or 2) rejects any
        // extra member.
        const bool withZone = data.is_object() && data.contains("utc");
        if (!data.is_object() || !data.contains("ms") || data.size() != (withZone ? 2u : 1u)) {
            fail(at, data, u"须为 {\"ms\": 毫秒} 或 {\"ms\": 毫秒, \"utc\": 布尔值}"_s);
            return std::nullopt;
        }
        const auto milliseconds = whole(data["ms"], at + u".ms"_s);
        if (!milliseconds) {
            return std::nullopt;
        }
        if (withZone && !data["utc"].is_boolean()) {
            fail(at + u".utc"_s, data["utc"], u"须为 true 或 false"_s);
            return std::nullopt;
        }
        // The utc flag is kept only when "utc" was given; otherwise it stays empty.
        return BoxValue{
            BoxDateTime{*milliseconds, withZone ? std::optional<bool>(data["utc"].get<bool>()) : std::nullopt}};
    }

    // Exactly the members "box" and "keys".
    std::optional<BoxValue> references(const Json& data, const QString& at)
    {
        if (!data.is_object() || !data.contains("box") || !data.contains("keys") || data.size() != 2) {
            fail(at, data, u"须为 {\"box\": 名称, \"keys\": [键…]}"_s);
            return std::nullopt;
        }
        const Json& name = data["box"];
        if (!name.is_string()) {
            fail(at + u".box"_s, name, u"须为文本"_s);
            return std::nullopt;
        }
        BoxReferences refs;
        refs.boxName = fromStd(name.get<std::string>());
        // The name is stored one byte per character.
        for (const QChar c : std::as_const(refs.boxName)) {
            // Any character above U+00FF is refused, because the name is stored one byte per
            // character.
            if (c.unicode() > 0xff) {
                fail(at + u".box"_s, name, u"名称只能用 Latin-1 字符"_s);
                return std::nullopt;
            }
        }
        // After the Latin-1 check, one character is one byte, so this limit is 255 stored bytes.
        if (refs.boxName.size() > 255) {
            fail(at + u".box"_s, name, u"名称最多 255 个字符"_s);
            return std::nullopt;
        }
        const Json& keys = data["keys"];
        if (!array(keys, at + u".keys"_s)) {
            return std::nullopt;
        }
        for (std::size_t i = 0; i < keys.size(); ++i) {
            // Each key is checked with the same rules as keyFromJson.
            auto k = key(keys[i], u"%1.keys[%2]"_s.arg(at).arg(i));
            if (!k) {
                return std::nullopt;
            }
            refs.keys.push_back(std::move(*k));
        }
        return BoxValue{std::move(refs)};
    }

    std::optional<BoxValue> record(const Json& json, const QString& path, int depth)
    {
        for (auto it = json.begin(); it != json.end(); ++it) {
            // Only "record", "typeId" and "fields" are allowed; the first other member is named in
            // the error.
            if (it.key() != "record" && it.key() != "typeId" && it.key() != "fields") {
                fail(path, json, u"记录对象只有 record、typeId、fields 三个成员，多了“%1”"_s.arg(fromStd(it.key())));
                return std::nullopt;
            }
        }
        if (!json.contains("typeId") || !json["typeId"].is_number_integer()) {
            // value("typeId", Json()) gives null when the member is missing, so the snippet shows
            // null.
            fail(path + u".typeId"_s, json.value("typeId", Json()), u"须为记录类型号（整数）"_s);
            return std::nullopt;
        }
        const auto typeId = json["typeId"].get<std::int64_t>();
        const QString name = typeId >= kFirstRecordTypeId && typeId <= kLastRecordTypeId
                                 ? recordTypeName(static_cast<int>(typeId))
                                 : QString();
        // Ids outside the range, and ids without a registered name, get an empty name and are
        // refused.
        if (name.isEmpty()) {
            fail(path + u".typeId"_s, json["typeId"], u"没有这个记录类型（1 到 8）"_s);
            return std::nullopt;
        }
        const Json& given = json["record"];
        // The name and the type id must agree, so neither can be changed alone.
        if (!given.is_string() || fromStd(given.get<std::string>()) != name) {
            fail(path + u".record"_s, given, u"类型号 %1 的记录名是“%2”"_s.arg(typeId).arg(name));
            return std::nullopt;
        }
        // A missing "fields" member becomes null, which array() refuses, so fields must be given
        // even as [].
        const Json& fields = json.contains("fields") ? json["fields"] : Json();
        if (!array(fields, path + u".fields"_s)) {
            return std::nullopt;
        }
        // typeId lies in the range here, so makeRawRecord returns a record of type
        // RawRecordOf<typeId>.
        BoxRecordPtr made = makeRawRecord(static_cast<int>(typeId));
        auto* raw = static_cast<RawRecord*>(made.get());
        for (std::size_t i = 0; i < fields.size(); ++i) {
            const QString fieldPath = u"%1.fields[%2]"_s.arg(path).arg(i);
            const Json& pair = fields[i];
            // The field number must be an unsigned JSON integer of at most 255 before its value is
            // parsed.
            if (!pair.is_array() || pair.size() != 2 || !pair[0].is_number_unsigned() ||
                pair[0].get<std::uint64_t>() > 255) {
                fail(fieldPath, pair, u"须为 [字段号 0–255, 值]"_s);
                return std::nullopt;
            }
            auto element = value(pair[1], fieldPath + u"[1]"_s, depth + 1);
            if (!element) {
                return std::nullopt;
            }
            raw->fields.emplace_back(static_cast<int>(pair[0].get<std::uint64_t>()), std::move(*element));
        }
        return BoxValue{made};
    }

    QString& m_error;
};

} // namespace

void registerRawAdapters()
{
    // Registers one raw adapter for each type id from the first record type to the last.
    registerRaw(std::make_integer_sequence<int, kLastRecordTypeId - kFirstRecordTypeId + 1>());
}

void registerStoreAdapters()
{
    // Registers the adapters from record_adapters.h, for the real record classes.
    registerAdapters();
}

QString recordTypeName(int typeId)
{
    // Empty text for an id with no entry; Parser::record treats that as an unknown type.
    const RecordTypeInfo* info = recordTypeInfo(typeId);
    return info != nullptr ? info->name : QString();
}

Json keyToJson(const BoxKey& key)
{
    // Numeric keys become JSON numbers and text keys become JSON strings, the two forms
    // keyFromJson accepts.
    if (const auto* number = std::get_if<std::uint32_t>(&key)) {
        return *number;
    }
    return toStd(std::get<QString>(key));
}

Json valueToJson(const BoxValue& value)
{
    // One branch per alternative of BoxValue; each writes the form that Parser::value reads back.
    return std::visit(Overloaded{
                          [](const BoxValue::Null&) { return Json(); },
                          [](std::int64_t number) {
                              // Ints are tagged, so reading back keeps them apart from reals.
                              return Json{{"int", number}};
                          },
                          [](double number) {
                              return Json{{"real", realToJson(number)}};
                          },
                          [](bool flag) { return Json(flag); },
                          [](const QString& text) { return Json(toStd(text)); },
                          [](const QByteArray& bytes) {
                              // Standard Base64, as fromBase64Encoding expects in the parser.
                              return Json{{"bytes", bytes.toBase64().toStdString()}};
                          },
                          [](const QList<std::int64_t>& list) {
                              Json array = Json::array();
                              for (std::int64_t n : list) {
                                  array.push_back(n);
                              }
                              return Json{{"ints", array}};
                          },
                          [](const QList<double>& list) {
                              Json array = Json::array();
                              for (double n : list) {
                                  array.push_back(realToJson(n));
                              }
                              return Json{{"reals", array}};
                          },
                          [](const QList<bool>& list) {
                              Json array = Json::array();
                              for (bool b : list) {
                                  array.push_back(b);
                              }
                              return Json{{"bools", array}};
                          },
                          [](const QStringList& list) {
                              Json array = Json::array();
                              for (const QString& text : list) {
                                  array.push_back(toStd(text));
                              }
                              return Json{{"texts", array}};
                          },
                          [](const std::vector<BoxValue>& list) {
                              Json array = Json::array();
                              for (const BoxValue& element : list) {
                                  array.push_back(valueToJson(element));
                              }
                              return Json{{"list", array}};
                          },
                          [](const BoxValue::Table& table) {
                              Json array = Json::array();
                              for (const auto& [key, element] : table) {
                                  // Each entry becomes a two-element array, the form Parser::table
                                  // requires.
                                  array.push_back(Json::array({valueToJson(key), valueToJson(element)}));
                              }
                              return Json{{"table", array}};
                          },
                          [](const BoxReferences& refs) {
                              Json keys = Json::array();
                              for (const BoxKey& key : refs.keys) {
                                  keys.push_back(keyToJson(key));
                              }
                              return Json{{"refs", Json{{"box", toStd(refs.boxName)}, {"keys", keys}}}};
                          },
                          [](const BoxDateTime& time) {
                              Json data{{"ms", time.millisecondsSinceEpoch}};
                              // "utc" is written only when set, so a time without one reads back
                              // as a one-member object.
                              if (time.utc) {
                                  data["utc"] = *time.utc;
                              }
                              return Json{{"dateTime", data}};
                          },
                          [](const BoxBigInteger& number) {
                              return Json{{"bigInt", toStd(number.decimal)}};
                          },
                          [](const BoxRecordPtr& record) {
                              // Records that are not raw records are written as null.
                              const auto* raw = dynamic_cast<const RawRecord*>(record.get());
                              if (raw == nullptr) {
                                  return Json(); // only raw records are ever read by the tool
                              }
                              Json fields = Json::array();
                              for (const auto& [number, element] : raw->fields) {
                                  // Each field becomes [number, value], the form Parser::record
                                  // reads.
                                  fields.push_back(Json::array({number, valueToJson(element)}));
                              }
                              Json object;
                              object["record"] = toStd(recordTypeName(raw->typeId()));
                              object["typeId"] = raw->typeId();
                              object["fields"] = fields;
                              return object;
                          },
                      },
                      value.data);
}

std::optional<BoxValue> valueFromJson(const Json& json, const QString& path, QString& error)
{
    Parser parser(error);
    // A new parser per call; it writes only into an empty error, so a caller must pass empty text
    // to see this call's failure.
    return parser.value(json, path);
}

std::optional<BoxKey> keyFromJson(const Json& json, const QString& path, QString& error)
{
    Parser parser(error);
    return parser.key(json, path);
}

QString jsonSnippet(const Json& json)
{
    // The replace handler turns invalid UTF-8 into replacement characters instead of throwing, and
    // the output is a single line.
    QString text = fromStd(json.dump(-1, ' ', false, Json::error_handler_t::replace));
    constexpr int kMaxLength = 80;
    // Cuts the text to 80 characters and adds "…".
    if (text.size() > kMaxLength) {
        text = text.left(kMaxLength) + u"…"_s;
    }
    return text;
}

} // namespace velmora::boxtool
