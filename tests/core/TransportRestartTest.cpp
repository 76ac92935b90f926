// A transport stopped and started again works as a new one: its workers wait for work
// instead of running on the events the stop cancelled for good.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "tests/support/SimRig.h"

namespace {

using testing_support::SimRig;
using Lines = std::vector<std::string>;

TEST(TransportRestart, StartAfterStopServesTheNextSearchAndNothingElse) {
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
    // Workers on cancelled events would send, fail and log without end from here on.
    rig.dispatcher.ProcessEvents(std::chrono::milliseconds(0));

    EXPECT_EQ(rig.Lines(), (Lines{"Device Connected.", "Found the TRAVENQUORIDEX Device.",
                                  "Device Connected.", "Found the TRAVENQUORIDEX Device."}))
        << rig.Transcript();
    EXPECT_EQ(rig.dialog.Transport().DeviceFound(), 1);
    EXPECT_EQ(rig.device.OutputReports().size(), 2u) << "one version query for each search";
}

}  // namespace
