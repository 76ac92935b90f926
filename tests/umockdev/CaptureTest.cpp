// SPDX-License-Identifier: GPL-3.0-or-later
// A capture made by the command line on the real backend (hidapi, udev) over the emulated
// kernel, replayed on the simulated device: the same log, line for line.

#include <gtest/gtest.h>

#include "tests/support/CaptureRoundTrip.h"
#include "tests/support/LogLines.h"
#include "tests/umockdev/UmockRig.h"

namespace umock {
namespace {

using testing_support::Contains;
using testing_support::Describe;
using testing_support::LogLines;

TEST(CaptureOfTheRealBackend, ReplaysToTheSameLog) {
    testing_support::TempDir dir;
    const std::string file = WriteUpdateFile(dir, MakeImage(60 * 40), "captured");
    EmulatedKernel kernel;
    FirmwareBehaviour behaviour;
    behaviour.statusFaults = {{.record = 2, .attempt = 1, .status = 32}};
    DeviceSetup setup = TargetDevice(behaviour);
    kernel.Add(setup);

    const auto trip = testing_support::CaptureThenReplay(
        TQ_CLI_PATH, {"update", file}, {}, dir.File("real.jsonl"),
        UnderTheKernel({.timeout = std::chrono::seconds(120)}));
    ASSERT_TRUE(trip.captured.finished) << Describe(trip.captured);
    ASSERT_EQ(trip.captured.exitCode, 0) << Describe(trip.captured);
    const auto lines = LogLines(trip.captured.out);
    ASSERT_TRUE(Contains(lines, "Wait for the Update Device to restart...")) << trip.captured.out;
    ASSERT_TRUE(Contains(lines, "Error: The CRC of the download file is error!"))
        << trip.captured.out;

    ASSERT_TRUE(trip.replayed.finished) << Describe(trip.replayed);
    EXPECT_EQ(trip.replayed.exitCode, 0) << Describe(trip.replayed) << trip.capture;
    EXPECT_EQ(LogLines(trip.replayed.out), lines) << Describe(trip.replayed);
}

}  // namespace
}  // namespace umock
