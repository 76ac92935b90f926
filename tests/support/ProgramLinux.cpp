// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <stdlib.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <mutex>
#include <string_view>
#include <thread>

#include "tests/support/Permissions.h"
#include "tests/support/Program.h"

// Runs a program with empty input and both outputs on pipes, and reports how it ended and what it
// used. The constructor spawns it and starts a collector thread, which appends what the pipes
// deliver to the run's texts until both have ended or the time limit passes. Wait joins that
// thread, reaps the process and fills in the rest of the result; the destructor kills and waits if
// nobody has waited. OutputSoFar shares the texts under a mutex, and Kill and Interrupt act only
// before Wait has begun.
extern char** environ;

namespace testing_support {

namespace {

// Both ends of a pipe, closed when it goes.
class Pipe {
  public:
    Pipe() {
        // Close-on-exec keeps these descriptors out of the programs started from here: a stray
        // copy of a write end would hold the pipe open, and its end would not be seen.
        if (pipe2(m_fds, O_CLOEXEC) != 0) m_fds[0] = m_fds[1] = -1;
    }
    ~Pipe() {
        CloseRead();
        CloseWrite();
    }
    Pipe(const Pipe&) = delete;
    Pipe& operator=(const Pipe&) = delete;

    bool Ok() const { return m_fds[0] >= 0; }
    int ReadEnd() const { return m_fds[0]; }
    int WriteEnd() const { return m_fds[1]; }
    void CloseRead() { Close(m_fds[0]); }
    void CloseWrite() { Close(m_fds[1]); }

  private:
    // Resets the caller's descriptor to -1, so a second close, as by the destructor after
    // CloseWrite, does nothing rather than close a number since given to another file.
    static void Close(int& fd) {
        if (fd >= 0) close(fd);
        fd = -1;
    }
    int m_fds[2] = {-1, -1};
};

class FileActions {
  public:
    FileActions() { posix_spawn_file_actions_init(&m_actions); }
    ~FileActions() { posix_spawn_file_actions_destroy(&m_actions); }
    FileActions(const FileActions&) = delete;
    FileActions& operator=(const FileActions&) = delete;
    posix_spawn_file_actions_t* Get() { return &m_actions; }

  private:
    posix_spawn_file_actions_t m_actions;
};

// Reads both pipes until the program has closed them or `giveUp` has passed. Both are read
// as they fill: a program that fills one pipe while the other is not being read would stall.
bool Collect(Pipe& out, Pipe& err, std::string& outText, std::string& errText,
             std::mutex& textMutex, std::chrono::steady_clock::time_point giveUp) {
    struct Stream {
        Pipe& pipe;
        std::string& text;
        bool open = true;
    } streams[] = {{out, outText}, {err, errText}};
    char buffer[4096];
    while (streams[0].open || streams[1].open) {
        const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            giveUp - std::chrono::steady_clock::now());
        if (left.count() <= 0) return false;
        pollfd fds[2];
        nfds_t count = 0;
        // A closed stream is left out, so err may stand at index 0; results are therefore looked
        // up by descriptor below.
        for (const Stream& s : streams) {
            if (s.open) fds[count++] = {s.pipe.ReadEnd(), POLLIN, 0};
        }
        // One wait lasts at most 1000 ms, which also keeps the value within int; with 2500 ms left
        // and no output the loop waits 1000, 1000, then about 500.
        const int ready =
            poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) return false;
        for (Stream& s : streams) {
            if (!s.open) continue;
            const auto fd = std::find_if(fds, fds + count,
                                         [&](const pollfd& p) { return p.fd == s.pipe.ReadEnd(); });
            // Whatever poll reports leads to a read, not just POLLIN: a hang-up with no data left
            // gives a read of 0, which ends the stream.
            if (fd == fds + count || fd->revents == 0) continue;
            const ssize_t n = read(s.pipe.ReadEnd(), buffer, sizeof buffer);
            if (n > 0) {
                std::lock_guard lock(textMutex);
                s.text.append(buffer, static_cast<std::size_t>(n));
            } else if (n == 0 || errno != EINTR) {
                s.open = false;
            }
        }
    }
    return true;
}

// The caller's environment with `extra` on top, as "NAME=value" entries.
std::vector<std::string> Environment(const std::vector<std::string>& extra) {
    // Whole names are compared: "LANG=C" in `extra` drops the caller's "LANG=de" but leaves
    // "LANGUAGE=de". An entry without '=' is all name.
    const auto nameOf = [](std::string_view entry) { return entry.substr(0, entry.find('=')); };
    std::vector<std::string> entries;
    for (char** e = environ; *e != nullptr; ++e) {
        const std::string_view entry = *e;
        const bool replaced = std::any_of(extra.begin(), extra.end(), [&](const std::string& x) {
            return nameOf(x) == nameOf(entry);
        });
        if (!replaced) entries.emplace_back(entry);
    }
    entries.insert(entries.end(), extra.begin(), extra.end());
    return entries;
}

