// SPDX-License-Identifier: GPL-3.0-or-later
// A 131072-byte update through the real Linux backend (hidapi, udev) on a device that an
// emulated kernel (umockdev) presents, against the same update on the simulated device in
// real time, in the same run; and how long after a removal in the middle of a transfer the
// procedure ends. Both devices start in their update mode and answer at once. Run it under
// umockdev-wrapper. Prints "name: value" lines.

#include <chrono>
#include <cstdio>

#include "device/PollDispatcher.h"
#include "device/sim/SimulatedDevice.h"
#include "dialog/HeadlessWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "tests/support/Files.h"
#include "tests/umockdev/UmockRig.h"

namespace {

using Clock = std::chrono::steady_clock;

double Seconds(Clock::duration d) {
    return std::chrono::duration<double>(d).count();
}

double EmulatedUpdate(const std::string& file, UpdateOutcome& outcome) {
    umock::FirmwareBehaviour behaviour;
    behaviour.restartsIntoUpdateMode = false;
    umock::UmockRig rig;
    rig.Kernel().Add(umock::TargetDevice(behaviour));
    rig.Start();
    const auto start = Clock::now();
    outcome = rig.Update(file);
    return Seconds(Clock::now() - start);
}

double SimulatedUpdate(const std::string& file, UpdateOutcome& outcome) {
    PollDispatcher loop;
    SimScenario scenario;
    scenario.startInUpdateMode = true;
    SimulatedDevice device(scenario, SimulatedDevice::Clock::Real, umock::kVendorId,
                           umock::kProductId, loop);
    HeadlessWindow window;
    CMyUsbHidTestAppDlg dialog(device, loop, window);
    dialog.OnShowWindow();
    dialog.ChooseUpdateFile(file);
    const auto start = Clock::now();
    dialog.RunUpdate();
    outcome = dialog.LastOutcome();
    return Seconds(Clock::now() - start);
}

double UnplugToEnd(const std::string& file) {
    umock::FirmwareBehaviour behaviour;
    behaviour.restartsIntoUpdateMode = false;
    behaviour.unplugAtBlock = 40;
    umock::UmockRig rig;
    umock::EmulatedDevice& device = rig.Kernel().Add(umock::TargetDevice(behaviour));
    rig.Start();
    rig.Update(file);
    return Seconds(rig.EndedAt() - device.UnpluggedAt());
}

}  // namespace

int main() {
    testing_support::TempDir dir;
    const auto image = umock::MakeImage();
    const std::string file = umock::WriteUpdateFile(dir, image, "bench");
    UpdateOutcome emulatedOutcome = UpdateOutcome::None;
    UpdateOutcome simulatedOutcome = UpdateOutcome::None;
    const double emulated = EmulatedUpdate(file, emulatedOutcome);
    const double simulated = SimulatedUpdate(file, simulatedOutcome);
    if (emulatedOutcome != UpdateOutcome::Succeeded ||
        simulatedOutcome != UpdateOutcome::Succeeded) {
        std::printf("umockdev_update_error: %s / %s\n", UpdateOutcomeName(emulatedOutcome),
                    UpdateOutcomeName(simulatedOutcome));
        return 1;
    }
    std::printf("umockdev_update_%zu_bytes_seconds: %.3f\n", image.size(), emulated);
    std::printf("simulated_realtime_update_%zu_bytes_seconds: %.3f\n", image.size(), simulated);
    std::printf("umockdev_to_simulated_time_ratio: %.2f\n", emulated / simulated);
    std::printf("umockdev_unplug_at_block_40_to_end_ms: %.1f\n", UnplugToEnd(file) * 1000.0);
    return 0;
}
