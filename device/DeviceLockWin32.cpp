// SPDX-License-Identifier: GPL-3.0-or-later
// The device lock on Windows: a named mutex per device path, and beside it a small named
// mapping in which the holder keeps its process id for the programs it refuses.
//
// A mutex, because Windows hands one whose holder died to the next taker as abandoned: a
// killed update never leaves its device locked. Names live in the "Global\" namespace so that
// every session's programs see them.
//
// Every user who may update the device must be able to take its lock, whoever made the mutex
// first: the default security of a named object lets only its creator (and administrators)
// open it, so a mutex an administrator made would shut a standard user out, and a fallback to
// another namespace would let the two write one device at once. So the objects are made with
// a security descriptor that lets everyone wait on and release the mutex (and read and write
// the holder's id), and opened asking for no more than that. Where the lock still cannot be
// had, that is a failure the caller refuses on, never a lock in a namespace others do not see.

#include <windows.h>
// windows.h first: sddl.h needs its types.
#include <sddl.h>

#include <cstdlib>
#include <cstring>

#include "device/DeviceLock.h"
#include "device/win32/Win32Handle.h"

struct DeviceLock::Held {
    UniqueHandle mutex;
    UniqueHandle holder;  // the mapping with our id, kept while we hold the mutex
    ~Held() {
        if (!mutex) return;
        // The id goes before the mutex, so a program refused later never reads ours.
        if (holder) {
            if (void* view = MapViewOfFile(holder.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD))) {
                *static_cast<volatile DWORD*>(view) = 0;
                UnmapViewOfFile(view);
            }
        }
        ReleaseMutex(mutex.get());
    }
};

DeviceLock::DeviceLock(std::unique_ptr<Held> held) : m_held(std::move(held)) {}
DeviceLock::~DeviceLock() = default;
DeviceLock::DeviceLock(DeviceLock&&) noexcept = default;
DeviceLock& DeviceLock::operator=(DeviceLock&&) noexcept = default;

std::uint32_t CurrentProcessId() {
    return GetCurrentProcessId();
}

namespace {

// The key of the lock, in the namespace TRAVENQUORIDEX_LOCK_DIR chooses: named objects have
// no folder, so the variable's value goes in front of the path, as a folder would, and the
// whole is escaped and bounded like a path (names are limited to MAX_PATH characters).
std::wstring KeyOf(const std::string& path) {
    const char* scope = std::getenv(kLockDirVariable);
    const std::string key = scope != nullptr && *scope != '\0'
                                ? DeviceLockKey(std::string(scope) + '/' + path)
                                : DeviceLockKey(path);
    return std::wstring(key.begin(), key.end());  // ASCII after escaping
}

std::string ErrorText(const char* what, DWORD code) {
    return std::string(what) + ": error " + std::to_string(code);
}

constexpr wchar_t kPrefix[] = L"Global\\";
// Everyone (WD) may wait on the mutex and release it (SYNCHRONIZE | MUTEX_MODIFY_STATE), and
// query, read and write the holder's mapping (SECTION_QUERY | SECTION_MAP_WRITE |
// SECTION_MAP_READ); nobody but the system and administrators may change the object.
constexpr wchar_t kMutexSecurity[] = L"D:(A;;0x00100001;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr wchar_t kMappingSecurity[] = L"D:(A;;0x00000007;;;WD)(A;;GA;;;SY)(A;;GA;;;BA)";
constexpr DWORD kMutexAccess = SYNCHRONIZE | MUTEX_MODIFY_STATE;

// A security descriptor built from SDDL, and the attributes that hand it to a Create call.
class SecurityAttributes {
  public:
    explicit SecurityAttributes(const wchar_t* sddl) {
        PSECURITY_DESCRIPTOR descriptor = nullptr;
        if (ConvertStringSecurityDescriptorToSecurityDescriptorW(sddl, SDDL_REVISION_1, &descriptor,
                                                                 nullptr)) {
            m_descriptor.reset(descriptor);
        }
        m_attributes.nLength = sizeof m_attributes;
        m_attributes.bInheritHandle = FALSE;
        m_attributes.lpSecurityDescriptor = m_descriptor.get();
    }
    // The attributes point into the descriptor this object owns.
    SecurityAttributes(const SecurityAttributes&) = delete;
    SecurityAttributes& operator=(const SecurityAttributes&) = delete;
    // Null where the descriptor could not be built: the object then gets the default one.
    SECURITY_ATTRIBUTES* get() { return m_descriptor ? &m_attributes : nullptr; }

