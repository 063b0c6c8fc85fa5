#pragma once

#include <QStringList>
#include <functional>

#include "app/cli/cli_output.h"
#include "models/project/job_launch.h"
#include "store/records/project_record_entity.h"

namespace velmora {
class WorkShopVm;
}

namespace velmora::cli {

// Stands for the exit code of a job queued in a workshop that goes on running: the code follows
// through the host once the job ends.
inline constexpr int kExitPending = -1;

// Where a job command's job runs.
class JobHost
{
public:
    // Queues the project in the workshop (the dialog's launch step).
    using LaunchStep = std::function<LaunchOutcome(WorkShopVm&)>;
    // Turns the job's exit code into the command's (a last check once the job ended).
    using AfterJob = std::function<int(int jobExitCode)>;

    virtual ~JobHost() = default;
    // Launches the job and follows it, printing its log, stage changes and toasts to out. Gives the
    // command's exit code, or kExitPending when the end is reported later.
    virtual int run(const ProjectRecordEntityPtr& record, CliOutput& out, const LaunchStep& launch, AfterJob after) = 0;
};

// A workshop of its own, run here until the job ended; meanwhile it serves other processes over the
// local socket of the stores (their commands and jobs included) and stays until their jobs ended too.
class OwnWorkshopHost final : public JobHost
{
public:
    int run(const ProjectRecordEntityPtr& record, CliOutput& out, const LaunchStep& launch, AfterJob after) override;
};

// The workshop of this process, which keeps running (the window's, or the one of a command line
// running a job): the job is queued there and its end reported through done.
class SharedWorkshopHost final : public JobHost
{
public:
    SharedWorkshopHost(WorkShopVm& workshop, std::function<void(int exitCode)> done);
    int run(const ProjectRecordEntityPtr& record, CliOutput& out, const LaunchStep& launch, AfterJob after) override;

private:
    WorkShopVm& m_workshop;
    std::function<void(int)> m_done;
};

// Job commands: each stores the job's settings the way its dialog does, queues the project, follows
// the job to its end and prints the log, the stage changes (standard error) and the toasts.
// Exit code 0 when the job succeeded, 1 when it failed, 2 for bad arguments or a refused enqueue;
// kExitPending when the host reports the end later.
int runActivate(const QStringList& words, CliOutput& out, JobHost& host);
int runPackage(const QStringList& words, CliOutput& out, JobHost& host);
int runUpload(const QStringList& words, CliOutput& out, JobHost& host);

} // namespace velmora::cli
