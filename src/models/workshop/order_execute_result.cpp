/*
 * Builds stage action results through two factories, reads the build-info alternative out of the
 * data variant, and renders a result as one line of log text. That line is msg, a blank, then a
 * text form of data chosen by which variant alternative it holds.
 */
#include "models/workshop/order_execute_result.h"

namespace velmora {

OrderExecuteResult OrderExecuteResult::success(OrderData data, std::optional<QString> executeLog)
{
    OrderExecuteResult result;
    result.succeed = true;
    result.data = std::move(data);
    result.executeLog = std::move(executeLog);
    return result;
}

OrderExecuteResult OrderExecuteResult::failure(std::optional<QString> msg, std::optional<QString> executeLog)
{
    OrderExecuteResult result;
    result.succeed = false;
    result.msg = std::move(msg);
    result.executeLog = std::move(executeLog);
    return result;
}

std::optional<MyAppInfo> OrderExecuteResult::appInfo() const
{
    // get_if gives null unless data holds a MyAppInfo, so text, list and empty data all give
    // nullopt.
    if (const auto* info = std::get_if<MyAppInfo>(&data)) {
        return *info;
    }
    return std::nullopt;
}

QString listText(const QStringList& list)
{
    return u'[' + list.join(QStringLiteral(", ")) + u']';
}

QString OrderExecuteResult::toString() const
{
    QString dataText;
    if (const auto* text = std::get_if<QString>(&data)) {
        dataText = *text;
    } else if (const auto* list = std::get_if<QStringList>(&data)) {
        dataText = listText(*list);
    } else if (const auto* info = std::get_if<MyAppInfo>(&data)) {
        dataText = info->toJsonString();
    }
    return msg.value_or(QString()) + u' ' + dataText;
}

} // namespace velmora
