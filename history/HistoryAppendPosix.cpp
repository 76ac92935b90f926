// SPDX-License-Identifier: GPL-3.0-or-later
// Appending to the history on Linux: O_APPEND under flock(), so that lines of several
// processes never interleave, and a torn last line is ended before a new one follows it.

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <cerrno>
#include <filesystem>
#include <system_error>
#include <utility>

#include "history/HistoryFile.h"

namespace {

class Descriptor {
  public:
    explicit Descriptor(int fd) : m_fd(fd) {}
    ~Descriptor() {
        if (m_fd >= 0) close(m_fd);
    }
    Descriptor(const Descriptor&) = delete;
    Descriptor& operator=(const Descriptor&) = delete;
    int get() const { return m_fd; }

  private:
    int m_fd;
};

std::string ErrnoText(int code) {
    return std::generic_category().message(code);
}

bool WriteAll(int fd, const std::string& text) {
    std::size_t done = 0;
    while (done < text.size()) {
        const ssize_t wrote = write(fd, text.data() + done, text.size() - done);
        if (wrote < 0 && errno == EINTR) continue;
        if (wrote <= 0) return false;
        done += static_cast<std::size_t>(wrote);
    }
    return true;
}

}  // namespace

bool AppendHistoryLine(const std::string& path, const std::string& line, std::string& error) {
    std::error_code made;
    const std::filesystem::path folder = std::filesystem::path(path).parent_path();
    if (!folder.empty()) std::filesystem::create_directories(folder, made);
    // Read as well as append: the last byte tells whether a dead writer left its line torn.
    const Descriptor fd(open(path.c_str(), O_RDWR | O_APPEND | O_CREAT | O_CLOEXEC, 0644));
    if (fd.get() < 0) {
        error = ErrnoText(errno);
        return false;
    }
    // flock() rather than trusting O_APPEND alone: a long write may be split by the kernel,
    // and the check for a torn last line must not race with another writer's line.
    while (flock(fd.get(), LOCK_EX) != 0) {
        if (errno != EINTR) {
            error = ErrnoText(errno);
            return false;
        }
    }
    std::string text;
    const off_t size = lseek(fd.get(), 0, SEEK_END);
    char last = '\n';
    if (size > 0 && pread(fd.get(), &last, 1, size - 1) != 1) last = '\n';
    if (last != '\n') text += '\n';
    text += line;
    text += '\n';
    if (!WriteAll(fd.get(), text)) {
        error = ErrnoText(errno != 0 ? errno : EIO);
        return false;
    }
    return true;
}
