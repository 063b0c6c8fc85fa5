#pragma once

#include <typeindex>

#include "store/box/box_codec.h"

namespace velmora {

// The stored layout of each record type: a field-count byte, then for each field its number and its
// value. The type ids are part of the stored data and never change.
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

class EnvConfigEntityAdapter final : public TypeAdapter
{
public:
    static const int kFieldCount;
    int typeId() const override;
    std::type_index recordType() const override;
    BoxRecordPtr read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
};

class ProjectRecordEntityAdapter final : public TypeAdapter
{
public:
    static const int kFieldCount;
    int typeId() const override;
    std::type_index recordType() const override;
    BoxRecordPtr read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
};

class EnvGroupEntityAdapter final : public TypeAdapter
{
public:
    static const int kFieldCount;
    int typeId() const override;
    std::type_index recordType() const override;
    BoxRecordPtr read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
};

class EnvCheckResultEntityAdapter final : public TypeAdapter
{
public:
    static const int kFieldCount;
    int typeId() const override;
    std::type_index recordType() const override;
    BoxRecordPtr read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
};

class PackageSettingAdapter final : public TypeAdapter
{
public:
    static const int kFieldCount;
    int typeId() const override;
    std::type_index recordType() const override;
    BoxRecordPtr read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
};

class UploadPlatformAdapter final : public TypeAdapter
{
public:
    static const int kFieldCount;
    int typeId() const override;
    std::type_index recordType() const override;
    BoxRecordPtr read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
};

class JobHistoryEntityAdapter final : public TypeAdapter
{
public:
    static const int kFieldCount;
    int typeId() const override;
    std::type_index recordType() const override;
    BoxRecordPtr read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
};

class StageRecordEntityAdapter final : public TypeAdapter
{
public:
    static const int kFieldCount;
    int typeId() const override;
    std::type_index recordType() const override;
    BoxRecordPtr read(BoxReader& reader) const override;
    void write(BoxWriter& writer, const BoxRecord& record) const override;
};

// Registers the eight adapters, in the order start-up uses (ids 1, 5, 6, 2, 3, 4, 7, 8). Registering
// again replaces the earlier adapters.
void registerAdapters();

} // namespace velmora
