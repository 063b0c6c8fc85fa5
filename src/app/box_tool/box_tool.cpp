/*
 * The velmora-box command-line tool: run reads the arguments and hands off to dump, check or load,
 * and each of these walks a box file frame by frame with decodeBoxFrame. dump prints one JSON line
 * per frame under the raw-record adapters, and falls back to a Base64 "raw" line whenever the
 * decoded frame would not re-encode to the identical bytes. check uses the stores' adapters and
 * stops at the first frame that is not Ok. load turns JSON lines into frames in a BoxWriter,
 * decodes every frame again under the stores' adapters, and only then writes the file through
 * QSaveFile. Adapter registration is process-wide, so each command registers the set it needs
 * before it decodes anything.
 */
#include "app/box_tool/box_tool.h"

#include <QByteArray>
#include <QDir>
#include <QFile>
#include <QFileInfo>
#include <QSaveFile>
#include <QtEndian>
#include <algorithm>
#include <exception>
#include <vector>

#include "app/box_tool/box_json.h"
#include "store/box/box.h"
#include "store/box/box_file_ops.h"
#include "store/box/box_frame.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora::boxtool {

namespace {

// Writes the text as UTF-8 plus a newline directly to the C stream.
void print(std::FILE* stream, const QString& line)
{
    const QByteArray utf8 = line.toUtf8() + '\n';
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), stream);
}

// Every argument and file-opening problem goes through here, so each one gets the same prefix and
// hint and exits with kExitUsage.
int usageError(std::FILE* err, const QString& message)
{
    print(err, u"velmora-box：%1（用 --help 查看用法）"_s.arg(message));
    return kExitUsage;
}

// Reads a whole file without changing it: no lock, no repair.
bool readFile(const QString& path, QByteArray& bytes, QString& error)
{
    // Checked first so that a folder gets its own message instead of whatever the open or read
    // would report.
    if (QFileInfo(path).isDir()) {
        error = u"“%1”是文件夹，不是存储文件"_s.arg(path);
        return false;
    }
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly)) {
        error = u"无法读取文件“%1”：%2"_s.arg(path, file.errorString());
        return false;
    }
    bytes = file.readAll();
    // readAll returns whatever it managed to read, so the device error is checked separately;
    // otherwise a partial read would be treated as the whole file.
    if (file.error() != QFileDevice::NoError) {
        error = u"读取文件“%1”失败：%2"_s.arg(path, file.errorString());
        return false;
    }
    return true;
}

QString hex32(std::uint32_t value)
{
    // Pads to eight hex digits, so 255 becomes 0x000000ff.
    return u"0x%1"_s.arg(value, 8, 16, QLatin1Char('0'));
}

// Why the frame at offset was not accepted, in words for a maintainer.
QString problemText(const QByteArray& data, std::size_t offset, const DecodedFrame& frame)
{
    // Corrupt means the checksum matched, so the decoder's own error explains the problem. Every
    // other status is diagnosed below by reading the length and checksum fields again.
    if (frame.status == FrameStatus::Corrupt) {
        return u"校验和正确，但内容无法读取：%1"_s.arg(frame.error);
    }
    const std::size_t available = static_cast<std::size_t>(data.size()) - offset;
    if (available < 4) {
        return u"文件末尾只剩 %1 字节，不够一个帧长度字段（帧被截断）"_s.arg(available);
    }
    const char* p = data.constData() + offset;
    // The frame layout assumed here is a little-endian uint32 length that counts the whole frame,
    // then the body, then a CRC-32 of all the bytes before the last four.
    const std::uint32_t length = qFromLittleEndian<quint32>(p);
    // Eight is the size of the length field plus the checksum, so any smaller length cannot even
    // hold those two.
    if (length < 8) {
        return u"帧长度 %1 小于 8"_s.arg(length);
    }
    if (length > available) {
        return u"帧长度 %1 超出文件末尾（此处起只剩 %2 字节，帧被截断）"_s.arg(length).arg(available);
    }
    // With length 20, for example, the stored checksum is read at p+16 and the computed one covers
    // bytes 0 to 15.
    return u"校验和不符（帧中存的是 %1，算出的是 %2）"_s.arg(hex32(qFromLittleEndian<quint32>(p + length - 4)),
                                                             hex32(boxCrc32(p, length - 4)));
}

