// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Running another program of the project (the command line, the demo, the window on the
// emulated kernel) and collecting what it printed, its exit status and its peak memory:
// posix_spawn on Linux, CreateProcessW on Windows.

#include <chrono>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramOptions {
    // After this long the program is killed and the run counts as not finished.
    std::chrono::milliseconds timeout = std::chrono::seconds(60);
    // "NAME=value" entries for the program's environment, on top of the caller's: each
    // replaces the caller's entry of that name.
    std::vector<std::string> environment = {};
    // Linux: the program runs without the power to open files that their modes forbid, even
    // when the suite runs as root (see Permissions.h).
    bool withoutPermissionOverride = false;
};

struct ProgramRun {
    bool started = false;    // false: it could not be started at all
    bool finished = false;   // false: it was killed when its time ran out, or by a signal
    int exitCode = -1;       // its exit status once finished
    std::string out;         // everything it wrote to its standard output
    std::string err;         // and to its standard error
    long peakMemoryKiB = 0;  // its peak resident memory (working set on Windows)
    double cpuSeconds = 0;   // the processor time it used, user and system, all its threads
};

// Runs `args` (args[0] a path to the program; all UTF-8) with the caller's environment and
// `options`, no input, collects both outputs as they come, and waits for it to end.
ProgramRun RunProgram(const std::vector<std::string>& args, const ProgramOptions& options = {});

// A program started as RunProgram starts it, left running while the caller goes on (to start
// another beside it, to kill it). Both outputs are collected as they come. options.timeout
// counts from the start. If nobody waits for it, it is killed and waited for when the object
// goes, so no test leaves a program behind.
class StartedProgram {
  public:
    StartedProgram(const std::vector<std::string>& args, const ProgramOptions& options = {});
    ~StartedProgram();
    StartedProgram(const StartedProgram&) = delete;
    StartedProgram& operator=(const StartedProgram&) = delete;

    bool Started() const;
    // Its process id; 0 when it did not start.
    std::uint32_t Pid() const;
    // Ends it at once, as a crash or `kill -9` would (SIGKILL, TerminateProcess); Wait() then
    // reports it as not finished.
    void Kill();
    // POSIX only: SIGINT, as Ctrl-C at its terminal would send it.
    void Interrupt();
    // POSIX only: what it has written to its standard output so far.
    std::string OutputSoFar() const;
    // Waits for its end (or kills it when its time runs out) and reports the run. Once only.
    ProgramRun Wait();

    struct Running;  // the platform's handles and the threads that collect the outputs

  private:
    std::unique_ptr<Running> m_running;
    bool m_waited = false;
};

// Sets `name` in this process's environment, which every program started later inherits.
void SetInheritedVariable(const std::string& name, const std::string& value);

// The arguments joined by blanks, for failure messages.
std::string CommandLine(const std::vector<std::string>& args);

// What a run printed and how it ended, for failure messages.
std::string Describe(const ProgramRun& run);

}  // namespace testing_support
