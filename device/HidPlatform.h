// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <span>
#include <string>
#include <vector>

#include "device/PollPause.h"

// The HID platform seam. Discovery and transport are written once against this interface;
// the hidapi + udev platform and the simulated device implement it. Nothing above it sees
// errno, hidapi or udev.

// A failure as the platform saw it: its own code and text are kept for the log.
struct HidError {
    enum class Kind {
        None,         // no failure
        Unsupported,  // the interface takes no output reports
        Gone,         // the device is no longer there
        Access,       // present, but this user may not open it
        Other,
    };
    Kind kind = Kind::None;
    int code = 0;       // the platform's error code (errno on Linux, GetLastError on Windows)
    std::string text;   // the platform's text for it
    std::string where;  // what it failed on in the platform's own terms (a device node), if known

    explicit operator bool() const { return kind != Kind::None; }
};

// The kind's name in machine-readable output: "none", "unsupported", "gone", "access",
// "other".
const char* HidErrorKindName(HidError::Kind kind);

struct HidInterfaceInfo {
    std::string path;  // identifies the interface; stable across a re-enumeration of one device
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::uint16_t version = 0;
    std::string node;     // what the system opens now (a hidraw node); may change on a restart
    std::string serial;   // the device's serial number string, UTF-8; empty when it has none
    std::string product;  // the device's product string, UTF-8; empty when it has none
};

struct HidReadResult {
    std::size_t count = 0;  // bytes in the buffer, report ID in byte 0; 0 when the time ran out
    HidError error;         // set when the read failed; count is then 0
};

// One open handle of an interface. The transport opens one for reading and one for writing.
// Rules (hidapi's): Read runs on the read thread only, Write on the write-wait thread only; a
// handle is destroyed (closed) only when no call on it is running, by whichever owner lets go
// of it last.
class HidDevice {
  public:
    virtual ~HidDevice() = default;

    // Sends one 65-byte output report (report ID in byte 0). Blocks until the platform has
    // taken it or failed; the platform bounds that time.
    virtual HidError Write(std::span<const std::uint8_t> report) = 0;

    // Waits at most `timeout` for one input report and copies it into `buffer` (65 bytes),
    // report ID first.
    virtual HidReadResult Read(std::span<std::uint8_t> buffer,
                               std::chrono::milliseconds timeout) = 0;

    // Any thread. Makes one Read return at once with nothing: the Read that is waiting, or, if
    // none is, the next one. That Read uses the cancel up: the Read after it waits as usual,
    // and several cancels before it count as one. The cancel comes before a report that is
    // already there; the report stays for the next Read, so none is lost to a cancel. (A report
    // that ends the waiting Read before the cancel reaches it leaves the cancel to the next.)
    // A platform whose wait cannot be interrupted waits in short slices and looks for a cancel
    // between them (hidapi); Windows cancels the wait, not its overlapped read.
    //
    // Once, not for good: a cancel wakes the reader and the handle works on. The transport
    // cancels the read handle as it closes its handles, so that the read thread lets go of it
    // at once, inside a Read or just before one; a handle that stayed cancelled would make
    // every later Read of it return at once.
    virtual void CancelRead() = 0;
};

// What a handle is opened for. The transport opens each device twice: a Read handle that
// only its read thread uses, and a Write handle that only its write-wait thread uses, as the
// original opened one overlapped handle for each direction. A platform may open the same
// node for both; it must not let a handle of one kind block calls on the other.
enum class HidAccess { Read, Write };

enum class HotplugKind { Arrival, Removal };
// Called on the dialog thread only (through the Dispatcher the platform was given), one event
// at a time, never from inside another platform call. Events may repeat or come out of order;
// handlers must be idempotent.
using HotplugHandler = std::function<void(HotplugKind, const std::string& path)>;

class HidPlatform {
  public:
    virtual ~HidPlatform() = default;

    // Dialog thread. The HID interfaces present now, in a stable order, with their attributes;
    // interfaces whose attributes cannot be read are left out. Never blocks for long.
    virtual std::vector<HidInterfaceInfo> Enumerate() = 0;

    // Dialog thread. Opens `path` for the given use; null with `error` filled on failure.
    virtual std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                            HidError& error) = 0;

    // Dialog thread. From now on arrivals and removals of HID interfaces reach `handler` on
    // the thread that called this. A second call replaces the handler; an empty one stops them.
    virtual void Watch(HotplugHandler handler) = 0;

    // Dialog thread. The pause the dialog makes between two looks for an answer. The default
    // is the real devices' (AnswerPollPause); the simulated device hands out its own clock.
    // The platform owns it; it lives as long as the platform.
    virtual PollPause& Pause() { return m_answerPause; }

  private:
    AnswerPollPause m_answerPause;
};