QString frameAt(int index, std::size_t offset)
{
    // Frames are counted from 1 for people, so index 0 prints as frame 1.
    return u"第 %1 帧（偏移 %2）"_s.arg(index + 1).arg(offset);
}

QByteArray frameBytes(const QByteArray& data, std::size_t offset, std::uint32_t length)
{
    // QByteArray::mid stops at the end of data, so a length that runs past the end gives a shorter
    // array rather than a read out of bounds.
    return data.mid(static_cast<qsizetype>(offset), length);
}

// The Base64 covers only the body, without the four-byte length before it or the checksum after
// it, because load rebuilds both. "length" stays the full frame size so that dump can advance by
// it.
Json rawLine(const QByteArray& frame, std::size_t offset, const QString& reason)
{
    Json line;
    line["offset"] = offset;
    line["length"] = frame.size();
    line["raw"] = frame.mid(4, frame.size() - 8).toBase64().toStdString();
    line["reason"] = reason.toStdString();
    return line;
}

// The JSON line of a decoded frame, or nothing when reading it back would not give the very same
// bytes (a whole number stored with a fraction, text that is not UTF-8, bytes after the value, …).
std::optional<Json> exactLine(const QByteArray& frame, std::size_t offset, const DecodedFrame& decoded)
{
    Json line;
    line["offset"] = offset;
    line["length"] = decoded.length;
    line["key"] = keyToJson(decoded.key);
    if (decoded.deletion) {
        line["deleted"] = true;
    } else {
        line["value"] = valueToJson(decoded.value);
    }
    // Take the same road back that load takes, from the printed text.
    const Json reread = Json::parse(line.dump(-1, ' ', false, Json::error_handler_t::replace), nullptr, false);
    QString error;
    const auto key = keyFromJson(reread["key"], u"key"_s, error);
    std::optional<BoxValue> value;
    if (!decoded.deletion) {
        value = valueFromJson(reread["value"], u"value"_s, error);
    }
    // The error text is dropped here, because a failure only means this frame is printed in the
    // raw form instead.
    if (!key || (!decoded.deletion && !value)) {
        return std::nullopt;
    }
    BoxWriter writer;
    // Exactness is tested by comparing the rebuilt frame with the original byte for byte, length
    // and checksum included.
    if (!appendBoxFrame(writer, *key, value ? &*value : nullptr) || writer.bytes() != frame) {
        return std::nullopt;
    }
    return line;
}