  private:
    UniqueLocalMemory m_descriptor;  // allocated by the system with LocalAlloc
    SECURITY_ATTRIBUTES m_attributes{};
};

UniqueHandle OpenMutex(const std::wstring& key, DWORD& error) {
    SecurityAttributes security(kMutexSecurity);
    UniqueHandle mutex(CreateMutexExW(security.get(), (kPrefix + key).c_str(), 0, kMutexAccess));
    if (!mutex) error = GetLastError();
    return mutex;
}

std::wstring HolderName(const std::wstring& prefix, const std::wstring& key) {
    return prefix + key + L"-holder";
}

// The id kept in the holder's mapping: 0 when there is none or it names nobody.
DWORD ReadHolder(const std::wstring& name) {
    const UniqueHandle mapping(OpenFileMappingW(FILE_MAP_READ, FALSE, name.c_str()));
    if (!mapping) return 0;
    const void* view = MapViewOfFile(mapping.get(), FILE_MAP_READ, 0, 0, sizeof(DWORD));
    if (view == nullptr) return 0;
    const DWORD pid = *static_cast<const volatile DWORD*>(view);
    UnmapViewOfFile(view);
    return pid;
}

}  // namespace

DeviceLockResult TryLockDevice(const std::string& path) {
    const std::wstring key = KeyOf(path);
    const std::wstring prefix = kPrefix;
    DWORD error = 0;
    auto held = std::make_unique<DeviceLock::Held>();
    held->mutex = OpenMutex(key, error);
    if (!held->mutex) return DeviceLockFailure{ErrorText("CreateMutexExW", error)};

    // WAIT_ABANDONED: the holder died holding it, so it is ours now.
    const DWORD wait = WaitForSingleObject(held->mutex.get(), 0);
    if (wait == WAIT_TIMEOUT) return DeviceLockBusy{ReadHolder(HolderName(prefix, key))};
    if (wait != WAIT_OBJECT_0 && wait != WAIT_ABANDONED) {
        const DWORD code = GetLastError();
        held->mutex.reset();
        return DeviceLockFailure{ErrorText("WaitForSingleObject", code)};
    }
    SetLastError(ERROR_SUCCESS);  // only "already exists" is of interest, and only now
    SecurityAttributes security(kMappingSecurity);
    held->holder.reset(CreateFileMappingW(INVALID_HANDLE_VALUE, security.get(), PAGE_READWRITE, 0,
                                          sizeof(DWORD), HolderName(prefix, key).c_str()));
    const bool existed = GetLastError() == ERROR_ALREADY_EXISTS;
    void* view = held->holder
                     ? MapViewOfFile(held->holder.get(), FILE_MAP_WRITE, 0, 0, sizeof(DWORD))
                     : nullptr;
    if (view != nullptr) {
        auto* pid = static_cast<volatile DWORD*>(view);
        // A mutex is the thread's own to take again: a mapping that still names a holder
        // after a clean take means this very thread holds the lock already (a holder that
        // died leaves the mutex abandoned instead). That second take is refused like any.
        if (existed && wait == WAIT_OBJECT_0 && *pid != 0) {
            const DWORD holder = *pid;
            UnmapViewOfFile(view);
            ReleaseMutex(held->mutex.get());
            held->holder.reset();
            held->mutex.reset();
            return DeviceLockBusy{holder};
        }
        *pid = GetCurrentProcessId();
        UnmapViewOfFile(view);
    }
    return DeviceLock(std::move(held));
}

std::optional<std::uint32_t> DeviceLockHolder(const std::string& path) {
    if (const DWORD pid = ReadHolder(HolderName(kPrefix, KeyOf(path))); pid != 0) return pid;
    return std::nullopt;
}
