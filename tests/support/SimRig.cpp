// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/SimRig.h"

#include <cstdio>

#include "BuildConfig.h"
#include "engine/UpdatePacker.h"

namespace testing_support {

// Drives the dialog against a simulated device and makes both sides readable for failure messages.
// The constructor hooks the window and the dialog so that message boxes and outcomes collect in
// the rig's lists; ChooseText and ChooseImage put an update file in place, Update runs it, and
// Transcript joins the log with the reports received.
std::uint16_t DefaultVid() {
    return build_config::kDefaultVendorIdValue;
}

std::uint16_t DefaultPid() {
    return build_config::kDefaultProductIdValue;
}

// Members are built in the order the class declares them, so dispatcher, window and device exist
// before the dialog that takes them.
SimRig::SimRig(SimScenario scenario, SimulatedDevice::Clock clock)
    : device(std::move(scenario), clock, DefaultVid(), DefaultPid(), dispatcher),
      dialog(device, dispatcher, window) {
    // Both callbacks keep `this`, so the rig has to stay at one address.
    window.SetMessageBoxHandler(
        [this](const std::string& text, MessageIcon) { messageBoxes.push_back(text); });
    dialog.SetOutcomeObserver([this](UpdateOutcome o) { outcomes.push_back(o); });
}

std::string SimRig::ChooseText(std::string_view text, std::string_view name) {
    const std::string path = dir.Write(name, text);
    dialog.ChooseUpdateFile(path);
    return path;
}

std::vector<std::uint8_t> SimRig::ChooseImage(std::span<const std::uint8_t> image) {
    ChooseText(FormatUpdateText(image));
    return {image.begin(), image.end()};
}

UpdateOutcome SimRig::Update(std::chrono::milliseconds restartWait) {
    return RunUpdateToEnd(dialog, dispatcher, restartWait);
}

bool SimRig::RunUntil(const std::function<bool()>& done, std::chrono::milliseconds timeout) {
    return dispatcher.RunUntil(done, timeout);
}

std::vector<std::string> SimRig::Lines() const {
    return LogLines(dialog.LogEntries());
}

std::vector<std::string> SimRig::LinesSinceOpen() const {
    return LinesAfterLast(Lines(), "Open Update File: ");
}

std::string DescribeOutputReport(const Report& report) {
    std::string text;
    // Byte 1 holds the frame kind; what the frame carries starts at byte 2.
    switch (report[1]) {
        case FRAME_COMMAND:
            // The command's text stands after its two marker bytes.
            text = "command ";
            // Bytes 2 and 3 are the markers. Bytes outside printable ASCII become dots, which
            // keeps the text on one line.
            for (std::size_t i = 4; i < 2 + kCommandLength; ++i) {
                const char c = static_cast<char>(report[i]);
                text += c >= ' ' && c <= '~' ? c : '.';
            }
            return text;
        case FRAME_DATA:
            text = "data   ";
            break;
        default:
            text = "other  ";
            break;
    }
    // The frame does not say where a block's payload ends; its first bytes tell blocks apart.
    char hex[4];
    for (std::size_t i = 2; i < 2 + 16; ++i) {
        // A space, two digits and the final null fill the four characters exactly: 0x0A gives "
        // 0A".
        std::snprintf(hex, sizeof hex, " %02X", report[i]);
        text += hex;
    }
    return text + " ...";
}

std::string SimRig::Transcript() const {
    std::string text = "--- the tool's log ---\n" + dialog.LogText();
    const auto reports = device.OutputReports();
    text += "--- what the device received: " + std::to_string(reports.size()) + " reports ---\n";
    for (std::size_t i = 0; i < reports.size(); ++i) {
        text += std::to_string(i + 1) + "  " + DescribeOutputReport(reports[i]) + '\n';
    }
    return text;
}

}  // namespace testing_support