int dump(const QString& path, std::FILE* out, std::FILE* err)
{
    QByteArray data;
    QString error;
    if (!readFile(path, data, error)) {
        return usageError(err, error);
    }
    // The raw adapters keep unknown and repeated record fields, so records print exactly as they
    // are stored.
    registerRawAdapters();
    const auto size = static_cast<std::size_t>(data.size());
    std::size_t offset = 0;
    bool clean = true;
    for (int index = 0;; ++index) {
        const DecodedFrame decoded = decodeBoxFrame(data.constData(), size, offset);
        if (decoded.status == FrameStatus::End) {
            break;
        }
        // A Torn frame ends the dump with kExitBadFile, and the lines already written to out stay
        // there.
        if (decoded.status == FrameStatus::Torn) {
            // Without a trustworthy length there is no telling where a next frame would start.
            print(err, u"velmora-box：%1：%2；后面的字节没有输出"_s.arg(frameAt(index, offset),
                                                                        problemText(data, offset, decoded)));
            return kExitBadFile;
        }
        Json line;
        if (decoded.status == FrameStatus::Corrupt) {
            // A Corrupt frame's length field is taken as it stands, since its checksum matched.
            // That length decides both the raw bytes and how far the next decode moves.
            const QByteArray frame = frameBytes(data, offset, qFromLittleEndian<quint32>(data.constData() + offset));
            const QString problem = problemText(data, offset, decoded);
            print(err, u"velmora-box：%1：%2；按原字节输出"_s.arg(frameAt(index, offset), problem));
            line = rawLine(frame, offset, problem);
            clean = false;
        } else {
            const QByteArray frame = frameBytes(data, offset, decoded.length);
            auto exact = exactLine(frame, offset, decoded);
            line =
                exact
                    ? std::move(*exact)
                    : rawLine(
                          frame, offset,
                          u"重新编码得不到相同的字节（例如整数带小数、文本不是 UTF-8、值后有多余字节），按原字节输出"_s);
        }
        const std::string text = line.dump(-1, ' ', false, Json::error_handler_t::replace) + '\n';
        std::fwrite(text.data(), 1, text.size(), out);
        // Advances by the length recorded in the line. In both the exact and the raw form this is
        // the full frame size, so the next decode starts right after this frame.
        offset += line["length"].get<std::size_t>();
    }
    // A Corrupt frame lets the dump finish but changes the exit code. Ok frames that only fell
    // back to raw do not affect it.
    return clean ? kExitOk : kExitBadFile;
}

int check(const QString& path, std::FILE* out, std::FILE* err)
{
    QByteArray data;
    QString error;
    if (!readFile(path, data, error)) {
        return usageError(err, error);
    }
    // The stores' own adapters, so a record they would refuse is found here too.
    registerStoreAdapters();
    const auto size = static_cast<std::size_t>(data.size());
    std::size_t offset = 0;
    // When the loop stops, index equals the number of good frames seen. It is used both for "the
    // first N frames are intact" and for the OK count.
    int index = 0;
    for (;; ++index) {
        const DecodedFrame decoded = decodeBoxFrame(data.constData(), size, offset);
        if (decoded.status == FrameStatus::End) {
            break;
        }
        // Torn and Corrupt both count as damage here, and unlike dump, check stops at the first
        // one.
        if (decoded.status != FrameStatus::Ok) {
            print(out, u"%1损坏：%2。前 %3 帧完好。"_s.arg(frameAt(index, offset), problemText(data, offset, decoded))
                           .arg(index));
            return kExitBadFile;
        }
        offset += decoded.length;
    }
    print(out, u"OK：%1 帧，%2 字节"_s.arg(index).arg(size));
    return kExitOk;
}

// Records where each loaded line's frame starts in the writer, so every frame can be decoded again
// after all lines are appended.
struct LoadedFrame
{
    int lineNumber = 0;
    std::size_t offset = 0;
};

