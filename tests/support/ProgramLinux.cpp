// SPDX-License-Identifier: GPL-3.0-or-later
#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <spawn.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <string_view>
#include <thread>

#include "tests/support/Permissions.h"
#include "tests/support/Program.h"

extern char** environ;

namespace testing_support {

namespace {

// Both ends of a pipe, closed when it goes.
class Pipe {
  public:
    Pipe() {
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
             std::chrono::steady_clock::time_point giveUp) {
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
        for (const Stream& s : streams) {
            if (s.open) fds[count++] = {s.pipe.ReadEnd(), POLLIN, 0};
        }
        const int ready =
            poll(fds, count, static_cast<int>(std::min<long long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR) return false;
        for (Stream& s : streams) {
            if (!s.open) continue;
            const auto fd = std::find_if(fds, fds + count,
                                         [&](const pollfd& p) { return p.fd == s.pipe.ReadEnd(); });
            if (fd == fds + count || fd->revents == 0) continue;
            const ssize_t n = read(s.pipe.ReadEnd(), buffer, sizeof buffer);
            if (n > 0) {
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
    for (std::string& s : strings) pointers.push_back(s.data());
    pointers.push_back(nullptr);
    return pointers;
}

}  // namespace

ProgramRun RunProgram(const std::vector<std::string>& args, const ProgramOptions& options) {
    ProgramRun run;
    Pipe out;
    Pipe err;
    if (args.empty() || !out.Ok() || !err.Ok()) return run;
    FileActions actions;
    posix_spawn_file_actions_addopen(actions.Get(), STDIN_FILENO, "/dev/null", O_RDONLY, 0);
    posix_spawn_file_actions_adddup2(actions.Get(), out.WriteEnd(), STDOUT_FILENO);
    posix_spawn_file_actions_adddup2(actions.Get(), err.WriteEnd(), STDERR_FILENO);
    std::vector<std::string> argStrings = args;
    std::vector<std::string> envStrings = Environment(options.environment);
    const std::vector<char*> argv = NullTerminated(argStrings);
    const std::vector<char*> envp = NullTerminated(envStrings);
    pid_t pid = 0;
    bool spawned = false;
    const auto spawn = [&] {
        spawned = posix_spawn(&pid, argv[0], actions.Get(), nullptr, argv.data(), envp.data()) == 0;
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
    if (!spawned) return run;
    run.started = true;
    // Only the program holds the write ends now: its exit ends the reading.
    out.CloseWrite();
    err.CloseWrite();

    const bool collected =
        Collect(out, err, run.out, run.err, std::chrono::steady_clock::now() + options.timeout);
    if (!collected) kill(pid, SIGKILL);
    int status = 0;
    rusage usage{};
    while (wait4(pid, &status, 0, &usage) < 0 && errno == EINTR) {
    }
    run.peakMemoryKiB = usage.ru_maxrss;
    run.finished = collected && WIFEXITED(status);
    if (run.finished) run.exitCode = WEXITSTATUS(status);
    return run;
}

}  // namespace testing_support
