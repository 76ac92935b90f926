// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <windows.h>

#include <utility>

// One owner for every kind of Win32 handle: it gives back what it holds exactly once, when it
// goes or is reset, and hands it on when moved. A kind says what its handles are, which values
// stand for none, and how one is given back:
//
//     struct Kind {
//         using Type = HANDLE;                // a pointer-like handle type; null is none
//         static bool Valid(Type value);      // false for every failure value of its API
//         static void Close(Type value);      // called once, for a valid value only
//     };
//
// Kinds of the system's own APIs are below; a source that alone uses an API (SetupAPI's device
// information sets) keeps its kind to itself.
template <typename Kind>
class UniqueOwner {
  public:
    using Type = typename Kind::Type;

    UniqueOwner() = default;
    // Takes `value`; a failure value (INVALID_HANDLE_VALUE, null) leaves the owner empty.
    explicit UniqueOwner(Type value) : m_value(Kind::Valid(value) ? value : Type{}) {}
    ~UniqueOwner() { reset(); }
    UniqueOwner(UniqueOwner&& other) noexcept : m_value(std::exchange(other.m_value, Type{})) {}
    UniqueOwner& operator=(UniqueOwner&& other) noexcept {
        if (this != &other) reset(std::exchange(other.m_value, Type{}));
        return *this;
    }
    UniqueOwner(const UniqueOwner&) = delete;
    UniqueOwner& operator=(const UniqueOwner&) = delete;

    Type get() const { return m_value; }
    explicit operator bool() const { return m_value != Type{}; }
    // Gives back what it holds and takes `value` (a failure value: nothing).
    void reset(Type value = Type{}) {
        if (m_value != Type{}) Kind::Close(m_value);
        m_value = Kind::Valid(value) ? value : Type{};
    }

  private:
    Type m_value{};
};

namespace win32_kind {

// A kernel object: a file, event, mutex, mapping, process or thread. CreateFile fails with
// INVALID_HANDLE_VALUE, the others with null: both are none.
struct KernelObject {
    using Type = HANDLE;
    static bool Valid(HANDLE h) { return h != nullptr && h != INVALID_HANDLE_VALUE; }
    static void Close(HANDLE h) { CloseHandle(h); }
};

// Memory the system allocated for the caller with LocalAlloc (a security descriptor built from
// SDDL, a command line split into arguments).
struct LocalMemory {
    using Type = HLOCAL;
    static bool Valid(HLOCAL m) { return m != nullptr; }
    static void Close(HLOCAL m) { LocalFree(m); }
};

// A window's registration for device notifications (RegisterDeviceNotification).
struct DeviceNotification {
    using Type = HDEVNOTIFY;
    static bool Valid(HDEVNOTIFY n) { return n != nullptr; }
    static void Close(HDEVNOTIFY n) { UnregisterDeviceNotification(n); }
};

}  // namespace win32_kind

using UniqueHandle = UniqueOwner<win32_kind::KernelObject>;
using UniqueLocalMemory = UniqueOwner<win32_kind::LocalMemory>;
using UniqueDeviceNotification = UniqueOwner<win32_kind::DeviceNotification>;

// A manual-reset or auto-reset event, created non-signalled.
inline UniqueHandle MakeEvent(bool manualReset) {
    return UniqueHandle(CreateEventW(nullptr, manualReset ? TRUE : FALSE, FALSE, nullptr));
}
