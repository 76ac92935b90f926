// SPDX-License-Identifier: GPL-3.0-or-later
// Appending to the history on Windows: FILE_APPEND_DATA, with the writers taking turns on a
// lock of one byte far past any real data, so that readers are never locked out (a Windows
// byte-range lock bars reads of the range too).

#include <windows.h>

#include <filesystem>
#include <system_error>

#include "history/HistoryFile.h"

namespace {

// Appends one line to the history file while holding an exclusive lock that the writers share. The
// append opens the file, waits for its turn, looks at the last byte, and writes the line in one
// call. FileHandle closes the file on every way out, and TurnPlace gives locking and unlocking the
// same byte to name.
class FileHandle {
  public:
    explicit FileHandle(HANDLE handle) : m_handle(handle) {}
    ~FileHandle() {
        if (m_handle != INVALID_HANDLE_VALUE) CloseHandle(m_handle);
    }
    FileHandle(const FileHandle&) = delete;
    FileHandle& operator=(const FileHandle&) = delete;
    HANDLE get() const { return m_handle; }

  private:
    HANDLE m_handle;
};

constexpr DWORD kTurnOffsetHigh = 0x7FFFFFFF;

OVERLAPPED TurnPlace() {
    OVERLAPPED place{};
    place.OffsetHigh = kTurnOffsetHigh;
    return place;
}

std::string ErrorText(DWORD code) {
    return std::system_category().message(static_cast<int>(code)) + " (error " +
           std::to_string(code) + ")";
}

}  // namespace

bool AppendHistoryLine(const std::string& path, const std::string& line, std::string& error) {
    const std::filesystem::path file(std::u8string(path.begin(), path.end()));
    std::error_code made;
    // The result in made is not examined: if the folder is still missing, CreateFileW fails and
    // reports the reason.
    if (file.has_parent_path()) std::filesystem::create_directories(file.parent_path(), made);
    // FILE_APPEND_DATA without FILE_WRITE_DATA makes each write land at the end of the file,
    // wherever the read below leaves the position. FILE_READ_DATA is there for that read.
    const FileHandle handle(CreateFileW(file.c_str(), FILE_APPEND_DATA | FILE_READ_DATA,
                                        FILE_SHARE_READ | FILE_SHARE_WRITE | FILE_SHARE_DELETE,
                                        nullptr, OPEN_ALWAYS, FILE_ATTRIBUTE_NORMAL, nullptr));
    if (handle.get() == INVALID_HANDLE_VALUE) {
        error = ErrorText(GetLastError());
        return false;
    }
    OVERLAPPED turn = TurnPlace();
    // Without LOCKFILE_FAIL_IMMEDIATELY this call waits until the other writer is done. The last
    // byte must be read only after it, or another line could arrive between the look and the
    // write.
    if (!LockFileEx(handle.get(), LOCKFILE_EXCLUSIVE_LOCK, 0, 1, 0, &turn)) {
        error = ErrorText(GetLastError());
        return false;
    }
    // Declared after handle, so it is destroyed first: the lock is released while the handle is
    // still open.
    struct Unlock {
        HANDLE handle;
        ~Unlock() {
            OVERLAPPED place = TurnPlace();
            UnlockFileEx(handle, 0, 1, 0, &place);
        }
    } unlock{handle.get()};

    std::string text;
    LARGE_INTEGER size{};
    if (GetFileSizeEx(handle.get(), &size) && size.QuadPart > 0) {
        OVERLAPPED at{};
        const ULONGLONG lastByte = static_cast<ULONGLONG>(size.QuadPart) - 1;
        at.Offset = static_cast<DWORD>(lastByte & 0xFFFFFFFF);
        // The offset is split into two halves, so files beyond 4 GiB work too.
        at.OffsetHigh = static_cast<DWORD>(lastByte >> 32);
        char last = '\n';
        DWORD read = 0;
        // If the byte cannot be read, the line is appended without an extra line end.
        if (ReadFile(handle.get(), &last, 1, &read, &at) && read == 1 && last != '\n') text += '\n';
    }
    text += line;
    text += '\n';
    DWORD wrote = 0;
    if (!WriteFile(handle.get(), text.data(), static_cast<DWORD>(text.size()), &wrote, nullptr) ||
        wrote != text.size()) {
        error = ErrorText(GetLastError());
        return false;
    }
    return true;
}