// One JSON line as frame bytes appended to writer; false with error set when the line is wrong.
bool appendLine(const Json& line, int lineNumber, BoxWriter& writer, QString& error)
{
    const QString at = u"第 %1 行"_s.arg(lineNumber);
    if (!line.is_object()) {
        error = u"%1：须为一个 JSON 对象（值：%2）"_s.arg(at, jsonSnippet(line));
        return false;
    }
    // A member outside the known seven is rejected, so a misspelt name cannot be silently ignored.
    // offset, length and reason are accepted but never read.
    for (auto it = line.begin(); it != line.end(); ++it) {
        static const std::vector<std::string> known{"offset", "length", "key", "value", "deleted", "raw", "reason"};
        if (std::find(known.begin(), known.end(), it.key()) == known.end()) {
            error = u"%1：未知成员“%2”（值：%3）"_s.arg(at, QString::fromStdString(it.key()), jsonSnippet(it.value()));
            return false;
        }
    }
    if (line.contains("raw")) {
        if (line.contains("key") || line.contains("value") || line.contains("deleted")) {
            error = u"%1：有 raw 的行不能再有 key、value 或 deleted（值：%2）"_s.arg(at, jsonSnippet(line));
            return false;
        }
        const Json& raw = line["raw"];
        QByteArray body;
        bool decoded = false;
        if (raw.is_string()) {
            const auto result = QByteArray::fromBase64Encoding(QByteArray::fromStdString(raw.get<std::string>()),
                                                               QByteArray::AbortOnBase64DecodingErrors);
            decoded = static_cast<bool>(result);
            body = result.decoded;
        }
        // An empty body is refused along with bad Base64, so a raw line never produces a frame of
        // only a length and a checksum.
        if (!decoded || body.isEmpty()) {
            error = u"%1 raw：须为帧内容（键和值）的 Base64（值：%2）"_s.arg(at, jsonSnippet(raw));
            return false;
        }
        // Length and checksum are made anew, as for every other line.
        QByteArray& bytes = writer.bytes();
        // start marks where this frame begins, because the writer already holds the earlier
        // frames. With a 12-byte body, for example, the length written is 20 and the checksum
        // covers 16 bytes.
        const qsizetype start = bytes.size();
        writer.writeUint32(static_cast<std::uint32_t>(body.size() + 8));
        bytes.append(body);
        writer.writeUint32(boxCrc32(bytes.constData() + start, static_cast<std::size_t>(bytes.size() - start)));
        return true;
    }
    if (!line.contains("key")) {
        error = u"%1：缺少 key（值：%2）"_s.arg(at, jsonSnippet(line));
        return false;
    }
    const auto key = keyFromJson(line["key"], at + u" key"_s, error);
    if (!key) {
        return false;
    }
    const bool deleted = line.contains("deleted");
    // Only true is accepted. false or a value that is not a boolean is an error rather than
    // meaning "not deleted".
    if (deleted && (!line["deleted"].is_boolean() || !line["deleted"].get<bool>())) {
        error = u"%1 deleted：只能是 true（值：%2）"_s.arg(at, jsonSnippet(line["deleted"]));
        return false;
    }
    // Exactly one of value and deleted is required, so a line with both or with neither is
    // refused.
    if (deleted == line.contains("value")) {
        error = u"%1：须有 value 或 \"deleted\": true 二者之一（值：%2）"_s.arg(at, jsonSnippet(line));
        return false;
    }
    std::optional<BoxValue> value;
    if (!deleted) {
        value = valueFromJson(line["value"], at + u" value"_s, error);
        if (!value) {
            return false;
        }
    }
    // A deleted line passes a null value, the same convention exactLine uses when it rebuilds a
    // frame.
    if (!appendBoxFrame(writer, *key, value ? &*value : nullptr)) {
        error = u"%1：无法写成帧：%2"_s.arg(at, writer.error());
        return false;
    }
    return true;
}

// Whether a running Velmora has this box file open: its lock file is there and locked. Replacing the
// file under it would lose every later write, which goes to the old file.
bool heldByVelmora(const QFileInfo& target)
{
    // Only a name ending in the box extension has a lock file to look for; any other file is
    // reported as not held.
    if (!target.fileName().endsWith(kBoxFileExtension)) {
        return false;
    }
    const QString name = target.fileName().chopped(kBoxFileExtension.size());
    QFile lock(target.dir().filePath(name + kLockFileExtension));
    // Opened without truncating, and only when it exists, so the probe leaves nothing behind.
    if (!lock.exists() || !lock.open(QIODevice::ReadWrite)) {
        return false;
    }
    // Taking the lock is the probe itself. Busy means another process holds it; if this process
    // got the lock, it releases it at once.
    const Result<boxfile::LockState> state = boxfile::lockExclusive(lock);
    if (state && *state == boxfile::LockState::Locked) {
        boxfile::unlock(lock);
    }
    // If lockExclusive fails, the file counts as not held.
    return state && *state == boxfile::LockState::Busy;
}

