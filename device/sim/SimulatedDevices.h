// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/HidPlatform.h"
#include "device/sim/ScenarioFile.h"
#include "device/sim/SimulatedDevice.h"

// The simulated devices of one scenario behind the HID seam: a bench of units plugged in
// side by side, each with its own path, serial number and faults. Enumeration lists them in
// the scenario's order; opens and hot-plug events go to and come from the device at a path.
// Like SimulatedDevice, created, used and destroyed on one dialog thread.
class SimulatedDevices final : public HidPlatform {
  public:
    SimulatedDevices(const ParsedScenario& parsed, std::uint16_t defaultVendorId,
                     std::uint16_t defaultProductId, Dispatcher& dispatcher);

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                    HidError& error) override;
    void Watch(HotplugHandler handler) override;
    // The first device's: a scenario of several devices runs on the wall clock.
    PollPause& Pause() override;

    std::size_t Count() const { return m_devices.size(); }
    SimulatedDevice& First() { return *m_devices.front(); }
    // The device at `path` (compared as interface paths are), or null.
    SimulatedDevice* At(const std::string& path);

  private:
    std::vector<std::unique_ptr<SimulatedDevice>> m_devices;
};
