// SPDX-License-Identifier: GPL-3.0-or-later
// Enumeration through SetupAPI and hid.dll, run for real: Wine presents HID interfaces of its
// own (vendor 845E), which the platform lists like any device.

#include <gtest/gtest.h>
#include <windows.h>

#include "device/win32/Win32Dispatcher.h"
#include "device/win32/Win32HidPlatform.h"
#include "engine/CommandReport.h"

namespace {

bool IsInterfacePath(const std::string& path) {
    return path.rfind("\\\\?\\", 0) == 0;
}

// Wine starts its HID devices with the prefix's services: on a prefix made a moment ago they
// may still be on their way. Their arrival is announced like any device's, but on a loaded
// machine the announcement may come before anyone listens: the list is also taken again every
// second, for at most a minute.
std::vector<HidInterfaceInfo> PresentInterfaces(Win32Dispatcher& dispatcher,
                                                Win32HidPlatform& platform) {
    bool arrived = false;
    platform.Watch([&arrived](HotplugKind kind, const std::string&) {
        if (kind == HotplugKind::Arrival) arrived = true;
    });
    auto list = platform.Enumerate();
    const auto giveUp = std::chrono::steady_clock::now() + std::chrono::minutes(1);
    while (list.empty() && std::chrono::steady_clock::now() < giveUp) {
        dispatcher.RunUntil([&arrived] { return arrived; }, std::chrono::seconds(1));
        arrived = false;
        list = platform.Enumerate();
    }
    platform.Watch(nullptr);
    return list;
}

TEST(Enumeration, ListsThePresentHidInterfacesWithTheirAttributes) {
    Win32Dispatcher dispatcher;
    Win32HidPlatform platform(dispatcher);
    const auto first = PresentInterfaces(dispatcher, platform);
    // Wine's own devices come from its HID bus, which in a new prefix on a loaded machine has
    // been seen not to start at all: nothing of ours can be checked then.
    if (first.empty()) GTEST_SKIP() << "Wine presents no HID interface in this prefix";
    for (const HidInterfaceInfo& info : first) {
        EXPECT_TRUE(IsInterfacePath(info.path)) << info.path;
        EXPECT_NE(info.vendorId, 0) << info.path;
    }
    // The same interfaces in the same order: the first match is the device.
    const auto second = platform.Enumerate();
    ASSERT_EQ(second.size(), first.size());
    for (std::size_t i = 0; i < first.size(); ++i) {
        EXPECT_EQ(second[i].path, first[i].path);
        EXPECT_EQ(second[i].vendorId, first[i].vendorId);
        EXPECT_EQ(second[i].productId, first[i].productId);
    }
}

TEST(Enumeration, AListedInterfaceOpensForOverlappedReading) {
    Win32Dispatcher dispatcher;
    Win32HidPlatform platform(dispatcher);
    const auto list = PresentInterfaces(dispatcher, platform);
    if (list.empty()) GTEST_SKIP() << "Wine presents no HID interface in this prefix";
    HidError error;
    const auto device = platform.Open(list.front().path, HidAccess::Read, error);
    EXPECT_TRUE(device) << error.code << " " << error.text;
    // A read that runs out its time on an interface that says nothing is not a failure.
    if (device) {
        Report buffer{};
        const HidReadResult result = device->Read(buffer, std::chrono::milliseconds(1));
        EXPECT_FALSE(result.error) << result.error.code << " " << result.error.text;
    }
}

}  // namespace