int load(const QString& jsonPath, const QString& boxPath, bool force, std::FILE* out, std::FILE* err)
{
    const QFileInfo target(boxPath);
    if (target.isDir()) {
        return usageError(err, u"“%1”是文件夹，不能写成存储文件"_s.arg(boxPath));
    }
    // Checked before heldByVelmora, so without --force an existing file is refused whether or not
    // it is locked.
    if (target.exists() && !force) {
        return usageError(err, u"“%1”已存在，不会覆盖；要替换它请加 --force"_s.arg(boxPath));
    }
    if (target.exists() && heldByVelmora(target)) {
        return usageError(err, u"“%1”正被运行中的 Velmora 使用，请先关闭 Velmora"_s.arg(boxPath));
    }
    QByteArray input;
    QString error;
    // The name "-" means standard input, so load has no way to read a file actually named "-".
    if (jsonPath == u"-"_s) {
        QFile in;
        if (!in.open(stdin, QIODevice::ReadOnly)) {
            return usageError(err, u"无法读取标准输入"_s);
        }
        input = in.readAll();
    } else if (!readFile(jsonPath, input, error)) {
        return usageError(err, error);
    }

    registerRawAdapters();
    BoxWriter writer;
    std::vector<LoadedFrame> frames;
    // Blank and whitespace-only lines are skipped. They still count toward line numbers, so
    // messages match what an editor shows.
    const QList<QByteArray> lines = input.split('\n');
    for (qsizetype i = 0; i < lines.size(); ++i) {
        const QByteArray text = lines[i].trimmed();
        if (text.isEmpty()) {
            continue;
        }
        const int lineNumber = static_cast<int>(i) + 1;
        const Json line = Json::parse(text.constData(), text.constData() + text.size(), nullptr, false);
        if (line.is_discarded()) {
            print(err, u"velmora-box：第 %1 行不是有效的 JSON（值：%2）"_s.arg(lineNumber)
                           .arg(QString::fromUtf8(text.left(80))));
            return kExitBadFile;
        }
        // The offset is taken before appending, so it marks where this line's frame starts.
        const auto offset = static_cast<std::size_t>(writer.bytes().size());
        if (!appendLine(line, lineNumber, writer, error)) {
            print(err, u"velmora-box："_s + error);
            return kExitBadFile;
        }
        frames.push_back({lineNumber, offset});
    }

    // Refuse to write what the stores could not open.
    registerStoreAdapters();
    // The frames were built under the raw adapters. Decoding them again under the stores' adapters
    // catches records the application would reject, before anything is written to disk.
    const QByteArray& bytes = writer.bytes();
    for (const LoadedFrame& frame : frames) {
        const DecodedFrame decoded =
            decodeBoxFrame(bytes.constData(), static_cast<std::size_t>(bytes.size()), frame.offset);
        if (decoded.status != FrameStatus::Ok) {
            print(err, u"velmora-box：第 %1 行写出的帧存储无法读取：%2"_s.arg(frame.lineNumber)
                           .arg(problemText(bytes, frame.offset, decoded)));
            return kExitBadFile;
        }
    }

    // A temporary file next to the target, renamed over it only when everything was written.
    QSaveFile file(boxPath);
    // Owner only, like the box files the application writes.
    if (!file.open(QIODevice::WriteOnly) || !boxfile::makeOwnerOnly(file) || file.write(bytes) != bytes.size() ||
        !file.commit()) {
        // Without a successful commit, QSaveFile discards its temporary file and leaves any
        // existing target as it was.
        print(err, u"velmora-box：无法写入“%1”：%2"_s.arg(boxPath, file.errorString()));
        return kExitBadFile;
    }
    boxfile::syncDirectory(target.absolutePath());
    print(out, u"已写入“%1”：%2 帧，%3 字节"_s.arg(boxPath).arg(frames.size()).arg(bytes.size()));
    return kExitOk;
}

} // namespace

