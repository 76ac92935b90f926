// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <memory>
#include <string>
#include <vector>

#include "device/HidPlatform.h"
#include "device/capture/CaptureFile.h"

// A platform that records into a capture what passes through another one, and otherwise
// changes nothing: it sits on the HID seam, so the real devices of either system and the
// simulated device are captured alike. Every output report handed to a handle, every input
// report a read returns, every arrival and removal, every failed open, read and write, and
// each enumeration whose result has changed go into the file. Its threads are the seam's:
// handles it hands out are used as the seam's rules say, and the file takes events from
// them all. `inner` must outlive it; a handle it handed out keeps the file open, so the
// file is closed after the last of them, whatever order they go in.
class CapturingPlatform final : public HidPlatform {
  public:
    CapturingPlatform(HidPlatform& inner, std::shared_ptr<CaptureFile> file);
    // Stops the watch it set on `inner`: events that come later must not reach a gone object.
    ~CapturingPlatform() override;
    CapturingPlatform(const CapturingPlatform&) = delete;
    CapturingPlatform& operator=(const CapturingPlatform&) = delete;

    std::vector<HidInterfaceInfo> Enumerate() override;
    std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                    HidError& error) override;
    void Watch(HotplugHandler handler) override;
    PollPause& Pause() override { return m_inner.Pause(); }

  private:
    HidPlatform& m_inner;
    std::shared_ptr<CaptureFile> m_file;
    HotplugHandler m_handler;
    bool m_watching = false;
    // The enumeration last recorded (dialog thread only): an unchanged list is not repeated,
    // or a tool waiting for its device would fill the file with it.
    std::vector<HidInterfaceInfo> m_listed;
    bool m_listedOnce = false;
};
