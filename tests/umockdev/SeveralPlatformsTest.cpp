// SPDX-License-Identifier: GPL-3.0-or-later
// One process, several platforms: station gives every device a thread with a HidapiPlatform of
// its own, and each must hear every device come and go, however the platforms' starts
// interleave, and reach its device on the node it comes back on.

#include <gtest/gtest.h>

#include <latch>
#include <set>
#include <thread>

#include "device/PollDispatcher.h"
#include "device/hidapi/HidapiPlatform.h"
#include "tests/umockdev/UmockRig.h"

namespace umock {
namespace {

using std::chrono::seconds;

// What one platform heard, written on its own thread, read by the test's once it has joined.
struct Heard {
    std::set<std::string> removed;
    std::set<std::string> arrived;
    std::set<std::string> reopened;  // opened for writing after their arrival
    bool allHeard = false;
};

// Platforms made one at a time, as station makes them, that start watching all at once: the
// watches race each other as the lanes' dialogs do when they come up together. Then every
// device restarts at the same moment onto a new node.
TEST(SeveralPlatforms, EachHearsEveryDeviceRestartAndReachesItsNewNode) {
    constexpr int kDevices = 4;
    constexpr int kPlatforms = 4;
    EmulatedKernel kernel;
    std::vector<EmulatedDevice*> devices;
    for (int port = 1; port <= kDevices; ++port) {
        devices.push_back(&kernel.Add(
            TargetDevice({}, "pci0000:00/0000:00:14.0/usb1/1-" + std::to_string(port))));
    }
    std::set<std::string> paths;
    for (const EmulatedDevice* d : devices) paths.insert(d->StablePath());

    std::latch made(kPlatforms);
    std::latch watching(kPlatforms);
    std::vector<Heard> heard(kPlatforms);
    {
        std::vector<std::jthread> lanes;
        for (int i = 0; i < kPlatforms; ++i) {
            lanes.emplace_back([&, i] {
                Heard& h = heard[static_cast<std::size_t>(i)];
                PollDispatcher loop;
                auto platform = std::make_unique<HidapiPlatform>(loop);
                made.arrive_and_wait();
                platform->Watch([&](HotplugKind kind, const std::string& path) {
                    if (kind == HotplugKind::Removal) {
                        h.removed.insert(path);
                        return;
                    }
                    h.arrived.insert(path);
                    HidError error;
                    if (platform->Open(path, HidAccess::Write, error)) h.reopened.insert(path);
                });
                watching.count_down();
                h.allHeard = loop.RunUntil(
                    [&] { return h.removed == paths && h.reopened == paths; }, seconds(20));
                platform.reset();
            });
        }
        watching.wait();
        for (EmulatedDevice* d : devices) d->Unplug();
        for (EmulatedDevice* d : devices) d->Plug();
    }
    for (int i = 0; i < kPlatforms; ++i) {
        const Heard& h = heard[static_cast<std::size_t>(i)];
        SCOPED_TRACE("platform " + std::to_string(i));
        EXPECT_TRUE(h.allHeard);
        EXPECT_EQ(h.removed, paths);
        EXPECT_EQ(h.arrived, paths);
        EXPECT_EQ(h.reopened, paths);
    }
}

}  // namespace
}  // namespace umock
