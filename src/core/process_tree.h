#pragma once

#include <QProcess>
#include <chrono>
#include <memory>

#include "core/command_platform.h"

namespace velmora {

// A started command together with every process it starts, so that stopping the command ends them
// all: a Gradle wrapper's daemons and workers would otherwise hold CPU, memory and file locks after a
// time-out. On Linux and macOS the command leads a session (and process group) of its own, with no
// controlling terminal; on Windows a Job Object holds it and whatever it starts, also what detaches
// from it (nothing here allows breaking away from the job). On Linux a process that leaves the group
// with a session of its own (a Gradle daemon) is still ended: it carries the tree's marker in its
// environment. A Gradle daemon is spared when the user chose to keep it (userKeepsGradleDaemon).
//
// The platform code lives in process_tree_posix.cpp and process_tree_win.cpp; the build picks one.
// Main thread only, except that the POSIX build also ends the live trees from a handler of SIGINT,
// SIGTERM and SIGHUP (when those still have their default action), since a command in its own session
// no longer gets the terminal's Ctrl-C.
class ProcessTree final
{
public:
    // Sets up the process before its start: its command line (on Windows the exact line of the
    // invocation, started suspended until adopt()) and its own tree.
    static void prepare(QProcess& process, const Invocation& invocation);

    // Takes hold of the tree of a process that prepare() set up and that has just started (on Windows
    // it is put into its Job Object and let run). Never null; when no tree could be made, end() stops
    // the process alone.
    static std::shared_ptr<ProcessTree> adopt(QProcess& process);

    ~ProcessTree();
    ProcessTree(const ProcessTree&) = delete;
    ProcessTree& operator=(const ProcessTree&) = delete;

    // Ends every process of the tree: on Linux and macOS the terminate signal to the whole group (and
    // on Linux to the marked processes outside it) and, after timings().processStopGrace, the kill
    // signal to what is left; on Windows the job is
    // terminated at once (console programs cannot be asked to end). Later calls do nothing.
    void end();

    // For quitting: ends every tree that is still alive or waiting for its kill signal, waiting at
    // most timings().processStopGrace for the terminate signal to work, without the event loop.
    static void endAllNow();

    // Trees that may still hold processes (adopted and not yet finally killed); for tests.
    static int liveCount();

    struct Native;

private:
    explicit ProcessTree(std::unique_ptr<Native> native);
    std::unique_ptr<Native> m_native;
};

} // namespace velmora
