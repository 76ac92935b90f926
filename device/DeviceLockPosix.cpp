// SPDX-License-Identifier: GPL-3.0-or-later
// The device lock on Linux: one file per device path, taken with flock().
//
// flock() rather than a record lock: it belongs to the open file, not to the process, so two
// dialogs in one process exclude each other as two processes do, and the kernel drops it the
// moment the descriptor closes, however the holder ends. The descriptor is opened O_CLOEXEC so
// that a program the holder starts does not keep the lock after the holder has gone.

#include <fcntl.h>
#include <signal.h>
#include <sys/file.h>
#include <sys/stat.h>
#include <sys/sysmacros.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <utility>

#include "device/DeviceLock.h"

namespace {

// A file descriptor, closed when it goes.
class UniqueFd {
  public:
    explicit UniqueFd(int fd = -1) : m_fd(fd) {}
    ~UniqueFd() {
        if (m_fd >= 0) close(m_fd);
    }
    UniqueFd(UniqueFd&& other) noexcept : m_fd(std::exchange(other.m_fd, -1)) {}
    UniqueFd& operator=(UniqueFd&& other) noexcept {
        std::swap(m_fd, other.m_fd);
        return *this;
    }
    UniqueFd(const UniqueFd&) = delete;
    UniqueFd& operator=(const UniqueFd&) = delete;
    int get() const { return m_fd; }
    explicit operator bool() const { return m_fd >= 0; }

  private:
    int m_fd;
};

// Writes `text` as the whole file; false when the file cannot be written (the holder's id is
// only a fallback to the kernel's table, so that is no failure of the lock).
bool ReplaceContents(int fd, const std::string& text) {
    return ftruncate(fd, 0) == 0 &&
           pwrite(fd, text.data(), text.size(), 0) == static_cast<ssize_t>(text.size());
}

}  // namespace

struct DeviceLock::Held {
    UniqueFd fd;
    bool writable = false;
    ~Held() {
        // The recorded id is cleared first, so that the file never names a process that has
        // let go; the lock itself goes with the descriptor.
        if (fd && writable) ReplaceContents(fd.get(), {});
    }
};

DeviceLock::DeviceLock(std::unique_ptr<Held> held) : m_held(std::move(held)) {}
DeviceLock::~DeviceLock() = default;
DeviceLock::DeviceLock(DeviceLock&&) noexcept = default;
DeviceLock& DeviceLock::operator=(DeviceLock&&) noexcept = default;

std::uint32_t CurrentProcessId() {
    return static_cast<std::uint32_t>(getpid());
}

