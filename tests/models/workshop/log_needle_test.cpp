/*
 * Tests for ExecLog, which stores appended entries as UTF-8 bytes joined by line breaks, and for
 * LogNeedle, which searches such bytes. A LogNeedle is built from the search text and answers
 * findFirst and findLast over a byte range [from, to). Each returns the byte offset of the first
 * or last match that starts inside that range, or -1 if there is none. A needle with no upper-case
 * letter matches case-insensitively, both in ASCII and beyond it, while one with any upper-case
 * letter matches exactly. The tests compare it with plain searches at block borders, on every byte
 * value, and on text whose folding goes past ASCII.
 */
#include <QByteArray>

#include <gtest/gtest.h>

#include "models/workshop/exec_log.h"
#include "models/workshop/log_needle.h"

namespace velmora::test {
namespace {

using namespace Qt::StringLiterals;

TEST(ExecLog, KeepsEntriesAsUtf8JoinedByLineBreaks)
{
    ExecLog log;
    EXPECT_TRUE(log.isEmpty());
    // The two-argument append joins its parts into one entry with no separator, as log[0] shows.
    log.append(u"2024-01-02 03:04:05        "_s, u"构建 ok"_s);
    log.append(QString());
    log.append(u"a\nb"_s);
    ASSERT_EQ(log.size(), 3);
    EXPECT_EQ(log[0], u"2024-01-02 03:04:05        构建 ok"_s);
    EXPECT_EQ(log[1], QString());
    EXPECT_EQ(log[2], u"a\nb"_s);
    // Indexes outside 0..size()-1, above or below, read as an empty string rather than failing.
    EXPECT_EQ(log.at(3), QString());
    EXPECT_EQ(log.at(-1), QString());
    // bytes() puts one line break between entries and none after the last, so the empty second
    // entry shows up as two breaks in a row.
    EXPECT_EQ(log.bytes(), QByteArrayView(u"2024-01-02 03:04:05        构建 ok\n\na\nb"_s.toUtf8()));
    EXPECT_EQ(log.toStringList(), (QStringList{log[0], QString(), u"a\nb"_s}));

    // clear() empties the bytes and moves generation() to a new value, and appending afterwards
    // starts the bytes from scratch.
    const quint64 before = log.generation();
    log.clear();
    EXPECT_TRUE(log.isEmpty());
    EXPECT_TRUE(log.bytes().isEmpty());
    EXPECT_NE(log.generation(), before);
    log.append(u"again"_s);
    EXPECT_EQ(log.bytes(), "again");
}

TEST(LogNeedle, FindsTheFirstAndLastMatchStartingInARange)
{
    // UTF-8 byte offsets here are "Error" at 0, "error" at 10, "ERROR" at 20, "École" at 26,
    // "école" at 33 and the final "Error" at 53. This holds because É and é take two bytes each
    // and each of the four CJK characters takes three.
    const QByteArray hay = u"Error one\nerror two ERROR\nÉcole école\n构建失败 Error"_s.toUtf8();
    const qsizetype all = hay.size();
    const auto at = [&](const char* text, qsizetype from = 0) { return hay.indexOf(text, from); };
    struct Case
    {
        const char* name;
        QString needle;
        qsizetype from;
        qsizetype to;
        qsizetype first;
        qsizetype last;
    };
    // Each row gives a range and the expected first and last match starts. The range's end is
    // exclusive: with to at 20 the ERROR at 20 is left out, while with to at 21 it is taken in
    // even though its bytes run on to 24.
    const Case table[] = {
        {"lower case folds ASCII", u"error"_s, 0, all, 0, at("Error", 40)},
        {"upper case keeps case", u"ERROR"_s, 0, all, at("ERROR"), at("ERROR")},
        {"mixed case keeps case", u"Error"_s, 1, all, at("Error", 1), at("Error", 40)},
        {"the range limits where a match starts", u"error"_s, 1, at("ERROR"), at("error"), at("error")},
        {"a match may run past the range's end", u"error"_s, 0, at("ERROR") + 1, 0, at("ERROR")},
        {"a cased letter beyond ASCII folds too", u"école"_s, 0, all, at("École"), at("école")},
        {"upper case beyond ASCII keeps case", u"École"_s, 0, all, at("École"), at("École")},
        {"text without case", u"构建"_s, 0, all, at("构建"), at("构建")},
        {"absent", u"warning"_s, 0, all, -1, -1},
        {"empty range", u"error"_s, 5, 5, -1, -1},
        {"empty needle", QString(), 0, all, -1, -1},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        const LogNeedle needle(c.needle);
        EXPECT_EQ(needle.findFirst(hay, c.from, c.to), c.first);
        EXPECT_EQ(needle.findLast(hay, c.from, c.to), c.last);
    }
}

TEST(LogNeedle, FindsMatchesAcrossTheBordersOfTheBlocksItWorksIn)
{
    // Folding and backward searches work in blocks of a few hundred KiB; a match may sit on any border.
    QByteArray hay(1 << 20, 'x');
    // These are six planted matches. The one at 65534 spans the 65536 border, 524286 and 786430
    // span 524288 and 786432, the one at 65529 ends exactly where the next begins, and the last
    // ends at the very end of the buffer.
    const qsizetype positions[] = {65529, 65534, 131062, 524286, 786430, (1 << 20) - 5};
    for (const qsizetype pos : positions) {
        hay.replace(pos, 5, "BuIlD");
    }
    // Both needles must find all six copies: the lower-case one by folding, since each copy mixes
    // cases, and the mixed-case one because it equals the copies exactly.
    for (const QString& text : {u"build"_s, u"BuIlD"_s}) {
        SCOPED_TRACE(text.toStdString());
        const LogNeedle needle(text);
        // Going forward, each search starts one byte past the last hit. Going backward, each uses
        // the last hit as the exclusive end, so the same six offsets come out in reverse, followed
        // by -1.
        qsizetype from = 0;
        for (const qsizetype pos : positions) {
            EXPECT_EQ(needle.findFirst(hay, from, hay.size()), pos);
            from = pos + 1;
        }
        EXPECT_EQ(needle.findFirst(hay, from, hay.size()), -1);
        qsizetype to = hay.size();
        for (auto it = std::rbegin(positions); it != std::rend(positions); ++it) {
            EXPECT_EQ(needle.findLast(hay, 0, to), *it);
            to = *it;
        }
        EXPECT_EQ(needle.findLast(hay, 0, to), -1);
    }
}

TEST(LogNeedle, FindsWhatAPlainSearchFindsFromEveryStart)
{
    // A haystack of few letters, so that first and last bytes of a needle match in many places
    // where the whole needle does not; needles of every length up to past one block of sixteen.
    QByteArray hay;
    // A fixed seed and a linear congruential step make the haystack the same on every run. Bits 16
    // and up pick one of five characters: 'a' twice, 'b' twice and a line break once.
    quint32 state = 12345;
    for (int i = 0; i < 700; ++i) {
        state = state * 1103515245U + 12345U;
        hay += "abab\n"[(state >> 16) % 5];
    }
    for (qsizetype length = 1; length <= 20; ++length) {
        // Cutting each needle from the haystack guarantees it at least one occurrence, at 300 + 7
        // × length.
        const QByteArray text = hay.mid(300 + length * 7, length);
        SCOPED_TRACE(text.toStdString());
        // The text holds only lower-case letters and line breaks, so the needle folds. Since the
        // haystack has no upper case either, folding must give exactly what QByteArray::indexOf
        // gives.
        const LogNeedle needle(QString::fromLatin1(text));
        for (qsizetype from = 0; from < hay.size(); from += 3) {
            ASSERT_EQ(needle.findFirst(hay, from, hay.size()), hay.indexOf(text, from)) << "from " << from;
        }
    }
}

TEST(LogNeedle, FoldingTouchesOnlyAsciiLetters)
{
    QByteArray everyByte;
    // This holds every byte value but zero, in order, so the byte at index i is i + 1.
    for (int value = 1; value < 256; ++value) {
        everyByte += static_cast<char>(value);
    }
    // Neighbours of the letters, and bytes of multi-byte characters, must never be taken for them.
    struct Case
    {
        const char* name;
        QByteArray haystack;
        QString needle;
        qsizetype first;
    };
    // '@' and '[' sit just below 'A' and above 'Z', and '`' and '{' just below 'a' and above 'z'.
    // Setting bit 0x20 on the first two gives the second two, so a fold that did only that would
    // report 0 instead of 16 in the first two rows. In the last row, '@' sits at index 63 followed
    // by 'A'..'Z' and then '[', so the needle matches there once its letters fold. The run
    // '`'..'{' at 95 starts with the wrong byte and does not match.
    const Case table[] = {
        {"'@' is not '`'", QByteArray(16, '@') + '`', u"`"_s, 16},
        {"'[' is not '{'", QByteArray(16, '[') + '{', u"{"_s, 16},
        {"a lead byte is not a letter", QByteArray(8, 'x') + "\xC3\x83\x88" + QByteArray(8, 'y'), u"ト"_s, -1},
        {"upper-case letters fold in every byte lane", "ABCDEFGHIJKLMNOPQRSTUVWXYZ", u"hijklmnopq"_s, 7},
        {"the tail after the last whole word folds too", "........xyZ", u"xyz"_s, 8},
        {"every byte value, in the blocks folded together", everyByte + everyByte, u"@abcdefghijklmnopqrstuvwxyz["_s,
         63},
    };
    for (const Case& c : table) {
        SCOPED_TRACE(c.name);
        EXPECT_EQ(LogNeedle(c.needle).findFirst(c.haystack, 0, c.haystack.size()), c.first);
    }
}

TEST(LogNeedle, TextWithLettersBeyondAsciiIsFoundInEveryDecodedBlock)
{
    // Over a megabyte of lines, so the decoded blocks of a few hundred KiB have many borders.
    QByteArray hay;
    QList<qsizetype> expected;
    for (int i = 0; i < 60000; ++i) {
        if (i % 4999 == 7) {
            // A match begins ten bytes into its line, because "numéro : " is nine characters and é
            // takes two bytes. Odd lines use the upper-case form, which the lower-case needles
            // must still find. Since 7 + 4999k stays below 60000 up to k = 12, there are thirteen
            // matches.
            expected.append(hay.size() + 10);
            hay += (i % 2 ? u"numéro : ÉCLAIR %1\n"_s : u"numéro : éclair %1\n"_s).arg(i).toUtf8();
        } else {
            hay += u"numéro : %1\n"_s.arg(i).toUtf8();
        }
    }
    // "éclair" is looked for in the lines holding "clair"; "éc" has no ASCII part to go by, so every
    // block is decoded.
    for (const QString& text : {u"éclair"_s, u"éc"_s}) {
        SCOPED_TRACE(text.toStdString());
        const LogNeedle needle(text);
        QList<qsizetype> forward;
        // The cap of 100 ends the loop even if a search were to keep returning hits.
        for (qsizetype at = needle.findFirst(hay, 0, hay.size()); at >= 0 && forward.size() < 100;
             at = needle.findFirst(hay, at + 1, hay.size())) {
            forward.append(at);
        }
        EXPECT_EQ(forward, expected);
        QList<qsizetype> backward;
        // Each hit is passed back as the next exclusive end and prepended, so this list also comes
        // out in ascending order and can be compared with expected.
        for (qsizetype at = needle.findLast(hay, 0, hay.size()); at >= 0 && backward.size() < 100;
             at = needle.findLast(hay, 0, at)) {
            backward.prepend(at);
        }
        EXPECT_EQ(backward, expected);
    }
}

TEST(LogNeedle, TextWithLettersBeyondAsciiFindsWhatADecodedSearchFinds)
{
    // Lines are looked at only where the text's ASCII part occurs; every match a plain decoded
    // search finds must still be found, including letters beyond ASCII that fold to ASCII ones.
    const QString lines[] = {
        u"Déjà vu, déjà VU"_s,
        u"DÉJÀ VU"_s,
        u"déjàvu"_s,
        u"pas de déjà ici"_s,
        u"Über ok, über OK"_s,
        u"ÜBER O\u212A"_s,
        u"über ſtraße"_s,
        u"ÜBER STRASSE"_s,
        QString(),
        u"plain vu"_s,
        u"über"_s,
    };
    // The lines are joined with line breaks, so the empty one gives two breaks in a row. The
    // U+212A and ſ lines hold letters beyond ASCII that QString's case-insensitive search may
    // equate with k and s, and whatever it finds there LogNeedle must find too.
    const QByteArray hay = QStringList(std::begin(lines), std::end(lines)).join(u'\n').toUtf8();
    const QString text = QString::fromUtf8(hay);
    for (const QString& needleText : {u"déjà vu"_s, u"über ok"_s, u"über st"_s, u"über"_s, u"à v"_s}) {
        SCOPED_TRACE(needleText.toStdString());
        QList<qsizetype> expected;
        for (qsizetype column = text.indexOf(needleText, 0, Qt::CaseInsensitive); column >= 0;
             column = text.indexOf(needleText, column + 1, Qt::CaseInsensitive)) {
            // QString::indexOf gives a position in UTF-16 units, and the UTF-8 size of the text
            // before it turns that position into the byte offset LogNeedle returns.
            expected.append(QStringView(text).first(column).toUtf8().size());
        }
        // Every needle must occur at least once, or the comparison below would pass on two empty
        // lists.
        ASSERT_FALSE(expected.isEmpty());
        const LogNeedle needle(needleText);
        QList<qsizetype> forward;
        for (qsizetype at = needle.findFirst(hay, 0, hay.size()); at >= 0 && forward.size() < 50;
             at = needle.findFirst(hay, at + 1, hay.size())) {
            forward.append(at);
        }
        EXPECT_EQ(forward, expected);
        // Ranges that start and end inside lines and inside matches.
        for (const qsizetype match : expected) {
            // A one-byte range that starts on a match still finds it, and a range that ends one
            // byte into a match finds it backward. A search that starts one byte later never
            // returns that match again.
            EXPECT_EQ(needle.findFirst(hay, match, match + 1), match);
            EXPECT_EQ(needle.findLast(hay, match - 1, match + 1), match);
            EXPECT_NE(needle.findFirst(hay, match + 1, hay.size()), match);
        }
    }
}

} // namespace
} // namespace velmora::test
