#include "core/command_util.h"

#include <QDebug>
#include <QStringDecoder>
#include <algorithm>
#include <array>

#include <QCoro/QCoroSignal>

#include "core/process_wait.h"
#include "core/windows_command_line.h"

namespace velmora {

using namespace Qt::Literals::StringLiterals;

namespace {

// A process is deleted on the event loop once it has ended; deleting a running QProcess would block.
void releaseProcess(QProcess* process)
{
    if (process->state() == QProcess::NotRunning) {
        process->deleteLater();
        return;
    }
    QObject::connect(process, &QProcess::finished, process, &QObject::deleteLater);
}

// Routes the chunks of both output streams of one process to its callback.
class OutputRouter final
{
public:
    OutputRouter(OutputCallback callback, QByteArray lineFilter)
        : m_callback(std::move(callback)), m_lineFilter(std::move(lineFilter))
    {}

    // Takes exactly what the stream has delivered: a read of that size hands over the process's own
    // buffer without copying it (readAll would allocate, copy and grow a new array every time).
    void onReadyRead(QProcess& process, int stream)
    {
        const QProcess::ProcessChannel previous = process.readChannel();
        process.setReadChannel(stream == 0 ? QProcess::StandardOutput : QProcess::StandardError);
        const QByteArray chunk = process.read(process.bytesAvailable());
        process.setReadChannel(previous);
        onChunk(stream, chunk);
    }

    void onChunk(int stream, const QByteArray& chunk)
    {
        if (m_lineFilter.isEmpty()) {
            loadAction(chunk);
            return;
        }
        // Filtering needs whole lines; a line cut between two chunks waits for its rest.
        QByteArray& pending = m_pending[static_cast<std::size_t>(stream)];
        pending += chunk;
        const qsizetype lastBreak = pending.lastIndexOf('\n');
        if (lastBreak < 0) {
            return;
        }
        const QByteArray complete = pending.left(lastBreak);
        pending.remove(0, lastBreak + 1);
        for (const QByteArray& line : complete.split('\n')) {
            passFiltered(line);
        }
    }

    void flush(int stream)
    {
        QByteArray& pending = m_pending[static_cast<std::size_t>(stream)];
        if (!pending.isEmpty()) {
            passFiltered(pending);
            pending.clear();
        }
    }

private:
    void passFiltered(const QByteArray& line)
    {
        if (line.contains(m_lineFilter)) {
            loadAction(line);
        }
    }

    void loadAction(QByteArrayView chunk)
    {
        // A callback that runs a nested event loop may receive the next chunk meanwhile; that one gets
        // a text of its own, so the text the outer call was given stays as it was.
        QString nested;
        QString& text = m_delivering ? nested : m_text;
        // Plain ASCII (nearly all of a build's output) goes out as the bytes it came in; they are
        // decoded only if the receiver asks for text.
        if (isAscii(chunk)) {
            const QByteArrayView trimmed = trimAsciiSpace(chunk);
            if (!trimmed.isEmpty()) {
                deliver(OutputPiece(trimmed, text));
            }
            return;
        }
        if (!decodeOutputChunkInto(chunk, text)) {
            qDebug().noquote() << u"遇到无法解析的结果 "_s << chunk.toByteArray();
            return;
        }
        trimInPlace(text);
        if (!text.isEmpty()) {
            deliver(OutputPiece(text));
        }
    }

    void deliver(const OutputPiece& piece)
    {
        if (!m_callback) {
            return;
        }
        const bool outer = !m_delivering;
        m_delivering = true;
        m_callback(piece);
        if (outer) {
            m_delivering = false;
        }
    }

