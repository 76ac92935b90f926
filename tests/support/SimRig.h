// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The dialog class wired to a simulated device, on a window that shows nothing and the
// system's plain loop (poll() on Linux, the message loop on Windows), all on the calling thread:
// the rig the core suites, the fuzzer, the soak and the transfer benchmark run the tool on.

#include <chrono>
#include <cstdint>
#include <functional>
#include <span>
#include <string>
#include <string_view>
#include <vector>

#include "device/sim/SimulatedDevice.h"
#include "dialog/HeadlessWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "tests/support/Files.h"
#include "tests/support/LogLines.h"
#include "tests/support/RigDispatcher.h"
#include "tests/support/UpdateRun.h"

namespace testing_support {

// The built-in identity, which the simulated device answers to unless its scenario says
// otherwise.
std::uint16_t DefaultVid();
std::uint16_t DefaultPid();

class SimRig {
  public:
    // The simulation's own clock by default: a silent device costs no real time.
    explicit SimRig(SimScenario scenario = {},
                    SimulatedDevice::Clock clock = SimulatedDevice::Clock::Virtual);
    SimRig(const SimRig&) = delete;
    SimRig& operator=(const SimRig&) = delete;

    // The window's first show: fields, progress bar, transport, hot-plug, first search.
    void Start() { dialog.OnShowWindow(); }

    // Writes `text` as an update file called `name` in the rig's folder and chooses it.
    std::string ChooseText(std::string_view text, std::string_view name = "UH1_test.led");
    // Writes `image` as update file text, chooses it and hands the image back.
    std::vector<std::uint8_t> ChooseImage(std::span<const std::uint8_t> image);

    // Runs the update and follows restarts until a run ends for good (see FollowRestarts).
    UpdateOutcome Update(std::chrono::milliseconds restartWait = kRestartWait);

    // Runs the loop until `done` holds; false when `timeout` passed first.
    bool RunUntil(const std::function<bool()>& done,
                  std::chrono::milliseconds timeout = std::chrono::seconds(10));

    // The log as lines without time stamps; those after the last "Open Update File: " line.
    std::vector<std::string> Lines() const;
    std::vector<std::string> LinesSinceOpen() const;

    // Both sides of the conversation, for failure messages: the log, then every output report
    // the device received, in order.
    std::string Transcript() const;

    TempDir dir;
    RigDispatcher dispatcher;
    HeadlessWindow window;
    SimulatedDevice device;
    std::vector<UpdateOutcome> outcomes;    // every run's end, nested runs included
    std::vector<std::string> messageBoxes;  // the texts of the message boxes shown
    // Last: it goes first, joining its workers while the device and the loop still exist.
    CMyUsbHidTestAppDlg dialog;
};

// One output report as a line: its frame kind, then the command's text or the first bytes of
// a data block.
std::string DescribeOutputReport(const Report& report);

}  // namespace testing_support
