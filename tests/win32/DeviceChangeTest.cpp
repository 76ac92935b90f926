// SPDX-License-Identifier: GPL-3.0-or-later
// Device notifications: what a WM_DEVICECHANGE says, and how it reaches the hot-plug handler
// of a platform registered on its own hidden window.

#include <windows.h>
// After windows.h, which it needs.
#include <dbt.h>
#include <gtest/gtest.h>

#include <cstddef>
#include <cstring>
#include <optional>
#include <vector>

#include "device/win32/DeviceChange.h"
#include "device/win32/Win32Dispatcher.h"
#include "device/win32/Win32HidPlatform.h"

namespace {

// A DEV_BROADCAST_DEVICEINTERFACE_W as the system sends it, with room for the name.
class Broadcast {
  public:
    // Builds the record in a byte buffer, since dbcc_name is declared with one element and the
    // real name runs past the struct. On Windows the name starts at offset 28, so the 9 characters
    // of "\\?\HID#X" without a terminator give dbcc_size 28 + 18 = 46, and 48 with one.
    Broadcast(DWORD deviceType, std::wstring_view name, bool terminated = true) {
        const std::size_t nameBytes = (name.size() + (terminated ? 1 : 0)) * sizeof(wchar_t);
        const std::size_t size = offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name) + nameBytes;
        // At least a whole struct is allocated even for a very short name, plus 64 bytes that lie
        // outside dbcc_size. The fill is not zero, so a reader that runs past the record meets no
        // terminator there by chance.
        m_bytes.resize(std::max(size, sizeof(DEV_BROADCAST_DEVICEINTERFACE_W)) + 64,
                       std::byte{0x41});
        auto* record = Record();
        std::memset(record, 0, offsetof(DEV_BROADCAST_DEVICEINTERFACE_W, dbcc_name));
        // Counts the header, the name and the terminator if there is one, but not the padding
        // behind them.
        record->dbcc_size = static_cast<DWORD>(size);
        record->dbcc_devicetype = deviceType;
        std::memcpy(record->dbcc_name, name.data(), name.size() * sizeof(wchar_t));
        if (terminated) record->dbcc_name[name.size()] = L'\0';
    }
    DEV_BROADCAST_DEVICEINTERFACE_W* Record() {
        return reinterpret_cast<DEV_BROADCAST_DEVICEINTERFACE_W*>(m_bytes.data());
    }
    // The value points into this object's buffer, so the Broadcast must outlive every call that
    // reads the record through it.
    LPARAM Param() { return reinterpret_cast<LPARAM>(Record()); }

  private:
    std::vector<std::byte> m_bytes;
};

constexpr wchar_t kPath[] =
    L"\\\\?\\HID#VID_F7E1&PID_7D1E#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";
// The path is plain ASCII, so its UTF-8 form has the same characters as the UTF-16 one above.
const std::string kPathUtf8 =
    "\\\\?\\HID#VID_F7E1&PID_7D1E#7&1a2b&0&0000#{4d1e55b2-f16f-11cf-88cb-001111000030}";

TEST(ReadDeviceChange, ArrivalAndRemovalCarryTheInterfacePath) {
    Broadcast broadcast(DBT_DEVTYP_DEVICEINTERFACE, kPath);
    const auto arrival = ReadDeviceChange(DBT_DEVICEARRIVAL, broadcast.Param());
    ASSERT_TRUE(arrival);
    EXPECT_EQ(arrival->kind, HotplugKind::Arrival);
    EXPECT_EQ(arrival->path, kPathUtf8);
    // The same record serves both events: only the event code tells a removal from an arrival.
    const auto removal = ReadDeviceChange(DBT_DEVICEREMOVECOMPLETE, broadcast.Param());
    ASSERT_TRUE(removal);
    EXPECT_EQ(removal->kind, HotplugKind::Removal);
}

TEST(ReadDeviceChange, TheUtf16NameBecomesUtf8) {
    Broadcast broadcast(DBT_DEVTYP_DEVICEINTERFACE, L"\\\\?\\HID#\u56FA\u4EF6#1");
    const auto change = ReadDeviceChange(DBT_DEVICEARRIVAL, broadcast.Param());
    ASSERT_TRUE(change);
    // U+56FA becomes E5 9B BA and U+4EF6 becomes E4 BB B6. The '#' also ends the last hex escape,
    // which a following hex digit would have extended.
    EXPECT_EQ(change->path, "\\\\?\\HID#\xE5\x9B\xBA\xE4\xBB\xB6#1");
}

TEST(ReadDeviceChange, ANameWithoutItsTerminatorEndsWithTheRecord) {
    // The bytes after the record are 'A's: reading past dbcc_size would take them in.
    Broadcast broadcast(DBT_DEVTYP_DEVICEINTERFACE, L"\\\\?\\HID#X", false);
    const auto change = ReadDeviceChange(DBT_DEVICEARRIVAL, broadcast.Param());
    ASSERT_TRUE(change);
    EXPECT_EQ(change->path, "\\\\?\\HID#X");
}

struct IgnoredCase {
    // Becomes the last part of the test's name, so it must be unique in the list and hold only
    // characters that GoogleTest accepts there.
    const char* name;
    WPARAM event;
    DWORD deviceType;
    bool nullRecord;
};

class IgnoredDeviceChange : public testing::TestWithParam<IgnoredCase> {};

TEST_P(IgnoredDeviceChange, GivesNothing) {
    Broadcast broadcast(GetParam().deviceType, kPath);
    // Each record is well formed and carries a valid path, so what gets it ignored is the event,
    // the device type or the missing record, not a malformed name.
    EXPECT_FALSE(ReadDeviceChange(GetParam().event, GetParam().nullRecord ? 0 : broadcast.Param()));
}