    OutputCallback m_callback;
    QByteArray m_lineFilter;
    // Reused from chunk to chunk: a chatty program would otherwise cost a fresh allocation, and the
    // page faults of touching it, for every chunk. A callback that keeps the text makes the next chunk
    // start a new one.
    QString m_text;
    bool m_delivering = false;
    std::array<QByteArray, 2> m_pending;
};

} // namespace

void Subscription::cancel()
{
    for (const QMetaObject::Connection& connection : m_connections) {
        QObject::disconnect(connection);
    }
    m_connections.clear();
}

std::optional<QString> decodeOutputChunk(const QByteArray& chunk)
{
    QStringDecoder utf8(QStringDecoder::Utf8, QStringDecoder::Flag::Stateless);
    QString text = utf8.decode(chunk);
    if (!utf8.hasError()) {
        return text;
    }
    // Output in a local code page (GBK on Chinese Windows) is kept as Latin-1 rather than dropped.
    QStringDecoder latin1(QStringDecoder::Latin1, QStringDecoder::Flag::Stateless);
    text = latin1.decode(chunk);
    if (!latin1.hasError()) {
        return text;
    }
    return std::nullopt;
}

bool decodeOutputChunkInto(QByteArrayView chunk, QString& text)
{
    // A text still held by someone else is left to them; otherwise its capacity is reused.
    if (!text.isDetached()) {
        text = QString();
    }
    const auto decodeAs = [&chunk, &text](QStringDecoder::Encoding encoding) {
        QStringDecoder decoder(encoding, QStringDecoder::Flag::Stateless);
        text.resize(decoder.requiredSpace(chunk.size()));
        const QChar* end = decoder.appendToBuffer(text.data(), chunk);
        text.truncate(end - text.constData());
        return !decoder.hasError();
    };
    if (decodeAs(QStringDecoder::Utf8)) {
        return true;
    }
    // Output in a local code page (GBK on Chinese Windows) is kept as Latin-1 rather than dropped.
    if (decodeAs(QStringDecoder::Latin1)) {
        return true;
    }
    text.truncate(0);
    return false;
}

void trimInPlace(QString& text)
{
    const QChar* chars = text.constData();
    qsizetype begin = 0;
    qsizetype end = text.size();
    while (end > begin && chars[end - 1].isSpace()) {
        --end;
    }
    while (begin < end && chars[begin].isSpace()) {
        ++begin;
    }
    // Moved by hand: removing from the front would shift the start of the buffer and shrink what
    // is left of its capacity for the next chunk.
    if (begin > 0) {
        QChar* data = text.data();
        std::copy(data + begin, data + end, data);
    }
    text.truncate(end - begin);
}

CommandUtil& CommandUtil::getInstance()
{
    static CommandUtil instance;
    return instance;
}

QCoro::Task<ProcessPtr> CommandUtil::execute(OutputCallback callback, QString executable, QStringList arguments,
                                             QString workingDirectory, QString binRoot)
{
    Invocation invocation{executable, arguments, workingDirectory, binRoot, QByteArray()};
    co_return co_await execute(std::move(callback), std::move(invocation));
}

QCoro::Task<ProcessPtr> CommandUtil::execute(OutputCallback callback, Invocation invocation)
{
    StartResult started = co_await startProcess(std::move(callback), std::move(invocation));
    co_return started.process;
}

QCoro::Task<CommandUtil::StartResult> CommandUtil::startProcess(OutputCallback callback, Invocation invocation)
{
    const QString program = invocation.binRoot + invocation.executable;
    ProcessPtr process(new QProcess, &releaseProcess);
    process->setProgram(program);
    ProcessTree::prepare(*process, invocation);
    process->setWorkingDirectory(invocation.workingDirectory);
    process->setProcessChannelMode(QProcess::SeparateChannels);

    // Subscribed before the start so that no chunk is missed.
    auto router = std::make_shared<OutputRouter>(std::move(callback), invocation.lineFilter);
    QProcess* raw = process.get();
    MyProcess entry{process, nullptr, {}, {}};
    entry.stdoutSubscription.add(QObject::connect(raw, &QProcess::readyReadStandardOutput, raw,
                                                  [raw, router] { router->onReadyRead(*raw, 0); }));
    entry.stderrSubscription.add(
        QObject::connect(raw, &QProcess::readyReadStandardError, raw, [raw, router] { router->onReadyRead(*raw, 1); }));
    if (!invocation.lineFilter.isEmpty()) {
        entry.stdoutSubscription.add(QObject::connect(raw, &QProcess::finished, raw, [router] { router->flush(0); }));
        entry.stderrSubscription.add(QObject::connect(raw, &QProcess::finished, raw, [router] { router->flush(1); }));
    }

    // Registered with its tree the moment it exists: a stop that comes before its start is confirmed
    // (a time-out on a busy machine) still reaches it and everything it starts.
    bool registered = false;
    auto registerNow = [this, &entry, &process, &registered] {
        entry.tree = ProcessTree::adopt(*process);
        _allProcess.push_back(std::move(entry));
        registered = true;
    };
    // Named: g++ 12 would destroy a std::function made inside the co_await expression twice.
    const std::function<void()> onCreated = registerNow;
    const bool ok = co_await ProcessWait::start(process, onCreated);
    if (!ok) {
        const auto found = std::find_if(_allProcess.begin(), _allProcess.end(),
                                        [&process](const MyProcess& e) { return e.process == process; });
        if (found != _allProcess.end()) {
            found->tree->end();
            found->stdoutSubscription.cancel();
            found->stderrSubscription.cancel();
            _allProcess.erase(found);
        } else if (!registered) {
            entry.stdoutSubscription.cancel();
            entry.stderrSubscription.cancel();
        }
        const QString error = u"无法启动程序 "_s + program + u"（工作目录 "_s + invocation.workingDirectory +
                              u"）: "_s + process->errorString();
        qDebug().noquote() << error;
        co_return StartResult{nullptr, error};
    }
    co_return StartResult{process, {}};
}

CommandUtil::~CommandUtil()
{
    ProcessTree::endAllNow();
}

void CommandUtil::_stopExec(const ProcessPtr& process)
{
    if (!process) {
        return;
    }
    const auto found = std::find_if(_allProcess.begin(), _allProcess.end(),
                                    [&process](const MyProcess& entry) { return entry.process == process; });
    if (found == _allProcess.end()) {
        return;
    }
    // Also after a normal end: whatever the command left running in its tree goes with it.
    found->tree->end();
    _allProcess.erase(found);
}

void CommandUtil::stopAllExec()
{
    for (MyProcess& entry : _allProcess) {
        entry.tree->end();
        entry.stdoutSubscription.cancel();
        entry.stderrSubscription.cancel();
    }
    _allProcess.clear();
}

QCoro::Task<QString> CommandUtil::echoCmd(OutputCallback callback, QString text)
{
    if constexpr (kHostPlatform == Platform::Windows) {
        // Only the "%" of the variable reference may reach the interpreter.
        if (containsAnyOf(text.toStdString(), kWindowsShellMetacharacters)) {
            const QString message = u"拒绝执行：文本 \""_s + text + u"\" 含有命令解释器的特殊字符 & | < > ^ \""_s;
            qDebug().noquote() << message;
            if (callback) {
                callback(message);
            }
            co_return QString();
        }
        auto buffer = std::make_shared<QString>();
        auto handler = [callback, buffer](const QString& piece) {
            if (callback) {
                callback(piece);
            }
            *buffer += piece + u'\n';
        };
        Invocation invocation = CommandForms::echo(text);
        ProcessPtr process = co_await execute(handler, std::move(invocation));
        if (process) {
            co_await ProcessWait::finished(process);
        }
        qDebug().noquote() << u"pid : "_s + (process ? QString::number(process->processId()) : u"null"_s);
        _stopExec(process);
        co_return buffer->trimmed();
    } else {
        const QString echoed = PosixEquivalents::expandPercentVariables(text).trimmed();
        if (!echoed.isEmpty() && callback) {
            callback(echoed);
        }
        co_return echoed;
    }
}

} // namespace velmora