namespace {

// /run/lock is where Debian keeps lock files that every user may create (root's, mode 1777);
// the temporary folder stands in where it is missing.
std::filesystem::path LockFolder() {
    if (const char* chosen = std::getenv(kLockDirVariable); chosen != nullptr && *chosen != '\0') {
        return chosen;
    }
    std::error_code error;
    if (std::filesystem::is_directory("/run/lock", error)) return "/run/lock";
    const std::filesystem::path temporary = std::filesystem::temp_directory_path(error);
    return error ? std::filesystem::path("/tmp") : temporary;
}

std::filesystem::path LockFile(const std::string& path) {
    return LockFolder() / (DeviceLockKey(path) + ".lock");
}

std::string Reason(const std::filesystem::path& file, const char* what, int code) {
    return file.string() + ": " + what + ": " + std::strerror(code);
}

// Every user who may update the device must be able to open its lock file, whoever made it
// first: a file made under a umask of 077 (-rw------- root) would otherwise shut every other
// user out of the lock. So the mode is set explicitly after creating, not left to the umask.
constexpr mode_t kLockFileMode = 0644;

// Where an existing file cannot be opened, who keeps it to themselves: the only people who can
// mend that are its owner and root.
std::string OwnerHint(const std::filesystem::path& file) {
    struct stat info {};
    if (lstat(file.c_str(), &info) != 0) return {};
    char mode[8];
    std::snprintf(mode, sizeof mode, "%04o", static_cast<unsigned>(info.st_mode & 07777));
    return " (owned by user " + std::to_string(info.st_uid) + ", mode " + mode +
           "; its owner or root can remove it)";
}

// Opens the lock file, creating it when missing. O_NOFOLLOW and the check for a regular file
// keep a link or a FIFO planted in the shared folder from being followed or blocking us;
// O_NONBLOCK keeps the open itself from waiting on one. An existing file is opened without
// O_CREAT: Linux refuses O_CREAT on another user's file in a sticky folder
// (fs.protected_regular) even when its mode would let us open it. Another user's file (mode
// 0644) opens read-only: flock() needs no write access, only the holder's id stays unwritten.
UniqueFd OpenLockFile(const std::filesystem::path& file, bool& writable, std::string& reason) {
    constexpr int kFlags = O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK | O_NOCTTY;
    for (int attempt = 0; attempt < 3; ++attempt) {
        writable = true;
        bool created = false;
        const char* failed = "cannot open";
        UniqueFd fd(open(file.c_str(), O_RDWR | kFlags));
        if (!fd && errno == EACCES) {
            writable = false;
            fd = UniqueFd(open(file.c_str(), O_RDONLY | kFlags));
            if (!fd && errno == EACCES) {
                reason = Reason(file, "cannot open", EACCES) + OwnerHint(file);
                return fd;
            }
        }
        if (!fd && errno == ENOENT) {
            writable = true;
            failed = "cannot create";
            fd = UniqueFd(open(file.c_str(), O_RDWR | O_CREAT | O_EXCL | kFlags, kLockFileMode));
            // Created by another program in between: open it as theirs.
            if (!fd && errno == EEXIST) continue;
            created = static_cast<bool>(fd);
        }
        if (!fd) {
            reason = Reason(file, failed, errno);
            return fd;
        }
        struct stat info {};
        if (fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) {
            reason = file.string() + ": not a regular file";
            return UniqueFd();
        }
        // A file that others cannot open (made so by an earlier program under a tight umask)
        // is opened up for them by whoever may: its owner or root. Where the mode of a file
        // just made cannot be set, no other user could take this lock: that is a failure.
        const bool othersShutOut = (info.st_mode & 0044) != 0044;
        const bool mayChange = created || info.st_uid == geteuid() || geteuid() == 0;
        if (othersShutOut && mayChange && fchmod(fd.get(), kLockFileMode) != 0 && created) {
            reason = Reason(file, "cannot set the mode of", errno);
            return UniqueFd();
        }
        return fd;
    }
    reason = Reason(file, "cannot create", EEXIST);
    return UniqueFd();
}

// The holder of a flock() on the file with this device and inode, from the kernel's own
// table: exact whoever created the file, and never stale. Lines read
// "1: FLOCK  ADVISORY  WRITE 4242 08:01:1234 0 EOF" (device in hex, inode in decimal); a
// waiter's line starts "1: -> FLOCK" and is skipped.
std::optional<std::uint32_t> HolderFromKernel(dev_t device, ino_t inode) {
    std::ifstream locks("/proc/locks");
    std::string line;
    while (std::getline(locks, line)) {
        std::istringstream fields(line);
        std::string number, kind, mode, access, where;
        long pid = 0;
        if (!(fields >> number >> kind >> mode >> access >> pid >> where)) continue;
        if (kind != "FLOCK" || pid <= 0) continue;
        unsigned major = 0, minor = 0;
        unsigned long long node = 0;
        if (std::sscanf(where.c_str(), "%x:%x:%llu", &major, &minor, &node) != 3) continue;
        if (makedev(major, minor) == device && node == inode) {
            return static_cast<std::uint32_t>(pid);
        }
    }
    return std::nullopt;
}

// The id the holder wrote into the file, if that process is still alive.
std::optional<std::uint32_t> HolderFromFile(int fd) {
    char text[24] = {};
    const ssize_t n = pread(fd, text, sizeof text - 1, 0);
    if (n <= 0) return std::nullopt;
    const long pid = std::strtol(text, nullptr, 10);
    if (pid <= 0) return std::nullopt;
    if (kill(static_cast<pid_t>(pid), 0) != 0 && errno != EPERM) return std::nullopt;
    return static_cast<std::uint32_t>(pid);
}

// The kernel's table answers first; the file answers where /proc is not mounted.
std::optional<std::uint32_t> HolderOf(int fd) {
    struct stat info {};
    if (fstat(fd, &info) != 0) return std::nullopt;
    if (std::ifstream("/proc/locks")) return HolderFromKernel(info.st_dev, info.st_ino);
    return HolderFromFile(fd);
}

}  // namespace

DeviceLockResult TryLockDevice(const std::string& path) {
    const std::filesystem::path file = LockFile(path);
    auto held = std::make_unique<DeviceLock::Held>();
    std::string reason;
    held->fd = OpenLockFile(file, held->writable, reason);
    if (!held->fd) return DeviceLockFailure{reason};
    // A holder that lets go between our try and our look is looked for again, so a refusal
    // names a process whenever one held the lock.
    for (int attempt = 0; attempt < 3; ++attempt) {
        if (flock(held->fd.get(), LOCK_EX | LOCK_NB) == 0) {
            if (held->writable) ReplaceContents(held->fd.get(), std::to_string(getpid()) + "\n");
            return DeviceLock(std::move(held));
        }
        if (errno != EWOULDBLOCK && errno != EINTR) {
            return DeviceLockFailure{Reason(file, "cannot lock", errno)};
        }
        if (const auto holder = HolderOf(held->fd.get())) return DeviceLockBusy{*holder};
    }
    return DeviceLockBusy{};
}

std::optional<std::uint32_t> DeviceLockHolder(const std::string& path) {
    const std::filesystem::path file = LockFile(path);
    // A look creates nothing: a device never locked has no file.
    const UniqueFd fd(open(file.c_str(), O_RDONLY | O_CLOEXEC | O_NOFOLLOW | O_NONBLOCK));
    struct stat info {};
    if (!fd || fstat(fd.get(), &info) != 0 || !S_ISREG(info.st_mode)) return std::nullopt;
    return HolderOf(fd.get());
}
