// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/Dispatcher.h"
#include "device/HidPlatform.h"
#include "device/capture/CaptureFormat.h"

// A simulated device that answers as a captured one did. It lists the interfaces the capture's
// first enumeration listed; when the tool sends its Nth output report, the device compares it
// with the capture's Nth and, if they are the same, does what followed it in the capture, with
// the capture's delays counted from that report: the input reports come back, a write or read
// fails as it failed, the device goes away and comes back (its restart). Opens fail where the
// capture's failed, in their order. Where the tool sends something else, or more than the
// capture holds, the replay stops there: the device is gone for the tool, Stopped() says at
// which report and why, and the OnStop function runs on the dialog thread.
//
// Answers come on the wall clock, as they came; the pause between two looks is the real
// devices'. Like SimulatedDevice, created, used and destroyed on the dialog thread, and it
// must outlive every transport that uses it.
class ReplayDevice final : public HidPlatform {
  public:
    ReplayDevice(Capture capture, Dispatcher& dispatcher);
    ~ReplayDevice() override;
    ReplayDevice(const ReplayDevice&) = delete;
    ReplayDevice& operator=(const ReplayDevice&) = delete;

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                    HidError& error) override;
    void Watch(HotplugHandler handler) override;

    // Dialog thread: runs `fn` there once the replay has stopped.
    void OnStop(std::function<void()> fn) { m_onStop = std::move(fn); }
    // Any thread. Why the replay stopped ("output report 37 differs from the capture (…)");
    // empty while the tool has sent only what the capture holds.
    std::string Stopped() const;
    // The output reports the tool has sent that matched the capture.
    std::size_t Followed() const;

    struct Core;
    class Handle;

  private:
    // What followed a report (or the start) in the capture, from event `from` to `to`: its
    // arrivals and removals are scheduled `base` on.
    void ScheduleHotplug(std::size_t from, std::size_t to, std::int64_t baseUs);
    void Hotplug(std::size_t event, int waitedMs);
    void Stop();

    std::shared_ptr<Core> m_core;
    Dispatcher& m_dispatcher;
    HotplugHandler m_handler;
    std::function<void()> m_onStop;
    PostGuard m_guard;  // drops events still on their way when the replay goes
};