// The help text documents the JSON forms dump prints and load accepts, and the meaning of the
// three exit codes.
QString usage()
{
    return uR"(用法：
  velmora-box dump FILE               每帧输出一行 JSON（偏移、长度、键，以及值或 "deleted": true）
  velmora-box check FILE              逐帧检查长度、校验和、键和值（含记录）；报告第一个坏帧的偏移
  velmora-box load JSONL FILE [--force]
                                      按 dump 的 JSON 行写出一个新的存储文件（JSONL 为 - 时读标准输入）
  velmora-box --help                  显示本说明

dump 和 check 只读取文件：不加锁、不修复、不截断，也不改动任何字节。
load 不覆盖已有的 FILE，除非加 --force；它先写临时文件，全部写好并能被存储读取后才改名为 FILE。
请先关闭 Velmora 再替换它的存储文件。

值的 JSON 形式：null、true/false、"文本" 原样；其余写成带类型的对象：
  {"int": 5} 整数    {"real": 1.5} 实数（"NaN"、"Infinity"、"-Infinity" 亦可）
  {"bytes": "Base64"}    {"ints": [..]}  {"reals": [..]}  {"bools": [..]}  {"texts": [..]}
  {"list": [值..]}    {"table": [[键值, 值]..]}    {"refs": {"box": "名称", "keys": [键..]}}
  记录：{"record": "ProjectRecordEntity", "typeId": 2, "fields": [[字段号, 值]..]}，字段按写入顺序。
重新编码得不到原字节的帧，以及内容无法读取的帧，输出为 {"raw": "帧内容的 Base64", "reason": ".."}。
offset 和 length 只供查看，load 时忽略；load 重新计算长度和校验和。

保密设置（"zorbeSecretKey"、"pgyApiKey"）在 dump 中是存储里的受保护形式；本工具从不解密。

退出码：0 成功；1 文件中有坏帧或 JSON 行有误；2 参数错误或文件无法打开。)"_s;
}

int run(const QStringList& arguments, std::FILE* out, std::FILE* err)
{
    // Any std::exception thrown below becomes an internal-error message with kExitBadFile instead
    // of ending the process.
    try {
        QStringList positional;
        bool force = false;
        for (const QString& argument : arguments) {
            // --help is handled when it is reached in argument order, so an unknown option placed
            // before it reports an error first.
            if (argument == u"--help"_s || argument == u"-h"_s) {
                print(out, usage());
                return kExitOk;
            }
            if (argument == u"--force"_s) {
                force = true;
            } else if (argument.startsWith(u"--"_s)) {
                return usageError(err, u"未知选项“%1”"_s.arg(argument));
            } else {
                positional.append(argument);
            }
        }
        if (positional.isEmpty()) {
            return usageError(err, u"缺少命令（dump、check 或 load）"_s);
        }
        const QString command = positional.takeFirst();
        const qsizetype wanted = command == u"load"_s ? 2 : 1;
        if (command != u"dump"_s && command != u"check"_s && command != u"load"_s) {
            return usageError(err, u"未知命令“%1”"_s.arg(command));
        }
        // --force given to dump or check is an error rather than being ignored.
        if (force && command != u"load"_s) {
            return usageError(err, u"--force 只用于 load"_s);
        }
        if (positional.size() != wanted) {
            return usageError(
                err, u"命令 %1 需要 %2 个文件参数，给了 %3 个"_s.arg(command).arg(wanted).arg(positional.size()));
        }
        if (command == u"dump"_s) {
            return dump(positional[0], out, err);
        }
        if (command == u"check"_s) {
            return check(positional[0], out, err);
        }
        return load(positional[0], positional[1], force, out, err);
    } catch (const std::exception& e) {
        print(err, u"velmora-box：内部错误：%1"_s.arg(QString::fromUtf8(e.what())));
        return kExitBadFile;
    }
}

} // namespace velmora::boxtool