INSTANTIATE_TEST_SUITE_P(
    Events, IgnoredDeviceChange,
    testing::Values(
        IgnoredCase{"NodesChanged", DBT_DEVNODES_CHANGED, DBT_DEVTYP_DEVICEINTERFACE, false},
        IgnoredCase{"QueryRemove", DBT_DEVICEQUERYREMOVE, DBT_DEVTYP_DEVICEINTERFACE, false},
        IgnoredCase{"RemovePending", DBT_DEVICEREMOVEPENDING, DBT_DEVTYP_DEVICEINTERFACE, false},
        IgnoredCase{"VolumeArrival", DBT_DEVICEARRIVAL, DBT_DEVTYP_VOLUME, false},
        IgnoredCase{"HandleRemoval", DBT_DEVICEREMOVECOMPLETE, DBT_DEVTYP_HANDLE, false},
        IgnoredCase{"NoRecord", DBT_DEVICEARRIVAL, DBT_DEVTYP_DEVICEINTERFACE, true}),
    [](const testing::TestParamInfo<IgnoredCase>& info) { return info.param.name; });

// Owns a copy of the path, because the handler is given only a reference to it.
struct Seen {
    HotplugKind kind;
    std::string path;
};

// Runs the dialog thread's loop until the work posted now has run: whatever the platform
// posted before it has run too.
void Settle(Win32Dispatcher& dispatcher) {
    bool marker = false;
    // Relies on the dispatcher running posted work in order: once the marker is set, everything
    // queued before it has had its turn. A time-out is a fatal failure but leaves only this
    // function, so the caller's own checks still run.
    dispatcher.Post([&marker] { marker = true; });
    ASSERT_TRUE(dispatcher.RunUntil([&marker] { return marker; }, std::chrono::seconds(30)));
}

TEST(Notifications, RegisteredOnAHiddenWindowAndDeliveredThroughTheLoop) {
    Win32Dispatcher dispatcher;
    Win32HidPlatform platform(dispatcher);
    std::vector<Seen> seen;
    platform.Watch([&seen](HotplugKind kind, const std::string& path) {
        seen.push_back({kind, path});
    });
    ASSERT_TRUE(platform.Registered()) << "RegisterDeviceNotification: " << GetLastError();
    const HWND window = platform.NotificationWindow();
    ASSERT_NE(window, nullptr);

    Broadcast arrival(DBT_DEVTYP_DEVICEINTERFACE, kPath);
    // The window belongs to this thread, so SendMessageW calls its window procedure directly and
    // returns its answer without the dispatcher's loop running.
    EXPECT_EQ(SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, arrival.Param()), TRUE);
    // A volume is answered with TRUE like an interface but must queue nothing: the count of two
    // further down covers the three messages sent.
    Broadcast volume(DBT_DEVTYP_VOLUME, kPath);
    EXPECT_EQ(SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEARRIVAL, volume.Param()), TRUE);
    // Not inside the message: the record is the sender's, and the handler belongs to the
    // loop.
    EXPECT_TRUE(seen.empty());
    // The sender's record may be gone by the time the handler runs.
    Broadcast removal(DBT_DEVTYP_DEVICEINTERFACE, kPath);
    SendMessageW(window, WM_DEVICECHANGE, DBT_DEVICEREMOVECOMPLETE, removal.Param());
    // Eight bytes are the first four UTF-16 units, the "\\?\" prefix. If the path were read from
    // the record only when the handler runs, the comparison with kPathUtf8 at the end would fail.
    std::memset(removal.Record()->dbcc_name, 0, 8);
    Settle(dispatcher);

    ASSERT_EQ(seen.size(), 2u);
    EXPECT_EQ(seen[0].kind, HotplugKind::Arrival);
    EXPECT_EQ(seen[0].path, kPathUtf8);
    EXPECT_EQ(seen[1].kind, HotplugKind::Removal);
    EXPECT_EQ(seen[1].path, kPathUtf8);
}

TEST(Notifications, AnEmptyHandlerStopsThemAndDropsThoseOnTheirWay) {
    Win32Dispatcher dispatcher;
    Win32HidPlatform platform(dispatcher);
    int calls = 0;
    platform.Watch([&calls](HotplugKind, const std::string&) { ++calls; });
    ASSERT_TRUE(platform.Registered());
    Broadcast arrival(DBT_DEVTYP_DEVICEINTERFACE, kPath);
    SendMessageW(platform.NotificationWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                 arrival.Param());
    // The arrival is already queued but has not run, because the loop has not been entered since
    // it was sent. Clearing the handler at this point must cancel that queued call as well as end
    // the registration.
    platform.Watch(nullptr);
    EXPECT_FALSE(platform.Registered());
    // Without running the loop the count would be zero in any case; this gives the queued
    // notification its chance to call the old handler.
    Settle(dispatcher);
    EXPECT_EQ(calls, 0);
}

TEST(Notifications, ThoseOfADestroyedPlatformAreDropped) {
    // The dispatcher and the counter stand outside the inner block so that they outlive the
    // platform. Its queued notification then stays behind in a live dispatcher, and running it
    // must neither call the handler nor touch the destroyed platform.
    Win32Dispatcher dispatcher;
    int calls = 0;
    {
        Win32HidPlatform platform(dispatcher);
        platform.Watch([&calls](HotplugKind, const std::string&) { ++calls; });
        Broadcast arrival(DBT_DEVTYP_DEVICEINTERFACE, kPath);
        SendMessageW(platform.NotificationWindow(), WM_DEVICECHANGE, DBT_DEVICEARRIVAL,
                     arrival.Param());
    }
    Settle(dispatcher);
    EXPECT_EQ(calls, 0);
}

}  // namespace
