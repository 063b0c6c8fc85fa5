#pragma once

#include <QList>
#include <QString>
#include <QStringList>
#include <memory>
#include <optional>
#include <variant>

#include "models/app_info/my_app_info.h"
#include "store/records/stage_record_entity.h"

namespace velmora {

// What a stage action produced: a short text, a list of texts (the assemble tasks of an activation)
// or a build-info record (the end of a packaging or fast-upload job).
using OrderData = std::variant<std::monostate, QString, QStringList, MyAppInfo>;

// The result of a stage action, and the closing result of a stage run. Failures are results with
// succeed false, never exceptions.
struct OrderExecuteResult
{
    std::optional<QString> msg;
    bool succeed = false;
    OrderData data;
    std::optional<QString> executeLog;
    // Only in the runner's closing result: one record per stage outcome, in stage order.
    std::optional<QList<StageRecordEntityPtr>> stageRecordList;
    // Only in the runner's closing result: the run was cancelled (StageRunner::cancel).
    bool cancelled = false;

    static OrderExecuteResult success(OrderData data, std::optional<QString> executeLog = std::nullopt);
    static OrderExecuteResult failure(std::optional<QString> msg, std::optional<QString> executeLog = std::nullopt);

    bool hasText() const { return std::holds_alternative<QString>(data); }
    bool hasList() const { return std::holds_alternative<QStringList>(data); }
    bool hasAppInfo() const { return std::holds_alternative<MyAppInfo>(data); }
    std::optional<MyAppInfo> appInfo() const;

    // msg (empty when absent) + " " + the text form of data (empty when absent). A list is written as
    // "[a, b]", a build-info record as its JSON text.
    QString toString() const;
};

// The text form of a list of texts: "[" + items joined by ", " + "]".
QString listText(const QStringList& list);

} // namespace velmora
