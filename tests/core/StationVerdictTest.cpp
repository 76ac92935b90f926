// SPDX-License-Identifier: GPL-3.0-or-later
// What a station's exit status tells a script: 0 when every device took the file, the first
// failure in path order otherwise, and 130 whenever the user stopped the run.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "cli/StationVerdict.h"

namespace {

struct ExitCase {
    const char* name;
    std::vector<StationVerdict> verdicts;  // not in path order: the station sorts them
    bool cutShort;
    int exitCode;
};

void PrintTo(const ExitCase& c, std::ostream* os) {
    *os << c.name;
}

StationVerdict At(const char* device, const char* outcome, int exit) {
    return {device, "", outcome, exit};
}

class StationExit : public ::testing::TestWithParam<ExitCase> {};

TEST_P(StationExit, FromTheVerdicts) {
    EXPECT_EQ(StationExitStatus(GetParam().verdicts, GetParam().cutShort), GetParam().exitCode);
}

INSTANTIATE_TEST_SUITE_P(
    Outcomes, StationExit,
    ::testing::Values(ExitCase{"NoUnitCameIsSuccess", {}, false, 0},
                      ExitCase{"EverySuccessIsSuccess",
                               {At("usb-1-2", "succeeded", 0), At("usb-1-1", "completed", 0)},
                               false,
                               0},
                      ExitCase{"FirstFailureInPathOrder",
                               {At("usb-1-3", "no-response", 70), At("usb-1-1", "succeeded", 0),
                                At("usb-1-2", "rejected", 71)},
                               false,
                               71},
                      ExitCase{
                          "CutAfterAnEarlierFailure",
                          {At("usb-1-2", "cut", kExitInterrupted), At("usb-1-1", "rejected", 71)},
                          true,
                          kExitInterrupted},
                      ExitCase{"NotStartedAfterAnEarlierFailure",
                               {At("usb-1-1", "restart-pending", 72),
                                At("usb-1-2", "not-started", kExitInterrupted)},
                               false,
                               kExitInterrupted},
                      // The second interrupt came as the last update ended: nothing was cut, but
                      // the user stopped the run all the same.
                      ExitCase{"CutShortWithNothingLeftToCut",
                               {At("usb-1-1", "rejected", 71), At("usb-1-2", "succeeded", 0)},
                               true,
                               kExitInterrupted}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
