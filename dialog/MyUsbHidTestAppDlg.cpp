// SPDX-License-Identifier: GPL-3.0-or-later
#include "dialog/MyUsbHidTestAppDlg.h"

#include <filesystem>

#include "BuildConfig.h"

namespace {

// Starts the dialog, handles its buttons and takes it down again. Construction only wires things
// together; OnShowWindow fills the fields, starts the transport, watches for devices and makes the
// first search, so defaults and observers meant for that search must be set before it. Choosing a
// file only stores its path and name, which RunUpdate loads later. OnExit and OnClose close the
// device and give up its lock, while OnOK and OnCancel leave the device open.
std::string ToUtf8(const std::u8string& text) {
    return {text.begin(), text.end()};
}

}  // namespace

// LinkEvents runs during initialisation, which works because it only captures `this` and
// m_transport is declared last. The constructing thread becomes the dialog thread.
CMyUsbHidTestAppDlg::CMyUsbHidTestAppDlg(HidPlatform& platform, Dispatcher& dispatcher,
                                         DialogWindow& window)
    : m_progress(window.Progress()),
      m_platform(platform),
      m_dispatcher(dispatcher),
      m_window(window),
      m_pause(&platform.Pause()),
      m_defaultVendorId(build_config::kDefaultVendorId),
      m_defaultProductId(build_config::kDefaultProductId),
      m_transport(LinkEvents()) {}

TransportEvents CMyUsbHidTestAppDlg::LinkEvents() {
    // The workers report; the lines are worded here. Both run on a worker thread.
    return {
        .writeFailed =
            [this](const HidError& error) {
                AppendLog(TextOf(LogLine::WriteFailed) + std::to_string(error.code), 1, 1);
                if (error.kind == HidError::Kind::Unsupported) {
                    ShowMessage(TextOf(LogLine::WriteUnsupported), 0, 1);
                }
            },
        .noReadHandle = [this] { ShowMessage(LogLine::NoReadHandle); },
    };
}

CMyUsbHidTestAppDlg::~CMyUsbHidTestAppDlg() {
    // Workers first: nothing may log into a dialog that is going away.
    m_platform.Watch(nullptr);
    m_transport.Stop();
}

void CMyUsbHidTestAppDlg::SetPollPause(PollPause* pause) {
    m_pause = pause ? pause : &m_platform.Pause();
}
void CMyUsbHidTestAppDlg::SetLogObserver(LogObserver observer) {
    // AppendLog reads the observer under this lock on whichever thread logs. The observer itself
    // must not call this setter, as the mutex is already held then.
    std::lock_guard lock(m_logMutex);
    m_logObserver = std::move(observer);
}
void CMyUsbHidTestAppDlg::SetOutcomeObserver(OutcomeObserver observer) {
    m_outcomeObserver = std::move(observer);
}
void CMyUsbHidTestAppDlg::SetDefaultIdentity(const std::string& vendorId,
                                             const std::string& productId) {
    m_defaultVendorId = vendorId;
    m_defaultProductId = productId;
}
void CMyUsbHidTestAppDlg::SetTargetChoice(std::string path, std::string serial) {
    m_choice.path = std::move(path);
    m_choice.serial = std::move(serial);
}
void CMyUsbHidTestAppDlg::SetProgressObserver(ProgressObserver observer) {
    m_progressObserver = std::move(observer);
}
void CMyUsbHidTestAppDlg::SetOpenFailureObserver(OpenFailureObserver observer) {
    m_openFailureObserver = std::move(observer);
}

void CMyUsbHidTestAppDlg::OnShowWindow() {
    // A window may be shown again; the link comes up once.
    if (m_started) return;
    m_started = true;
    m_window.SetDlgItemText(IDC_VID, m_defaultVendorId);
    m_window.SetDlgItemText(IDC_PID, m_defaultProductId);
    m_window.SetDlgItemText(IDC_PVN, "0100");
    for (int id : {IDC_VID, IDC_PID, IDC_PVN}) m_window.SetLimitText(id, 4);
    m_progress.SetRange(0, 100);
    m_progress.SetStep(1);
    m_progress.SetPos(0);
    m_progress.ShowWindow(false);
    m_transport.Start();
    // Watching starts before the first search: a device plugged in between the two would otherwise
    // be noticed by neither.
    m_platform.Watch(
        [this](HotplugKind kind, const std::string& path) { OnDeviceChange(kind, path); });
    FindDevice();
}

void CMyUsbHidTestAppDlg::ChooseUpdateFile(const std::string& path) {
    // Paths are UTF-8 throughout the core; std::filesystem takes them as such on every
    // platform through u8string.
    const std::filesystem::path chosen(std::u8string(path.begin(), path.end()));
    std::error_code error;
    const std::filesystem::path absolute = std::filesystem::absolute(chosen, error);
    // Normalising is textual and does not resolve links: `a/../b.bin` chosen in /tmp becomes
    // /tmp/b.bin. If no absolute path can be made, the path is normalised as given.
    m_strUpdateFilePath = ToUtf8((error ? chosen : absolute).lexically_normal().u8string());
    // A path ending in a separator gives an empty name, which RunUpdate answers like no file at
    // all.
    m_strUpdateFileName = ToUtf8(chosen.filename().u8string());
    AppendLog(TextOf(LogLine::OpenUpdateFile) + m_strUpdateFilePath, 1, 1);
}

void CMyUsbHidTestAppDlg::OnOpen() {
    // When nothing comes back, the earlier choice stays.
    if (const auto chosen = m_window.ChooseUpdateFile()) ChooseUpdateFile(*chosen);
}

void CMyUsbHidTestAppDlg::OnExit() {
    // Closed before unlocking, so the lock is still held for as long as this dialog has the device
    // open.
    CloseDevice();
    UnlockDevice();
    m_window.EndDialog(IDCANCEL);
}

void CMyUsbHidTestAppDlg::OnClose() {
    CloseDevice();
    UnlockDevice();
    m_window.EndDialog(IDCANCEL);
}

void CMyUsbHidTestAppDlg::OnOK() {
    // The device handles stay open until the dialog object goes.
    m_window.EndDialog(IDOK);
}

void CMyUsbHidTestAppDlg::OnCancel() {
    m_window.EndDialog(IDCANCEL);
}