// Pointers into `strings` for argv and envp, ending with the null pointer.
std::vector<char*> NullTerminated(std::vector<std::string>& strings) {
    std::vector<char*> pointers;
    // The pointers hold only while `strings` is neither changed nor destroyed, so the caller keeps
    // it until the spawn is done.
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

struct StartedProgram::Running {
    Pipe out;
    Pipe err;
    pid_t pid = 0;
    bool killed = false;
    // Set by the collector when both streams ended in time; a plain bool will do because Wait
    // reads it only after the join.
    bool collected = false;
    ProgramRun run;
    std::mutex textMutex;  // the outputs grow on the collector's thread
    std::thread collector;
};

StartedProgram::StartedProgram(const std::vector<std::string>& args, const ProgramOptions& options)
    : m_running(std::make_unique<Running>()) {
    Running& r = *m_running;
    if (args.empty() || !r.out.Ok() || !r.err.Ok()) return;
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), r.out.WriteEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.Get(), r.err.WriteEnd(), STDERR_FILENO);
    std::vector<std::string> argStrings = args;
    std::vector<std::string> envStrings = Environment(options.environment);
    const std::vector<char*> argv = NullTerminated(argStrings);
    const std::vector<char*> envp = NullTerminated(envStrings);
    bool spawned = false;
    const auto spawn = [&] {
        spawned =
            posix_spawn(&r.pid, argv[0], actions.Get(), nullptr, argv.data(), envp.data()) == 0;
    };
    if (options.withoutPermissionOverride) {
        // The bounding set belongs to the thread: one of its own gives the power up for good,
        // starts the program, which inherits the set, and ends. A user has nothing to give up
        // and starts it all the same.
        std::thread([&] {
            GiveUpPermissionOverrideForGood();
            spawn();
        }).join();
    } else {
        spawn();
    }
    if (!spawned) return;
    r.run.started = true;
    // Only the program holds the write ends now: its exit ends the reading.
    r.out.CloseWrite();
    r.err.CloseWrite();
    const auto giveUp = std::chrono::steady_clock::now() + options.timeout;
    // The thread works on the Running object by reference, so it must be joined before that goes:
    // by Wait, or by the destructor through Wait.
    r.collector = std::thread([&r, giveUp] {
        r.collected = Collect(r.out, r.err, r.run.out, r.run.err, r.textMutex, giveUp);
    });
}

StartedProgram::~StartedProgram() {
    if (!m_waited && Started()) {
        Kill();
        Wait();
    }
}

bool StartedProgram::Started() const {
    return m_running->run.started;
}

std::uint32_t StartedProgram::Pid() const {
    return Started() ? static_cast<std::uint32_t>(m_running->pid) : 0;
}

void StartedProgram::Kill() {
    // Once Wait has reaped the process, its number may belong to another one, hence no signal from
    // then on.
    if (!Started() || m_waited) return;
    m_running->killed = true;
    kill(m_running->pid, SIGKILL);
}

void StartedProgram::Interrupt() {
    if (!Started() || m_waited) return;
    kill(m_running->pid, SIGINT);
}

std::string StartedProgram::OutputSoFar() const {
    std::lock_guard lock(m_running->textMutex);
    return m_running->run.out;
}

ProgramRun StartedProgram::Wait() {
    Running& r = *m_running;
    if (m_waited || !Started()) return r.run;
    m_waited = true;
    // Joined before wait4, because the collector keeps the time limit; after the join the texts
    // can be read without the lock.
    r.collector.join();
    if (!r.collected) kill(r.pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(r.pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    r.run.peakMemoryKiB = usage.ru_maxrss;
    // User and system time together: 1 s 250000 µs and 0 s 500000 µs give 1 + 0.75 = 1.75.
    r.run.cpuSeconds = static_cast<double>(usage.ru_utime.tv_sec + usage.ru_stime.tv_sec) +
                       static_cast<double>(usage.ru_utime.tv_usec + usage.ru_stime.tv_usec) * 1e-6;
    // A program ended by a signal has no exit status, so it is not finished and exitCode keeps its
    // initial value.
    r.run.finished = r.collected && WIFEXITED(status);
    if (r.run.finished) r.run.exitCode = WEXITSTATUS(status);
    return r.run;
}

ProgramRun RunProgram(const std::vector<std::string>& args, const ProgramOptions& options) {
    return StartedProgram(args, options).Wait();
}

void SetInheritedVariable(const std::string& name, const std::string& value) {
    setenv(name.c_str(), value.c_str(), 1);
}

}  // namespace testing_support
