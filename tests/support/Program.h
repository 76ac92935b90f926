#pragma once

// Running another program of the project (the command line, the demo) and collecting what it
// printed, its exit status and its peak memory. POSIX.

#include <chrono>
#include <string>
#include <vector>

namespace testing_support {

struct ProgramRun {
    bool started = false;    // false: it could not be started at all
    bool finished = false;   // false: it was killed when its time ran out, or by a signal
    int exitCode = -1;       // its exit status once finished
    std::string out;         // everything it wrote to its standard output
    std::string err;         // and to its standard error
    long peakMemoryKiB = 0;  // its peak resident memory
};

// Runs `args` (args[0] a path to the program) with the caller's environment and no input,
// collects both outputs as they come, and waits for it to end. After `timeout` the program is
// killed and the run counts as not finished.
ProgramRun RunProgram(const std::vector<std::string>& args,
                      std::chrono::milliseconds timeout = std::chrono::seconds(60));

// The arguments joined by blanks, for failure messages.
std::string CommandLine(const std::vector<std::string>& args);

}  // namespace testing_support
