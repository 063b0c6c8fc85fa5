// The upload stages shared by packaging and fast upload, and the fast upload job itself.
#include <QFileInfo>
#include <QFuture>
#include <QPromise>
#include <QRegularExpression>
#include <QThreadPool>
#include <QTime>

#include <QCoro/QCoroFuture>
#include <QCoro/QCoroTimer>

#include "core/command_util.h"
#include "models/workshop/work_shop_shared.h"
#include "models/workshop/work_shop_vm.h"
#include "services/pgy/pgy_upload_util.h"
#include "services/zorbe/zorbe_client.h"
#include "store/records/upload_platforms.h"

namespace velmora {

using namespace Qt::StringLiterals;
using namespace workshop;

namespace {

// The last non-empty component of a path written with either separator.
QString lastPathComponent(const QString& path)
{
    static const QRegularExpression separators(u"[/\\\\]"_s);
    const QStringList parts = path.split(separators, Qt::SkipEmptyParts);
    return parts.isEmpty() ? QString() : parts.last();
}

// These prefixes are written before the key in failure texts and searched for by earlierKeys, so
// changing either text stops keys in older history from being found.
const QString kObjectLinePrefix = u"对象: "_s;
const QString kPgyKeyLinePrefix = u"pgy构建: "_s;

// The file's MD5 off the main thread: an APK of a hundred megabytes takes a noticeable moment.
QCoro::Task<std::optional<QByteArray>> md5OnWorker(QString file)
{
    // The promise is shared with the worker lambda, so it outlives this coroutine's suspension;
    // the future resumes the coroutine once the worker has added the result and called finish().
    auto promise = std::make_shared<QPromise<std::optional<QByteArray>>>();
    QFuture<std::optional<QByteArray>> future = promise->future();
    promise->start();
    QThreadPool::globalInstance()->start([promise, file] {
        promise->addResult(ZorbeClient::getFileMd5Bytes(file));
        promise->finish();
    });
    co_return co_await future;
}

// The keys that failed uploads of this APK wrote into their failure texts after `prefix`, newest first.
QStringList earlierKeys(const ProjectRecordEntity& record, const QString& apk, const QString& prefix)
{
    // Walks the history newest first, skipping null and successful entries. A result that parses
    // as MyAppInfo is searched in its errMessage, otherwise the raw text is. Only texts naming the
    // APK in brackets count, and each distinct key is collected once, so a line "对象:
    // velmora/proj/x.apk" yields "velmora/proj/x.apk".
    QStringList keys;
    // The upload failure texts put the APK path between brackets; matching the bracketed form
    // keeps a longer path that merely contains this one from counting.
    const QString named = u'[' + apk + u']';
    const QList<JobHistoryEntityPtr> entries = record.jobHistoryList.value_or(QList<JobHistoryEntityPtr>());
    for (auto entry = entries.crbegin(); entry != entries.crend(); ++entry) {
        if (!*entry || (*entry)->success.value_or(false)) {
            continue;
        }
        const QString result = (*entry)->jobResult.value_or(QString());
        const Result<MyAppInfo> info = MyAppInfo::fromJsonString(result);
        const QString text = info ? info->errMessage.value_or(QString()) : result;
        if (!text.contains(named)) {
            continue;
        }
        for (const QString& line : text.split(u'\n')) {
            const QString trimmed = line.trimmed();
            if (trimmed.startsWith(prefix)) {
                const QString key = trimmed.mid(prefix.size()).trimmed();
                if (!key.isEmpty() && !keys.contains(key)) {
                    keys.append(key);
                }
            }
        }
    }
    return keys;
}

// The line a Pgyer failure carries once the service gave the build a key: the file may have arrived
// and been published although this job saw no success, and a fast upload of the APK then asks first.
QString pgyKeyLine(const std::optional<PgyEntity>& pgy)
{
    // An absent entity or an empty key yields an empty string, so the failure text gets no key
    // line.
    const QString key = pgy ? pgy->key.value_or(QString()) : QString();
    return key.isEmpty() ? QString() : u" "_s + kPgyKeyLinePrefix + key + u"\n"_s;
}

} // namespace

// Compares the local MD5 with each earlier key's stored object in order and returns the address of
// the first match. No keys, an unreadable file or no match yield nullopt, which the caller takes
// as upload again. A failed query only logs and moves on to the next key.
QCoro::Task<std::optional<QString>> WorkShopVm::sameObjectUploaded(QString apk, QStringList keys)
{
    if (keys.isEmpty()) {
        addNewLogLine(u"没有该apk之前上传失败的记录，直接上传"_s);
        co_return std::nullopt;
    }
    const std::optional<QByteArray> local = co_await md5OnWorker(apk);
    // Without a local MD5 there is nothing to compare, so the upload goes ahead.
    if (!local) {
        co_return std::nullopt;
    }
    for (const QString& key : keys) {
        const ZorbeObjectHead head = co_await ZorbeClient::head(key);
        if (head.errorText) {
            addNewLogLine(u"查询对象存储中之前上传的文件 "_s + key + u" 失败: "_s + *head.errorText);
        } else if (!head.exists) {
            addNewLogLine(u"对象存储中没有之前上传的文件 "_s + key);
        } else if (head.md5 == local) {
            addNewLogLine(u"对象存储中已有相同的文件 "_s + key + u"，不再重复上传"_s);
            co_return head.url;
        } else {
            addNewLogLine(u"对象存储中的文件 "_s + key + u" 与本地apk不同"_s);
        }
    }
    addNewLogLine(u"对象存储中没有相同的文件，重新上传"_s);
    co_return std::nullopt;
}

// Asks Pgyer about each earlier build key in order and returns the first key whose answer has a
// 2xx status, code 0 and data, together with that answer. Failed queries and unpublished builds
// are logged and skipped.
QCoro::Task<std::optional<std::pair<QString, ReleaseResultEntity>>> WorkShopVm::publishedPgyBuild(QStringList keys)
{
    if (keys.isEmpty()) {
        addNewLogLine(u"没有该apk之前上传pgy失败的记录，直接上传"_s);
        co_return std::nullopt;
    }
    for (const QString& key : keys) {
        const PgyUploadUtil::BuildInfoAnswer answer = co_await PgyUploadUtil::getInstance().queryBuildInfo(key);
        const std::optional<int> code = answer.result ? answer.result->code : std::nullopt;
        // Any status outside 200 to 299 counts as a failed query; status 0 logs only the reason
        // text.
        if (answer.status < 200 || answer.status > 299) {
            addNewLogLine(
                u"查询pgy中之前上传的构建 "_s + key + u" 失败: "_s +
                (answer.status == 0 ? answer.reason : QString::number(answer.status) + u"  "_s + answer.reason));
        } else if (code == 0 && answer.result->data) {
            addNewLogLine(u"pgy中之前上传的构建 "_s + key + u" 已发布，不再重复上传"_s);
            co_return std::pair{key, *answer.result};
        } else {
            addNewLogLine(u"pgy中之前上传的构建 "_s + key + u" 未发布 (code "_s +
                          (code ? QString::number(*code) : u"无"_s) + u")"_s);
        }
    }
    addNewLogLine(u"pgy中没有已发布的之前上传的构建，重新上传"_s);
    co_return std::nullopt;
}

// Reads the git log first and fails with only data and log set if that fails. A fast upload then
// reuses an earlier object holding the same bytes. Otherwise the APK goes up under a fresh
// time-stamped key and the returned address is stored for the result stage.
QCoro::Task<OrderExecuteResult> WorkShopVm::actUploadToZorbe()
{
    const quint64 attempt = currentAttempt();
    const QString apk = m_outputs.apkToUpload.value_or(QString());
    const QString workDir = projectWorkDir();
    const ExecuteResult log = co_await CommandUtil::getInstance().gitLog(workDir);
    if (!isCurrentAttempt(attempt)) {
        co_return staleAttempt();
    }
    if (log.exitCode != 0) {
        // Built by hand with the fixed text as data and log and no message.
        OrderExecuteResult failed;
        failed.data = kGitLogFailed;
        failed.executeLog = kGitLogFailed;
        co_return failed;
    }
    // A fast upload first asks whether an earlier, failed upload of the same APK arrived after all.
    if (m_job.earlierObjectKeys) {
        const std::optional<QString> existing = co_await sameObjectUploaded(apk, *m_job.earlierObjectKeys);
        if (!isCurrentAttempt(attempt)) {
            co_return staleAttempt();
        }
        if (existing) {
            m_outputs.zorbeDownloadUrl = existing;
            co_return OrderExecuteResult::success(u"Zorbe上传成功(文件已在对象存储中),下载地址为 "_s + *existing,
                                                  log.res);
        }
    }
    // The key is "velmora/", the last component of the work directory, "/", _nowTime() and the
    // APK's file name; a work directory ending in "proj" and app.apk give "velmora/proj/" plus the
    // time plus "app.apk".
    const auto makeKey = [&] {
        return u"velmora/"_s + lastPathComponent(workDir) + u'/' + _nowTime() + QFileInfo(apk).fileName();
    };
    QString objectKey = makeKey();
    // Keys go by the second: a new upload within the second of an earlier one whose object holds
    // other bytes waits for the next second rather than overwrite that object.
    for (int wait = 0; wait < 3 && m_job.earlierObjectKeys && m_job.earlierObjectKeys->contains(objectKey); ++wait) {
        // Sleeps to just past the next whole second: at millisecond 400 it waits 601 ms. After
        // three waits the key is used even if it still matches an earlier one.
        co_await QCoro::sleepFor(std::chrono::milliseconds(1001 - QTime::currentTime().msec()));
        if (!isCurrentAttempt(attempt)) {
            co_return staleAttempt();
        }
        objectKey = makeKey();
    }
    const Result<QString> response = co_await ZorbeClient::putFile(apk, objectKey);
    // An upload that outlived its time limit must not replace the address of a later, successful one.
    if (!isCurrentAttempt(attempt)) {
        co_return staleAttempt();
    }
    // Set from the response whether or not it succeeded, before either outcome returns.
    m_outputs.zorbeDownloadUrl = response.toOptional();
    if (response) {
        co_return OrderExecuteResult::success(u"Zorbe上传成功,下载地址为 "_s + *response, log.res);
    }
    // The key stays in the text: the bytes may have arrived although no answer said so, and a fast
    // upload of this APK then asks for them before sending them again.
    // On a line of its own before the error, as the job's closing words follow the error.
    const QString text =
        u"Zorbe上传失败, \n ["_s + apk + u"]  \n "_s + kObjectLinePrefix + objectKey + u"\n "_s + response.error();
    co_return OrderExecuteResult::failure(text, text);
}

// Reads the APK's name, version and package with aapt, adds the file size, the job texts, the
// Zorbe address and the platform index, and yields the MyAppInfo with its JSON as log. A missing
// path, a missing file or an unreadable APK fails the stage.
QCoro::Task<OrderExecuteResult> WorkShopVm::actGenerateZorbeUploadRes()
{
    const quint64 attempt = currentAttempt();
    // A missing path fails with data only; a missing file skips aapt and falls through to the
    // generic failure below.
    if (!m_outputs.apkToUpload) {
        OrderExecuteResult failed;
        failed.data = u"error : apkToUpload is null!"_s;
        co_return failed;
    }
    const QString apk = *m_outputs.apkToUpload;
    const QFileInfo file(apk);
    if (file.exists()) {
        const qint64 size = file.size();
        const ExecuteResult result = co_await CommandUtil::getInstance().aapt(apk);
        if (!isCurrentAttempt(attempt)) {
            co_return staleAttempt();
        }
        // Without data from aapt, any text the command returned is only logged, and the stage ends
        // in the generic failure.
        if (result.data) {
            MyAppInfo info;
            info.buildFileSize = QString::number(size);
            info.buildName = result.data->appName;
            info.buildVersion = result.data->versionName;
            info.buildVersionNo = result.data->versionCode;
            info.buildIdentifier = result.data->packageName;
            info.buildDescription = m_job.appDescText;
            info.buildUpdateDescription = m_job.updateLogText;
            info.buildUpdated = _nowTime2();
            info.buildQRCodeURL = m_outputs.zorbeDownloadUrl;
            info.uploadPlatform = platformIndexText(m_job.jobUploadPlatform);
            co_return OrderExecuteResult::success(info, info.toJsonString());
        }
        if (!result.res.isEmpty()) {
            // Why the APK could not be read belongs in the log; the job's message stays as for any failure.
            addNewLogLine(u"读取 "_s + apk + u" 的应用信息失败: "_s + result.res);
        }
    }
    OrderExecuteResult failed;
    failed.executeLog = u"结果构建失败"_s;
    co_return failed;
}

// Either reuses a build an earlier failed upload left published on Pgyer or fetches a new token;
// both set m_outputs.pgyEntity for the two stages that follow.
QCoro::Task<OrderExecuteResult> WorkShopVm::actPgyTokenFetch()
{
    const quint64 attempt = currentAttempt();
    const QString apk = m_outputs.apkToUpload.value_or(QString());
    // A fast upload first asks whether an earlier, failed upload of the same APK was published after all.
    m_outputs.reusedPgyRelease.reset();
    if (m_job.earlierPgyKeys) {
        const auto published = co_await publishedPgyBuild(*m_job.earlierPgyKeys);
        if (!isCurrentAttempt(attempt)) {
            co_return staleAttempt();
        }
        if (published) {
            // Only the key is known for a reused build; actUploadToPgy then skips sending and
            // actPgyResultSearch uses the stored answer instead of asking again.
            PgyEntity reused;
            reused.key = published->first;
            m_outputs.pgyEntity = reused;
            m_outputs.reusedPgyRelease = published->second;
            const QString text = u"使用pgy中已发布的构建 "_s + published->first + u"，不再获取Token"_s;
            OrderExecuteResult result = OrderExecuteResult::success(std::monostate{}, text);
            result.msg = text;
            co_return result;
        }
    }
    const std::optional<PgyTokenEntity> token =
        co_await PgyUploadUtil::getInstance().getPgyToken(m_job.appDescText, m_job.updateLogText);
    if (!isCurrentAttempt(attempt)) {
        co_return staleAttempt();
    }
    if (!token) {
        const QString text = u"pgy token获取失败... ["_s + apk + u"]"_s;
        co_return OrderExecuteResult::failure(text, text);
    }
    m_outputs.pgyEntity = PgyEntity::fromToken(*token);
    const QString text = u"获取到的Token是 "_s + token->toString();
    OrderExecuteResult result = OrderExecuteResult::success(std::monostate{}, text);
    result.msg = text;
    co_return result;
}

// Succeeds at once when a published build is being reused; otherwise it needs a usable entity from
// the token stage before sending the file.
QCoro::Task<OrderExecuteResult> WorkShopVm::actUploadToPgy()
{
    const QString apk = m_outputs.apkToUpload.value_or(QString());
    if (m_outputs.reusedPgyRelease) {
        const QString text = u"上传成功(构建已在pgy发布,未重复发送)"_s;
        co_return OrderExecuteResult::success(text, text);
    }
    if (!m_outputs.pgyEntity || !m_outputs.pgyEntity->isOk()) {
        co_return OrderExecuteResult::failure(u"上传参数为空，流程终止!  ["_s + apk + u"]"_s);
    }
    const Result<void> sent =
        co_await PgyUploadUtil::getInstance().doUpload(*m_outputs.pgyEntity, apk, QFileInfo(apk).fileName(), logSink());
    if (sent.ok()) {
        const QString text = u"上传成功"_s;
        co_return OrderExecuteResult::success(text, text);
    }
    // The key line, when the entity has a key, lets a later fast upload of this APK ask Pgyer for
    // the build first.
    const QString text = u"上传失败,"_s + sent.error() + u" \n ["_s + apk + u"] \n"_s + pgyKeyLine(m_outputs.pgyEntity);
    co_return OrderExecuteResult::failure(text, text);
}

QCoro::Task<OrderExecuteResult> WorkShopVm::actPgyResultSearch()
{
    const quint64 attempt = currentAttempt();
    const QString apk = m_outputs.apkToUpload.value_or(QString());
    // A reused release is taken as the answer without querying the service.
    std::optional<ReleaseResultEntity> answer = m_outputs.reusedPgyRelease;
    if (!answer) {
        answer = co_await PgyUploadUtil::getInstance().checkUploadRelease(m_outputs.pgyEntity.value_or(PgyEntity{}),
                                                                          logSink());
    }
    if (!isCurrentAttempt(attempt)) {
        co_return staleAttempt();
    }
    const QString keyLine = pgyKeyLine(m_outputs.pgyEntity);
    if (!answer) {
        co_return OrderExecuteResult::failure(u" \n ["_s + apk + u"] \n"_s + keyLine);
    }
    // An answer with code 1216 ends the stage as a publish failure.
    if (answer->code == 1216) {
        const QString text = u"发布失败，流程终止, \n ["_s + apk + u"] \n"_s + keyLine;
        co_return OrderExecuteResult::failure(text, text);
    }
    if (answer->data) {
        // The answer's data becomes MyAppInfo, completed with the job's description and platform
        // index and written to the log field by field.
        if (Result<MyAppInfo> read = MyAppInfo::fromJson(*answer->data)) {
            MyAppInfo info = *read;
            info.buildDescription = m_job.appDescText;
            info.uploadPlatform = platformIndexText(m_job.jobUploadPlatform);
            const auto show = [](const std::optional<QString>& value) { return value.value_or(QString()); };
            addNewLogLine(u"应用名称: "_s + show(info.buildName));
            addNewLogLine(u"大小: "_s + show(info.buildFileSize));
            addNewLogLine(u"版本号: "_s + show(info.buildVersion));
            addNewLogLine(u"上传批次: "_s + show(info.buildBuildVersion));
            addNewLogLine(u"应用描述: "_s + show(info.buildDescription));
            addNewLogLine(u"更新日志: "_s + show(info.buildUpdateDescription));
            addNewLogLine(u"应用包名: "_s + show(info.buildIdentifier));
            addNewLogLine(u"图标地址: "_s + PgyUploadUtil::iconAddress(show(info.buildIcon)));
            addNewLogLine(u"下载短链接: "_s + show(info.buildShortcutUrl));
            addNewLogLine(u"二维码地址: "_s + show(info.buildQRCodeURL));
            addNewLogLine(u"应用更新时间: "_s + show(info.buildUpdated));
            co_return OrderExecuteResult::success(info, info.toJsonString());
        }
    }
    // Reached when the answer has no data or the data does not parse; both texts carry the APK
    // path and any key line.
    OrderExecuteResult failed;
    failed.data = u"发布结果解析失败,  \n ["_s + apk + u"] \n "_s + keyLine;
    failed.executeLog = u"发布结果解析失败,  \n ["_s + apk + u"] \n"_s + keyLine;
    co_return failed;
}

TaskStagePtr WorkShopVm::pgyTokenFetchTask()
{
    return makeStage(u"获取pgyToken"_s, &WorkShopVm::actPgyTokenFetch);
}

TaskStagePtr WorkShopVm::uploadToPgyTask()
{
    return makeStage(u"上传pgy"_s, &WorkShopVm::actUploadToPgy);
}

TaskStagePtr WorkShopVm::pgyResultSearchTask()
{
    return makeStage(u"检查pgy发布结果"_s, &WorkShopVm::actPgyResultSearch);
}

TaskStagePtr WorkShopVm::uploadToZorbeTask()
{
    return makeStage(u"上传到Tavikzorbe"_s, &WorkShopVm::actUploadToZorbe);
}

TaskStagePtr WorkShopVm::generateZorbeUploadResTask()
{
    return makeStage(u"构建打包结果"_s, &WorkShopVm::actGenerateZorbeUploadRes);
}

// Uploads an existing APK without building. It needs an upload platform, gathers the object and
// Pgyer keys that earlier failed uploads of this path left in the history, and runs only the
// upload stages.
QCoro::Task<> WorkShopVm::startFastUpload(QString apkPath)
{
    const ProjectRecordEntityPtr record = m_runningProject;
    if (!record) {
        co_return;
    }
    const PackageSettingPtr setting = record->jobSetting;
    if (!setting || !setting->selectedUploadPlatform) {
        failJobWithoutStages(u"上传参数缺失：没有为该任务选择上传方式，任务未执行 ["_s + apkPath + u"]"_s, kJobUpload);
        co_return;
    }
    m_job.jobUploadPlatform = setting->selectedUploadPlatform;
    m_job.uploadPlatformText = m_job.jobUploadPlatform->name.value_or(QString());
    m_job.apkLocationText = record->fastUploadApkPath.value_or(QString());
    // The key lists are set even when empty, so the upload stages take the asking path and log
    // that there is no earlier record before uploading directly.
    m_job.earlierObjectKeys = earlierKeys(*record, apkPath, kObjectLinePrefix);
    m_job.earlierPgyKeys = earlierKeys(*record, apkPath, kPgyKeyLinePrefix);
    initFastUploadTaskList(apkPath);

    const OrderExecuteResult closing = co_await startSchedule();
    if (closing.cancelled) {
        endCancelled(kJobUpload, closing);
        co_return;
    }
    endBuildJob(kJobUpload, closing);
}

void WorkShopVm::initFastUploadTaskList(const QString& apkPath)
{
    // No APK check stage runs in this job, so the given path becomes the file to upload here.
    m_outputs.apkToUpload = apkPath;
    // As in packaging, the kPgyIndex platform gets the Pgyer stages and any other gets the Zorbe
    // ones.
    if (m_job.jobUploadPlatform && m_job.jobUploadPlatform->index == kPgyIndex) {
        m_taskStageList << pgyTokenFetchTask() << uploadToPgyTask() << pgyResultSearchTask();
    } else {
        m_taskStageList << uploadToZorbeTask() << generateZorbeUploadResTask();
    }
    Q_EMIT changed();
}

} // namespace velmora
