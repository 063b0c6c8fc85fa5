// Uploading a 1 GiB file to the loopback object-storage peer: ZorbeClient::putFile (digest on a
// worker thread, then the streamed, signed PUT) next to `md5sum` followed by `curl -T` of the same
// file to the same peer, plus the peak memory growth of this process during the client upload (the
// peer runs in this process too and reads in chunks, so its share is included).
// Run: build/<dir>/bench/services_upload_bench   (VELMORA_BENCH_UPLOAD_MIB overrides the 1024 MiB)
#include <QCoreApplication>
#include <QDateTime>
#include <QFile>
#include <QProcess>
#include <QRandomGenerator>
#include <QTemporaryDir>

#include <QCoro/QCoroTask>

#include <benchmark/benchmark.h>

#include "services/zorbe/zorbe_client.h"
#include "support/zorbe_peer.h"
#include "wait_result.h"

namespace {

using namespace velmora;

// The fixture's peer and every setCredentials call use these three values, so client and peer
// share one key pair and one bucket.
const std::string kAccessKey = "bench-ak";
const std::string kSecretKey = "bench-sk";
const std::string kBucket = "bench-bucket";

// Reads the size override: "64" gives 64 MiB, while an unset, non-numeric, zero or negative value
// gives 1024.
qint64 uploadMiB()
{
    bool ok = false;
    const qint64 mib = qEnvironmentVariable("VELMORA_BENCH_UPLOAD_MIB").toLongLong(&ok);
    return ok && mib > 0 ? mib : 1024;
}

// Resident and peak resident memory of this process in KiB, from /proc.
qint64 statusKiB(const char* field)
{
    QFile status(QStringLiteral("/proc/self/status"));
    if (!status.open(QIODevice::ReadOnly)) {
        return -1;
    }
    // Each line is a field name, then spaces, a number and a unit. For "VmRSS:   52340 kB", the
    // text after the field trims to "52340 kB" and its first space-separated token gives 52340.
    // The function returns -1 when the file can't be opened or no line matches.
    for (const QByteArray& line : status.readAll().split('\n')) {
        if (line.startsWith(field)) {
            return line.mid(qstrlen(field)).trimmed().split(' ').value(0).toLongLong();
        }
    }
    return -1;
}

// Forgets the peak so far (Linux: writing 5 to clear_refs resets VmHWM to the current RSS).
void resetPeak()
{
    QFile clear(QStringLiteral("/proc/self/clear_refs"));
    if (clear.open(QIODevice::WriteOnly)) {
        clear.write("5");
    }
}

// Built once through fixture() and shared by all four benchmarks. It holds the temporary folder
// with the upload file, that file's size and the loopback peer.
struct Fixture
{
    QTemporaryDir dir;
    QString file;
    qint64 bytes = 0;
    test::ZorbePeer peer{kAccessKey, kSecretKey, kBucket};

