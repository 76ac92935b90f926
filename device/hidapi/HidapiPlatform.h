// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <map>
#include <memory>
#include <string>
#include <vector>

#include "device/Dispatcher.h"
#include "device/HidPlatform.h"
#include "device/hidapi/HidapiLibrary.h"

struct udev;
struct udev_monitor;

// The real platform: hidapi (hidraw) for enumeration, attributes and report I/O, and a
// libudev monitor on the hidraw subsystem for arrivals and removals, read on the dialog thread
// through the dispatcher's descriptor watch.
//
// Paths handed up are the stable interface paths of StablePathFromDevpath; the platform keeps
// the current hidraw node of each and opens through it. It calls hid_init/hid_exit and owns
// every udev object; create it on the dialog thread. Several may live in one process, each on
// a thread of its own: hidapi's process-wide state is shared through HidapiLibrary.
class HidapiPlatform final : public HidPlatform {
  public:
    explicit HidapiPlatform(Dispatcher& dispatcher);
    ~HidapiPlatform() override;

    HidapiPlatform(const HidapiPlatform&) = delete;
    HidapiPlatform& operator=(const HidapiPlatform&) = delete;

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                    HidError& error) override;
    void Watch(HotplugHandler handler) override;

    // False when hidapi could not be initialised; then nothing is found.
    bool Ready() const { return m_ready; }

  private:
    struct UdevDeleter {
        void operator()(udev* u) const;
    };
    struct MonitorDeleter {
        void operator()(udev_monitor* m) const;
    };

    std::string StablePathOfNode(const std::string& devnode);
    bool NodeUsesReportIds(const std::string& devnode);
    void OnUdevEvent();

    HidapiLibrary m_library;  // first: the library is ours before any call, until the last
    bool m_ready = false;
    std::unique_ptr<udev, UdevDeleter> m_udev;
    std::unique_ptr<udev_monitor, MonitorDeleter> m_monitor;
    Dispatcher& m_dispatcher;
    std::unique_ptr<Dispatcher::Watch> m_watch;
    HotplugHandler m_handler;
    std::map<std::string, std::string> m_nodes;  // stable path -> current hidraw node
};
