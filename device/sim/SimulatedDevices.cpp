// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/sim/SimulatedDevices.h"

#include <cerrno>

#include "device/TargetDevice.h"
#include "device/errno/ErrnoError.h"

// Builds one simulated device per scenario entry and presents them as a single platform.
// Enumeration joins their lists in build order, an open goes to the first device that serves the
// path, and one hot-plug handler is handed to each of them. The constructor adds the main
// scenario's device unconditionally, so the list has a front for Pause to use.
SimulatedDevices::SimulatedDevices(const ParsedScenario& parsed, std::uint16_t defaultVendorId,
                                   std::uint16_t defaultProductId, Dispatcher& dispatcher) {
    const auto clock =
        parsed.virtualClock ? SimulatedDevice::Clock::Virtual : SimulatedDevice::Clock::Real;
    m_devices.push_back(std::make_unique<SimulatedDevice>(parsed.scenario, clock, defaultVendorId,
                                                          defaultProductId, dispatcher));
    // Only the first device can take the virtual clock; those added here run in real time whatever
    // the parsed scenario says.
    for (const SimScenario& more : parsed.moreDevices) {
        m_devices.push_back(std::make_unique<SimulatedDevice>(
            more, SimulatedDevice::Clock::Real, defaultVendorId, defaultProductId, dispatcher));
    }
}

std::vector<HidInterfaceInfo> SimulatedDevices::Enumerate() {
    std::vector<HidInterfaceInfo> list;
    for (const auto& device : m_devices) {
        std::vector<HidInterfaceInfo> own = device->Enumerate();
        list.insert(list.end(), std::make_move_iterator(own.begin()),
                    std::make_move_iterator(own.end()));
    }
    return list;
}

std::unique_ptr<HidDevice> SimulatedDevices::Open(const std::string& path, HidAccess access,
                                                  HidError& error) {
    for (const auto& device : m_devices) {
        if (device->Serves(path)) return device->Open(path, access, error);
    }
    error = HidErrorFromErrno(ENOENT);
    return nullptr;
}

void SimulatedDevices::Watch(HotplugHandler handler) {
    for (const auto& device : m_devices) device->Watch(handler);
}

PollPause& SimulatedDevices::Pause() {
    return m_devices.front()->Pause();
}

// Compares a device's own path only, while Open also accepts the interfaces listed beside it; such
// a path gives null here.
SimulatedDevice* SimulatedDevices::At(const std::string& path) {
    for (const auto& device : m_devices) {
        if (SamePath(device->Scenario().path, path)) return device.get();
    }
    return nullptr;
}