    Fixture()
    {
        file = dir.filePath(QStringLiteral("big.apk"));
        QFile out(file);
        if (!out.open(QIODevice::WriteOnly)) {
            return;
        }
        // One 1 MiB buffer is reused. Before each write, fillRange overwrites it with 262144
        // random 32-bit words (1048576 / 4), so each MiB of the file gets new random content.
        QByteArray block(1024 * 1024, Qt::Uninitialized);
        // uploadMiB() is read again on each pass; with the default, this writes 1024 blocks, which
        // is 1 GiB.
        for (qint64 mib = 0; mib < uploadMiB(); ++mib) {
            auto* words = reinterpret_cast<quint32*>(block.data());
            QRandomGenerator::global()->fillRange(words, block.size() / 4);
            out.write(block);
        }
        // Taken from the written file; the throughput figures multiply this byte count by the
        // iteration count.
        bytes = out.size();
    }
};

Fixture& fixture()
{
    static Fixture instance;
    return instance;
}

// Drops every Qt log message while installed, keeping client and peer logging out of the benchmark
// report.
void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

void BM_ZorbeClientPutFile(benchmark::State& state)
{
    Fixture& f = fixture();
    ZorbeClient::setCredentials({QString::fromStdString(kAccessKey), QString::fromStdString(kSecretKey),
                                 f.peer.endpoint(), QString::fromStdString(kBucket)});
    const QtMessageHandler previous = qInstallMessageHandler(&quietMessages);
    qint64 peakGrowthKiB = 0;
    int n = 0;
    for (auto _ : state) {
        // RSS is read before the peak is reset, so VmHWM minus before is the growth during this
        // upload alone. For example, 40000 KiB before and a peak of 72000 KiB records 32000 KiB,
        // about 31 MiB, and the largest growth over the iterations is kept.
        const qint64 before = statusKiB("VmRSS:");
        resetPeak();
        // Each iteration uses a new key (bench/0.apk, bench/1.apk, ...), so each upload creates
        // its own object.
        const auto response = waitForResult(ZorbeClient::putFile(f.file, QStringLiteral("bench/%1.apk").arg(n++)));
        peakGrowthKiB = std::max(peakGrowthKiB, statusKiB("VmHWM:") - before);
        // The first failed upload marks the benchmark skipped with the returned error and ends the
        // loop.
        if (!response.ok()) {
            state.SkipWithError(response.error().toStdString().c_str());
            break;
        }
    }
    qInstallMessageHandler(previous);
    // The fixed iteration count times the file size lets the framework report bytes per second.
    state.SetBytesProcessed(state.iterations() * f.bytes);
    state.counters["file_MiB"] = static_cast<double>(f.bytes) / (1024.0 * 1024.0);
    state.counters["peak_rss_growth_MiB"] = static_cast<double>(peakGrowthKiB) / 1024.0;
}

// The two halves of putFile on their own: the streamed digest, and the signed PUT of an open file.
void BM_ZorbeDigestOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    for (auto _ : state) {
        benchmark::DoNotOptimize(ZorbeClient::getFileMd5Base64(f.file));
    }
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

void BM_ZorbePutOnly(benchmark::State& state)
{
    Fixture& f = fixture();
    ZorbeClient::setCredentials({QString::fromStdString(kAccessKey), QString::fromStdString(kSecretKey),
                                 f.peer.endpoint(), QString::fromStdString(kBucket)});
    // The digest is computed once, outside the loop, so only the PUT is timed.
    const QString md5 = ZorbeClient::getFileMd5Base64(f.file).value_or(QString());
    const QtMessageHandler previous = qInstallMessageHandler(&quietMessages);
    int n = 0;
    for (auto _ : state) {
        // A fresh QFile on each iteration, so each PUT starts reading at offset 0.
        QFile stream(f.file);
        if (!stream.open(QIODevice::ReadOnly)) {
            state.SkipWithError("cannot open the file");
            break;
        }
        const auto response =
            waitForResult(ZorbeClient::put(QStringLiteral("put/%1.apk").arg(n++), &stream, md5, stream.size()));
        if (!response.ok()) {
            state.SkipWithError(response.error().toStdString().c_str());
            break;
        }
    }
    qInstallMessageHandler(previous);
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// The same upload with the command-line tools: digest with md5sum, then curl -T with the same
// signed headers. Process start-up is included, as it is for a user running them.
void BM_Md5sumThenCurlUpload(benchmark::State& state)
{
    Fixture& f = fixture();
    ZorbeClient::setCredentials({QString::fromStdString(kAccessKey), QString::fromStdString(kSecretKey),
                                 f.peer.endpoint(), QString::fromStdString(kBucket)});
    int n = 0;
    for (auto _ : state) {
        QProcess md5sum;
        md5sum.start(QStringLiteral("md5sum"), {f.file});
        if (!md5sum.waitForFinished(-1) || md5sum.exitCode() != 0) {
            state.SkipWithError("md5sum failed");
            break;
        }
        // md5sum prints the hex digest, a space and the file name. The first token's 32 hex
        // characters decode to 16 bytes, which base64 turns into the 24-character Content-MD5
        // value.
        const QByteArray hex = md5sum.readAllStandardOutput().split(' ').value(0);
        const QString contentMd5 = QString::fromLatin1(QByteArray::fromHex(hex).toBase64());
        const QString key = QStringLiteral("curl/%1.apk").arg(n++);
        // The Content-MD5, Date and x-zorbe-acl values signed here, together with /bucket/key, are
        // the ones curl sends as headers below, so a change must be made in both places.
        const QString date = ZorbeClient::httpDate(QDateTime::currentDateTimeUtc());
        const QString authorization =
            *ZorbeClient::_sign(contentMd5, date, QStringLiteral("x-zorbe-acl:public-read"),
                                QStringLiteral("/%1/%2").arg(QString::fromStdString(kBucket), key));

        QProcess curl;
        // -w %{http_code} makes curl print only the status code, which is checked against 200
        // below. The empty Expect: header stops curl from sending Expect: 100-continue for the
        // upload.
        curl.start(QStringLiteral("curl"), {QStringLiteral("-sS"),
                                            QStringLiteral("-o"),
                                            QStringLiteral("/dev/null"),
                                            QStringLiteral("-w"),
                                            QStringLiteral("%{http_code}"),
                                            QStringLiteral("-T"),
                                            f.file,
                                            QStringLiteral("-H"),
                                            QStringLiteral("Content-MD5: ") + contentMd5,
                                            QStringLiteral("-H"),
                                            QStringLiteral("Date: ") + date,
                                            QStringLiteral("-H"),
                                            QStringLiteral("x-zorbe-acl: public-read"),
                                            QStringLiteral("-H"),
                                            QStringLiteral("Authorization: ") + authorization,
                                            QStringLiteral("-H"),
                                            QStringLiteral("Content-Type: application/octet-stream"),
                                            QStringLiteral("-H"),
                                            QStringLiteral("Expect:"),
                                            f.peer.endpoint() + QLatin1Char('/') + key});
        // If curl did not finish, or the status was anything but 200, the benchmark is skipped.
        if (!curl.waitForFinished(-1) || curl.readAllStandardOutput() != "200") {
            state.SkipWithError("curl upload was not accepted");
            break;
        }
    }
    // Clears the credentials set above; the other benchmarks set their own before they upload.
    ZorbeClient::setCredentials({});
    state.SetBytesProcessed(state.iterations() * f.bytes);
}

// UseRealTime reports wall-clock time, which covers the worker-thread digest and the in-process
// peer and not only this thread's CPU time. A fixed three iterations bounds each run over the
// large file.
BENCHMARK(BM_ZorbeClientPutFile)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZorbeDigestOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_ZorbePutOnly)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();
BENCHMARK(BM_Md5sumThenCurlUpload)->Iterations(3)->Unit(benchmark::kMillisecond)->UseRealTime();

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    benchmark::Initialize(&argc, argv);
    // Exits 1 when a command-line argument is left that the benchmark library did not recognise.
    if (benchmark::ReportUnrecognizedArguments(argc, argv)) {
        return 1;
    }
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
    return 0;
}
