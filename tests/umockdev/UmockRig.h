#pragma once

// The tool's dialog on the real Linux backend (HidapiPlatform, a poll() loop) over an emulated
// kernel, for the tests and the benchmark; and what they share: update files, other programs
// run under the same emulated kernel.

#include <chrono>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "device/PollDispatcher.h"
#include "device/hidapi/HidapiPlatform.h"
#include "dialog/HeadlessWindow.h"
#include "dialog/MyUsbHidTestAppDlg.h"
#include "tests/umockdev/EmulatedKernel.h"

namespace umock {

inline constexpr std::uint16_t kVendorId = 0xF7E1;
inline constexpr std::uint16_t kProductId = 0x7D1E;

// A device of the tool's identity on `usbPath` with a firmware of `behaviour`.
DeviceSetup TargetDevice(FirmwareBehaviour behaviour = {},
                         std::string usbPath = "pci0000:00/0000:00:14.0/usb1/1-1");

// The records of a firmware of `firmwareBytes` pseudo-random bytes in records of `dataSize`
// data bytes (60 and 2048 x 60 make exactly 131072 bytes), and the update file of them.
std::vector<std::uint8_t> MakeImage(std::size_t firmwareBytes = 2048 * 60,
                                    std::size_t dataSize = 60);
// Writes `image` as an update file "UH1_<stem>.led" in a fresh temporary folder; returns its path.
std::string WriteUpdateFile(const std::vector<std::uint8_t>& image, const std::string& stem);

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
    mutable std::mutex m_logMutex;
    std::vector<std::string> m_entries;
    UpdateOutcome m_outcome = UpdateOutcome::None;
    std::chrono::steady_clock::time_point m_endedAt{};
};

// The log lines without their time stamps: " (HH:MM:SS)" at a line's end goes.
std::vector<std::string> StripTimes(const std::string& log);

// Another program of the project, run under the same emulated kernel (it inherits the
// preload and UMOCKDEV_DIR). Standard output and error are collected; after `deadline` it is
// killed. With `withoutPermissionOverride`, it runs without the power to open files that
// their modes forbid, as a user without a udev rule would.
struct ChildRun {
    bool finished = false;
    int exitCode = -1;
    std::string out;
    std::string err;
};
ChildRun RunChild(const std::vector<std::string>& args, std::chrono::milliseconds deadline,
                  bool withoutPermissionOverride = false);

// Drops the calling thread's power to open files that their modes forbid, for its lifetime
// (root has it; a user does not). The tool opens nodes on the dialog thread.
class WithoutPermissionOverride {
  public:
    WithoutPermissionOverride();
    ~WithoutPermissionOverride();
    WithoutPermissionOverride(const WithoutPermissionOverride&) = delete;
    WithoutPermissionOverride& operator=(const WithoutPermissionOverride&) = delete;

  private:
    bool m_dropped = false;
};

}  // namespace umock
