// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/umockdev/UmockRig.h"

#include <cstdlib>

#include "engine/UpdatePacker.h"
#include "tests/support/LogLines.h"
#include "tests/support/UpdateRun.h"

namespace umock {

// Builds emulated devices and update files, and runs the tool's dialog against them. The records
// from MakeImage become a file through WriteUpdateFile, and Update hands that file's path to the
// dialog. One loop, m_loop, serves the platform, the dialog and the waits in Update and
// ServeUntil. Start and Update both create the dialog if it is not there yet.
DeviceSetup TargetDevice(FirmwareBehaviour behaviour, std::string usbPath) {
    DeviceSetup setup;
    setup.vendorId = kVendorId;
    setup.productId = kProductId;
    setup.usbPath = std::move(usbPath);
    setup.firmware = std::make_shared<EmulatedFirmware>(std::move(behaviour));
    return setup;
}

// Each record adds 4 bytes to its data: 600 firmware bytes at 60 per record give 10 records, 640
// bytes in all.
std::vector<std::uint8_t> MakeImage(std::size_t firmwareBytes, std::size_t dataSize) {
    return PackRecords(testing_support::Firmware(firmwareBytes), dataSize);
}

std::string WriteUpdateFile(testing_support::TempDir& dir, const std::vector<std::uint8_t>& image,
                            const std::string& stem) {
    return dir.Write("UH1_" + stem + ".led", FormatUpdateText(image));
}

testing_support::ProgramOptions UnderTheKernel(testing_support::ProgramOptions options) {
    // First, so that the caller's own settings still win.
    std::string asan = "ASAN_OPTIONS=verify_asan_link_order=0";
    // With detect_leaks=0 already set, the child gets verify_asan_link_order=0:detect_leaks=0; the
    // later entry wins.
    if (const char* own = std::getenv("ASAN_OPTIONS")) asan += std::string(":") + own;
    options.environment.push_back(std::move(asan));
    return options;
}

UmockRig::UmockRig()
    : m_kernel(std::make_unique<EmulatedKernel>()),
      m_platform(std::make_unique<HidapiPlatform>(m_loop)) {}

UmockRig::~UmockRig() {
    // The dialog joins its workers while the platform and the nodes still exist; the kernel
    // goes last, once nothing of the tool uses its nodes.
    m_dialog.reset();
    m_platform.reset();
    m_kernel.reset();
}

CMyUsbHidTestAppDlg& UmockRig::Dialog() {
    if (!m_dialog) {
        m_dialog = std::make_unique<CMyUsbHidTestAppDlg>(*m_platform, m_loop, m_window);
        // Each reported outcome overwrites the time, RestartPending included, so after a restart
        // the resumed run's end is what remains.
        m_dialog->SetOutcomeObserver(
            [this](UpdateOutcome) { m_endedAt = std::chrono::steady_clock::now(); });
    }
    return *m_dialog;
}

void UmockRig::Start() {
    Dialog().OnShowWindow();
}

UpdateOutcome UmockRig::Update(const std::string& file, std::chrono::milliseconds deadline) {
    Dialog().ChooseUpdateFile(file);
    return testing_support::RunUpdateToEnd(Dialog(), m_loop, deadline);
}

bool UmockRig::ServeUntil(const std::function<bool()>& done, std::chrono::milliseconds deadline) {
    return m_loop.RunUntil(done, deadline);
}

std::vector<std::string> UmockRig::Lines() const {
    // Reads m_dialog directly, so asking for the log never builds a dialog; before the first
    // Dialog() call the list is empty.
    return m_dialog ? testing_support::LogLines(m_dialog->LogEntries())
                    : std::vector<std::string>{};
}

}  // namespace umock
