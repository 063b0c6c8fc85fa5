// One upload of a file through Velmora's own clients, timed from outside by bench/run.sh next to the
// same upload by md5sum + curl. Exits 0 only when the server accepted it.
// Run: services_upload_once_bench put FILE BASE_URL    (digest, then the signed PUT to BASE_URL/bench/…)
//      services_upload_once_bench form FILE UPLOAD_URL (the multipart POST of the distribution service)
#include <QCoreApplication>
#include <QFileInfo>
#include <QTextStream>

#include <QCoro/QCoroTask>

#include "services/pgy/pgy_upload_util.h"
#include "services/zorbe/zorbe_client.h"
#include "wait_result.h"

namespace {

using namespace velmora;

void quietMessages(QtMsgType, const QMessageLogContext&, const QString&) {}

int put(const QString& file, const QString& base)
{
    ZorbeClient::setCredentials(
        {QStringLiteral("bench-ak"), QStringLiteral("bench-sk"), base, QStringLiteral("bench-bucket")});
    const auto response =
        waitForResult(ZorbeClient::putFile(file, QStringLiteral("bench/") + QFileInfo(file).fileName()));
    if (!response.ok()) {
        QTextStream(stderr) << response.error() << '\n';
        return 1;
    }
    return 0;
}

int form(const QString& file, const QString& endpoint)
{
    PgyEntity pgy;
    pgy.endpoint = endpoint;
    pgy.key = QStringLiteral("bench-key");
    pgy.signature = QStringLiteral("bench-signature");
    pgy.xCosSecurityToken = QStringLiteral("bench-token");
    const Result<void> sent = QCoro::waitFor(
        PgyUploadUtil::getInstance().doUpload(pgy, file, QFileInfo(file).fileName(), [](const QString&) {}));
    if (!sent.ok()) {
        QTextStream(stderr) << sent.error() << '\n';
        return 1;
    }
    return 0;
}

} // namespace

int main(int argc, char** argv)
{
    QCoreApplication app(argc, argv);
    const QStringList args = app.arguments();
    if (args.size() != 4 || (args[1] != QLatin1String("put") && args[1] != QLatin1String("form"))) {
        QTextStream(stderr) << "usage: " << args.value(0) << " put|form FILE URL\n";
        return 2;
    }
    qInstallMessageHandler(&quietMessages);
    return args[1] == QLatin1String("put") ? put(args[2], args[3]) : form(args[2], args[3]);
}
