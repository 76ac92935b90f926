// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// An emulated Linux kernel for the real backend (hidapi-hidraw and the udev monitor), on
// umockdev: the sysfs tree of USB HID devices, their /dev/hidrawN nodes, the uevents of their
// arrival and removal, and the hidraw calls the backend makes on a node, answered by an
// EmulatedFirmware.
//
// The program under test must run under umockdev's preload (umockdev-wrapper); the test
// itself or a program it starts. Create the kernel before anything asks whether it runs in a
// mock environment.

#include <glib-object.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "tests/umockdev/EmulatedFirmware.h"

typedef struct _UMockdevTestbed UMockdevTestbed;

namespace umock {

// Where a device sits and what it says it is.
struct DeviceSetup {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t bcdDevice = 0x0100;
    // The sysfs path of the USB device below /devices, its last part the port chain as the
    // kernel names it: "pci0000:00/0000:00:14.0/usb1/1-1.4".
    std::string usbPath = "pci0000:00/0000:00:14.0/usb1/1-1";
    // Reports carry a report ID (the descriptor has a Report ID item): hidraw then hands the
    // ID over as the first byte of each input report.
    bool numberedReports = false;
    // HID interfaces of the device beyond the first, which is the one the firmware serves:
    // each gets a keyboard's descriptor and no firmware.
    int extraInterfaces = 0;
    // The first interface's node cannot be opened by the program under test.
    bool nodeLocked = false;
    // A write does not complete until the device goes (a transfer that the device does not
    // take), and then fails as a killed transfer does (ESHUTDOWN).
    bool holdsWrites = false;
    // Output reports stall (EPIPE): the interface has no interrupt OUT endpoint and the
    // device refuses the control transfer the kernel falls back to.
    bool stallsOutputReports = false;
    // Serves the first interface; none: a device that answers nothing (another product).
    std::shared_ptr<EmulatedFirmware> firmware;
};

class EmulatedKernel;

// One plugged-in USB device. Owned by the kernel; valid until the kernel goes.
class EmulatedDevice {
  public:
    // The node of the first interface now ("/dev/hidraw3"), empty while the device is away.
    std::string CurrentNode() const;
    // Every node the first interface has had, the current one last.
    std::vector<std::string> Nodes() const;
    // The stable path the tool derives from the sysfs path of the first interface.
    std::string StablePath() const;
    const DeviceSetup& Setup() const { return m_setup; }

    // Pulls the plug now: reads and writes on its open nodes fail, a "remove" uevent for each
    // hidraw node, then its sysfs entries and nodes go.
    void Unplug();
    // Plugs it in again: new HID device and hidraw names, "add" uevents.
    void Plug();
    bool Present() const;
    // Sends an input report of the device's own accord (to the first interface's node).
    void SendInput(const DeviceReport& report);
    // Writes on the current node that wait for the device to take them.
    std::size_t HeldWrites() const;
    // When the last removal began (steady clock); zero if it never went.
    std::chrono::steady_clock::time_point UnpluggedAt() const;

    struct HidrawNode;

  private:
    friend class EmulatedKernel;
    EmulatedDevice(EmulatedKernel& kernel, DeviceSetup setup)
        : m_kernel(kernel), m_setup(std::move(setup)) {}
    void React(const FirmwareReaction& reaction);

    EmulatedKernel& m_kernel;
    const DeviceSetup m_setup;
    mutable std::mutex m_mutex;  // guards what follows; taken before the kernel's testbed lock
    bool m_present = false;
    std::vector<std::string> m_sysPaths;               // what one arrival added, parents first
    std::vector<std::string> m_hidrawPaths;            // sysfs paths of its hidraw nodes
    std::vector<std::shared_ptr<HidrawNode>> m_nodes;  // of the first interface, every arrival
    std::chrono::steady_clock::time_point m_unpluggedAt{};
};

class EmulatedKernel {
  public:
    EmulatedKernel();
    ~EmulatedKernel();
    EmulatedKernel(const EmulatedKernel&) = delete;
    EmulatedKernel& operator=(const EmulatedKernel&) = delete;

    // Plugs a new device in (sysfs, node, "add" uevents).
    EmulatedDevice& Add(DeviceSetup setup);
    // Adds a Bluetooth HID device (bluetoothd makes it through uhid): on no USB bus, outside
    // the tool's interest but in its enumeration.
    void AddBluetoothHid(std::uint16_t vendorId, std::uint16_t productId);

    // Runs `fn` on the kernel's own thread after `delay` (answers, restarts).
    void After(std::chrono::milliseconds delay, std::function<void()> fn);

    // The testbed's root (what UMOCKDEV_DIR points at).
    std::string Root() const;

  private:
    friend class EmulatedDevice;
    struct TestbedUnref {
        void operator()(UMockdevTestbed* t) const;
    };

    // Testbed calls, under the testbed lock.
    std::string AddSysDevice(const std::string& subsystem, const std::string& name,
                             const std::string& parent, const std::vector<std::string>& attributes,
                             const std::vector<std::string>& properties);
    // A hidraw node below the HID device at `hidSysPath`, with its /dev entry; its sysfs path.
    std::string AddHidrawNode(const std::string& hidSysPath, int number);
    void Uevent(const std::string& sysPath, const char* action);
    void RemoveSysDevice(const std::string& sysPath);
    std::shared_ptr<EmulatedDevice::HidrawNode> AttachNode(EmulatedDevice& device, int hidraw);
    int NextHidraw() { return m_nextHidraw++; }
    int NextHidSequence() { return m_nextHidSequence++; }
    void SchedulerLoop();

    std::recursive_mutex m_testbedMutex;
    std::unique_ptr<UMockdevTestbed, TestbedUnref> m_testbed;
    int m_nextHidraw = 0;
    int m_nextHidSequence = 1;
    std::vector<std::unique_ptr<EmulatedDevice>> m_devices;
    // Every node ever attached: the testbed's worker may call into them until it stops.
    std::vector<std::shared_ptr<EmulatedDevice::HidrawNode>> m_allNodes;

    std::mutex m_schedulerMutex;
    std::condition_variable m_schedulerCv;
    std::multimap<std::chrono::steady_clock::time_point, std::function<void()>> m_due;
    bool m_stopping = false;
    std::thread m_scheduler;
};

}  // namespace umock
