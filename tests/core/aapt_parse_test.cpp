/*
 * Tests CommandUtil's parsing of aapt2 output and its ordering of build-tools folder names. One
 * test reads single version parts, another sorts folder names with versionLess, and the last two
 * check which key/value pairs _parseAapt2Output extracts and which inputs make it report an error.
 * Each table row runs under SCOPED_TRACE so a failure names its case.
 */
#include <algorithm>

#include <gtest/gtest.h>

#include "core/command_util.h"

namespace velmora {
namespace {

using namespace Qt::Literals::StringLiterals;

TEST(AaptVersionOrder, ParsesTheLeadingNumberOfAPart)
{
    // Only leading digits count: "4b2" gives 4 and "07" gives 7, while "rc1", "" and "-3" start
    // with no digit and give 0.
    const std::vector<std::pair<QString, qint64>> rows{
        {u"33"_s, 33}, {u"0-rc1"_s, 0}, {u"rc1"_s, 0}, {u""_s, 0}, {u"07"_s, 7}, {u"4b2"_s, 4}, {u"-3"_s, 0},
    };
    for (const auto& [part, expected] : rows) {
        SCOPED_TRACE(part.toStdString());
        EXPECT_EQ(CommandUtil::_parseVersionPart(part), expected);
    }
}

TEST(AaptVersionOrder, SortsBuildToolsNumericallyWithFewerPartsFirst)
{
    struct Row
    {
        const char* name;
        QStringList folders;
        QStringList acceptableNewest;
    };
    // Folders that compare equal, such as 33.0.0 and 33.0.0-rc1, may end up in either order, so
    // each row lists every name accepted as the newest.
    const std::vector<Row> rows{
        {"numeric, not alphabetical", {u"10.0.0"_s, u"9.0.0"_s}, {u"10.0.0"_s}},
        {"rc ties with its release", {u"33.0.0-rc1"_s, u"30.0.3"_s, u"33.0.0"_s}, {u"33.0.0"_s, u"33.0.0-rc1"_s}},
        {"more parts after equal ones", {u"34.0"_s, u"34.0.1"_s, u"33.9.9"_s}, {u"34.0.1"_s}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        QStringList sorted = row.folders;
        // versionLess serves as the ordering, so the last element is the newest version.
        std::stable_sort(sorted.begin(), sorted.end(), &CommandUtil::versionLess);
        EXPECT_TRUE(row.acceptableNewest.contains(sorted.last())) << sorted.join(u' ').toStdString();
    }
    EXPECT_TRUE(CommandUtil::versionLess(u"30.0.3"_s, u"33.0.0-rc1"_s));
    // Neither direction is less, so an rc suffix ties with its release instead of sorting before
    // it.
    EXPECT_FALSE(CommandUtil::versionLess(u"33.0.0-rc1"_s, u"33.0.0"_s));
    EXPECT_FALSE(CommandUtil::versionLess(u"33.0.0"_s, u"33.0.0-rc1"_s));
}

TEST(AaptOutputParse, ReadsPackageValuesAndTheLabel)
{
    struct Row
    {
        const char* name;
        QString output;
        // Only these keys are checked; the parse may return more.
        std::map<QString, QString> expected; // the keys checked
    };
    // Covers LF and CRLF endings, a quoted value containing a blank, the label falling back to the
    // application line, an empty appName when no label exists, and localised label lines being
    // skipped.
    const std::vector<Row> rows{
        {"plain values",
         u"package: name='com.example.app' versionCode='12' versionName='1.2.0' platformBuildVersionName='13'\n"
         "sdkVersion:'21'\napplication-label:'Example App'\napplication: label='Example App' icon='x.png'\n"_s,
         {{u"name"_s, u"com.example.app"_s},
          {u"versionCode"_s, u"12"_s},
          {u"versionName"_s, u"1.2.0"_s},
          {u"appName"_s, u"Example App"_s}}},
        {"a version name with a blank",
         u"package: name='com.x' versionCode='3' versionName='1.0 beta' compileSdkVersion='33'\r\n"
         "application-label:'App'\r\n"_s,
         {{u"name"_s, u"com.x"_s}, {u"versionName"_s, u"1.0 beta"_s}, {u"compileSdkVersion"_s, u"33"_s}}},
        {"no application-label line: label of the application line",
         u"package: name='com.x' versionCode='3' versionName='1.0'\napplication: label='From App Line' icon=''\n"_s,
         {{u"appName"_s, u"From App Line"_s}}},
        {"no label anywhere: empty name",
         u"package: name='com.x' versionCode='3' versionName='1.0'\nlaunchable-activity: name='com.x.Main'\n"_s,
         {{u"appName"_s, QString()}, {u"name"_s, u"com.x"_s}}},
        {"localised label lines do not count as the label line",
         u"package: name='com.x' versionCode='1' versionName='1'\napplication-label-zh:'中文'\n"
         "application-label:'Default'\n"_s,
         {{u"appName"_s, u"Default"_s}}},
    };
    for (const Row& row : rows) {
        SCOPED_TRACE(row.name);
        const CommandUtil::Aapt2Output parsed = CommandUtil::_parseAapt2Output(row.output);
        ASSERT_TRUE(parsed.error.isEmpty()) << parsed.error.toStdString();
        for (const auto& [key, value] : row.expected) {
            SCOPED_TRACE(key.toStdString());
            // Asserting presence first stops the row before a missing key is read.
            ASSERT_EQ(parsed.values.count(key), 1u);
            EXPECT_EQ(parsed.values.at(key), value);
        }
    }
}

TEST(AaptOutputParse, FailsWithoutAPackageLineOrWithAPieceThatIsNoPair)
{
    // Fails on a missing package line, on empty output, and on a bare word ("stray") inside the
    // package line that is no name='value' pair.
    const QStringList outputs{
        u"application-label:'App'\n"_s,
        u""_s,
        u"package: name='com.x' stray versionCode='1'\napplication-label:'App'\n"_s,
    };
    for (const QString& output : outputs) {
        SCOPED_TRACE(output.toStdString());
        EXPECT_FALSE(CommandUtil::_parseAapt2Output(output).error.isEmpty());
    }
}

} // namespace
} // namespace velmora
