// SPDX-License-Identifier: GPL-3.0-or-later
// A transport stopped and started again works as a new one: its workers wait for work
// instead of running on the events the stop cancelled for good.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/SimRig.h"

namespace {

using testing_support::SimRig;
using Lines = std::vector<std::string>;

TEST(TransportRestart, StartAfterStopServesTheNextSearchesAndNothingElse) {
    // The real clock: a worker that spins must not stall the simulation's own clock.
    SimRig rig({}, SimulatedDevice::Clock::Real);
    rig.Start();
    ASSERT_EQ(rig.Lines(), (Lines{"Device Connected.", "Found the TRAVENQUORIDEX Device."}));

    // Closed first, as the dialog closes the device before its transport goes: a read thread
    // started on a device marked open without its handles would rightly say so.
    rig.dialog.CloseDevice();
    ReportTransport& transport = rig.dialog.Transport();
    transport.Stop();
    transport.Start();
    rig.dialog.FindDevice();
    // Out and in again: the restarted link serves the removal and the search after it too.
    // Waiting for their lines gives workers on cancelled events every chance to show: they
    // would send, fail and log without end from their start.
    rig.device.Unplug();
    rig.device.Plug();
    const Lines expected = {"Device Connected.",
                            "Found the TRAVENQUORIDEX Device.",
                            "Device Connected.",
                            "Found the TRAVENQUORIDEX Device.",
                            "Device Disconnected.",
                            "Device Connected.",
                            "Found the TRAVENQUORIDEX Device."};
    EXPECT_TRUE(rig.RunUntil([&] { return rig.Lines().size() >= expected.size(); }))
        << testing::PrintToString(rig.Lines());

    // Without the whole transcript: workers that ran wild would have left millions of lines.
    EXPECT_EQ(rig.Lines(), expected);
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 1);
    EXPECT_EQ(rig.device.OutputReports().size(), 3u) << "one version query for each search";
}

}  // namespace
