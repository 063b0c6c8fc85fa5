#pragma once

#include <QString>
#include <QtGlobal>
#include <optional>

#include "core/apk_parser_result.h"

namespace velmora {

// The result of one tool command. The command never judges success: callers read exitCode.
// When the program could not be started, exitCode is -1 and res names the program.
struct ExecuteResult
{
    QString res;
    qint64 exitCode = 0;
    std::optional<ApkParserResult> data; // set only by CommandUtil::aapt

    // The exit code, " \n  ", then res.
    QString toString() const { return QString::number(exitCode) + QStringLiteral(" \n  ") + res; }
};

} // namespace velmora
