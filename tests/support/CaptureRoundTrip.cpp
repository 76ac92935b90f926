// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/CaptureRoundTrip.h"

#include "tests/support/Files.h"

namespace testing_support {

// Builds two command lines from the same program and arguments, differing in what chooses the
// device, and runs them strictly in turn because the second reads the file the first one writes.
CaptureRoundTrip CaptureThenReplay(const std::string& program,
                                   const std::vector<std::string>& arguments,
                                   const std::vector<std::string>& device,
                                   const std::string& capturePath, const ProgramOptions& options) {
    CaptureRoundTrip trip;
    std::vector<std::string> first{program};
    first.insert(first.end(), arguments.begin(), arguments.end());
    first.insert(first.end(), device.begin(), device.end());
    first.insert(first.end(), {"--capture", capturePath});
    trip.captured = RunProgram(first, options);
    // Read before the replay starts; when the first run left no file this is empty, and the replay
    // is run all the same.
    trip.capture = ReadFile(capturePath);

    std::vector<std::string> second{program};
    second.insert(second.end(), arguments.begin(), arguments.end());
    second.push_back("--simulate=replay:" + capturePath);
    trip.replayed = RunProgram(second, options);
    return trip;
}

}  // namespace testing_support
