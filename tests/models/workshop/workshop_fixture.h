#pragma once

#include <QString>
#include <QStringList>
#include <QTest>
#include <chrono>
#include <functional>
#include <memory>
#include <optional>

#include <QCoro/QCoroTask>

#include <gtest/gtest.h>

#include "core/timings.h"
#include "models/workshop/order_execute_result.h"
#include "models/workshop/stage_race.h"
#include "models/workshop/work_shop_vm.h"
#include "store/records/project_record_entity.h"
#include "support/run_task.h"
#include "support/temp_dir.h"

namespace velmora::test {

// Opens the stores once per test process, in a temporary folder.
void ensureStores();
void setSetting(const QString& key, const QString& value);

// Short durations for the tests and the stores; restores the timings afterwards. Every test ends
// only after the racers it left behind have finished, since they use the model.
class WorkshopTest : public ::testing::Test
{
protected:
    void SetUp() override;
    void TearDown() override;

    // Waits until the workshop is idle with an empty queue, and no racer is left running.
    bool waitIdle(WorkShopVm& vm, int timeoutMs = 60000);

private:
    Timings m_saved;
};

// A workshop test that runs real jobs: remotes and a workspace in a temporary folder, a fake JDK, and
// git, the workspace and the fixture SDK set.
class WorkshopJobTest : public WorkshopTest
{
protected:
    void SetUp() override;

    TempDir m_tmp;
    QString m_remotes;
    QString m_workspace;
    QString m_java;
};

// A git remote made in a temporary folder: a bare repository with an Android-like project on
// branch "main" (the fixture Gradle wrapper, gradle.properties, an app folder) and more branches.
class GitRemote final
{
public:
    struct Options
    {
        QString name = QStringLiteral("demo");
        bool withWrapper = true;
        // Replaces the fixture wrapper's default task listing when set.
        std::optional<QString> taskListing;
        // Branches made from main, each with one commit adding "<branch>.txt".
        QStringList branches = {QStringLiteral("dev"), QStringLiteral("release"), QStringLiteral("feature/x")};
    };

    explicit GitRemote(const QString& parentFolder, Options options);

    // The address to clone: "<folder>/<name>.git".
    QString url() const { return m_url; }

private:
    QString m_url;
};

// Runs git synchronously (test set-up only) and fails the test on a non-zero exit.
QString runGit(const QString& folder, const QStringList& arguments);

// A fake JDK: <folder>/jdk-17/bin/java. Gives the path of the java executable.
QString makeFakeJdk(const QString& folder);

ProjectRecordEntityPtr makeProject(const QString& name, const QString& gitUrl, const QString& branch);

// The history entries' stage names, in order.
QStringList stageNames(const JobHistoryEntityPtr& entry);

// Log lines without their time stamps.
QStringList logTexts(const QStringList& lines);
inline QStringList logTexts(const ExecLog& log)
{
    return logTexts(log.toStringList());
}

} // namespace velmora::test
