// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The tool's dialog on the real Linux backend (HidapiPlatform, a poll() loop) over an emulated
// kernel, for the tests and the benchmark; and what they share: update files, other programs
// run under the same emulated kernel. Built on the rig every suite shares (tests/support).

#include <chrono>
#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/PollDispatcher.h"
#include "device/hidapi/HidapiPlatform.h"
#include "dialog/HeadlessWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"
#include "tests/umockdev/EmulatedKernel.h"

namespace umock {

inline constexpr std::uint16_t kVendorId = 0xF7E1;
inline constexpr std::uint16_t kProductId = 0x7D1E;

// A device of the tool's identity on `usbPath` with a firmware of `behaviour`.
DeviceSetup TargetDevice(FirmwareBehaviour behaviour = {},
                         std::string usbPath = "pci0000:00/0000:00:14.0/usb1/1-1");

// The records of a firmware of `firmwareBytes` pseudo-random bytes in records of `dataSize`
// data bytes (60 and 2048 x 60 make exactly 131072 bytes).
std::vector<std::uint8_t> MakeImage(std::size_t firmwareBytes = 2048 * 60,
                                    std::size_t dataSize = 60);
// Writes `image` as an update file "UH1_<stem>.led" in `dir`; returns its path.
std::string WriteUpdateFile(testing_support::TempDir& dir, const std::vector<std::uint8_t>& image,
                            const std::string& stem);

// `options` for another program of the project run under the emulated kernel: it inherits
// the preload and UMOCKDEV_DIR, and a sanitizer build of it must accept that the preload comes
// first (the suite's own main says so for itself).
testing_support::ProgramOptions UnderTheKernel(testing_support::ProgramOptions options = {});

// The whole stack on the emulated kernel. Construct on the test's thread, which becomes the
// dialog thread; the kernel is created first, as umockdev asks.
class UmockRig {
  public:
    UmockRig();
    ~UmockRig();

    EmulatedKernel& Kernel() { return *m_kernel; }
    PollDispatcher& Loop() { return m_loop; }
    HidapiPlatform& Platform() { return *m_platform; }
    HeadlessWindow& Window() { return m_window; }
    // Built on first use, so that a test can plug devices in before the tool starts.
    CMyUsbHidTestAppDlg& Dialog();

    // The start-up sequence (first search included).
    void Start();
    // Chooses `file`, runs the update procedure and serves the loop until the run has ended
    // for good (not waiting for a restart) or `deadline` has passed; returns the last outcome.
    UpdateOutcome Update(const std::string& file,
                         std::chrono::milliseconds deadline = std::chrono::seconds(60));
    // Serves the loop until `done` or `deadline`; true when `done`.
    bool ServeUntil(const std::function<bool()>& done,
                    std::chrono::milliseconds deadline = std::chrono::seconds(10));

    // The log's lines without their time stamps, in order.
    std::vector<std::string> Lines() const;
    // When the last run of the update procedure ended (steady clock).
    std::chrono::steady_clock::time_point EndedAt() const { return m_endedAt; }

  private:
    std::unique_ptr<EmulatedKernel> m_kernel;
    PollDispatcher m_loop;
    std::unique_ptr<HidapiPlatform> m_platform;
    HeadlessWindow m_window;
    std::unique_ptr<CMyUsbHidTestAppDlg> m_dialog;
    std::chrono::steady_clock::time_point m_endedAt{};
};

}  // namespace umock
