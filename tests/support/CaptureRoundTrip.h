// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// One update run twice by the command line: on a device, recording a capture, and then on the
// replay of that capture, as a user's bug report would be replayed. Shared by the suites of
// the simulated device, the emulated kernel and Windows.

#include <string>
#include <vector>

#include "tests/support/Program.h"

namespace testing_support {

struct CaptureRoundTrip {
    ProgramRun captured;  // the run on the device, with --capture
    ProgramRun replayed;  // the run on the replay, with --simulate=replay:
    std::string capture;  // the capture file as the first run left it
};

// Runs `program` with `arguments` and `device` (what chooses the device: "--simulate=…", or
// nothing for the real devices) and --capture `capturePath`; then with `arguments` alone and
// --simulate=replay:`capturePath`. Both runs take `options`: the replay runs in the same
// environment as the capture (under the emulated kernel's preload, say), which must be as
// welcome to it.
CaptureRoundTrip CaptureThenReplay(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& device,
                                   const std::string& capturePath,
                                   const ProgramOptions& options = {});

}  // namespace testing_support
