/*
 * Brings up the record store once per run. It checks that a folder was given and made private,
 * registers the adapters, points the box storage at the folder, opens each store in turn and
 * finally loads the secret key. The first failure becomes a StoreStartupResult carrying the file,
 * a readable reason and whether another process holds it, and a default-built result means
 * success. The blocking variant drives the same coroutine for callers without a running event
 * loop.
 */
#include "store/store_startup.h"

#include <QDebug>
#include <QDir>
#include <QStandardPaths>

#include "store/box/box.h"
#include "store/box/box_file_ops.h"
#include "store/env_config/env_config_operator.h"
#include "store/env_group/env_group_operator.h"
#include "store/project_record/project_record_operator.h"
#include "store/records/record_adapters.h"
#include "store/secret/secret_protector.h"

using namespace Qt::Literals::StringLiterals;

namespace velmora {

QString defaultStoreDirectory()
{
    const QString directory = QStandardPaths::writableLocation(QStandardPaths::CacheLocation);
    if (!directory.isEmpty()) {
        QDir().mkpath(directory);
    }
    return directory;
}

QCoro::Task<StoreStartupResult> startStores(const QString& storeDirectory)
{
    qDebug().noquote() << u"saveDb->"_s + storeDirectory;
    if (storeDirectory.isEmpty()) {
        co_return StoreStartupResult{{}, u"找不到用户缓存目录，无法打开数据库"_s};
    }
    // A folder of an older version may be readable by every local user.
    if (const Result<void> folder = boxfile::makePrivateFolder(storeDirectory); !folder.ok()) {
        co_return StoreStartupResult{storeDirectory,
                                     u"无法创建或保护存储目录 "_s + storeDirectory + u": "_s + folder.error()};
    }
    registerAdapters();
    BoxStorage::init(storeDirectory);

    using Opener = BoxOpenResult (*)();
    // A failing store ends the loop at once, so the later stores stay closed and prepare is never
    // reached.
    for (const Opener open :
         {&EnvConfigOperator::openBox, &ProjectRecordOperator::openBox, &EnvGroupOperator::openBox}) {
        const BoxOpenResult opened = open();
        if (!opened.ok()) {
            co_return StoreStartupResult{opened.filePath, opened.describe(), opened.busy};
        }
    }

    if (!co_await SecretProtector::prepare()) {
        // Not fatal: the other settings work; secret values read as empty until a key is available.
        qWarning().noquote() << u"无法取得保护密钥值所需的密钥: "_s + SecretProtector::keyFilePath();
    }
    co_return StoreStartupResult{};
}

StoreStartupResult startStoresBlocking(const QString& storeDirectory)
{
    return QCoro::waitFor(startStores(storeDirectory));
}

} // namespace velmora
