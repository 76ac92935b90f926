// SPDX-License-Identifier: GPL-3.0-or-later
// Finding the device by its vendor and product ID, closing it, and following its removal
// and arrival.

#include <cstdio>
#include <optional>
#include <vector>

#include "device/TargetDevice.h"
#include "dialog/MyUsbHidTestAppDlg.h"

void CMyUsbHidTestAppDlg::FindDevice() {
    m_transport.SetDeviceFound(0);
    ReadIdentityFields();
    // Handles left from an earlier search are closed, not dropped: an arrival may come while
    // the device is still open when the platform repeats a notification.
    m_transport.CloseHandles();

    const std::vector<HidInterfaceInfo> interfaces = m_platform.Enumerate();
    TargetCriteria criteria{static_cast<std::uint16_t>(m_nVendorId),
                            static_cast<std::uint16_t>(m_nProductId), m_choice.path,
                            m_choice.serial};
    // Back from its restart the device is known by its place: a serial number may read
    // otherwise in the update mode, the port does not change.
    if (m_bRestartPending == 1 && !(m_choice.path.empty() && m_choice.serial.empty())) {
        criteria.path = m_strDevicePath;
        criteria.serial.clear();
    }
    const std::optional<std::size_t> target = FindTarget(interfaces, criteria);
    // The path kept is the last interface's the search looked at: the device's, or the last
    // one listed when none matched.
    if (!target && !interfaces.empty()) m_strDevicePath = interfaces.back().path;
    if (target) {
        const std::string& path = interfaces[*target].path;
        m_strDevicePath = path;
        m_deviceSerial = interfaces[*target].serial;
        if (m_bRestartPending == 0) ShowMessage(LogLine::DeviceConnected);
        HidError readError;
        HidError writeError;
        auto readHandle = m_platform.Open(path, HidAccess::Read, readError);
        auto writeHandle = m_platform.Open(path, HidAccess::Write, writeError);
        if (m_openFailureObserver) {
            if (!readHandle) m_openFailureObserver(path, HidAccess::Read, readError);
            if (!writeHandle) m_openFailureObserver(path, HidAccess::Write, writeError);
        }
        // A failed open is reported when the handle is first used. The handles are in place
        // before the flag goes up, so the read thread never finds the device without them.
        m_transport.SetHandles(std::move(readHandle), std::move(writeHandle));
        m_transport.SetDeviceFound(1);
        m_transport.SetWritePending(0);
        m_transport.SignalRead();
    }

    if (m_transport.DeviceFound() == 0) {
        ShowMessage(LogLine::DeviceDisconnected);
    } else if (m_bRestartPending == 1) {
        m_bRestartPending = 0;
        RunUpdate();
    } else if (LockDevice(m_busy > 0 ? Refusal::Quiet : Refusal::Log) == Locking::Locked) {
        // Even the version query would slip into another program's update: it goes only
        // under the lock. A run keeps the lock; a search on its own lets go after the query.
        // In a run a refusal is told by the run itself.
        const CommandAnswer answer = SendCommand(g_GetVersionCommand, kCommandLength, false);
        if (!answer) {
            ShowMessage(LogLine::NoResponse);
        } else if (answer.count > 1) {
            ShowMessage(LogLine::DeviceFound);
        }
        if (m_busy == 0) UnlockDevice();
    }
}

void CMyUsbHidTestAppDlg::CloseDevice() {
    // The flag goes down first, so that the read thread, woken by the close, goes idle
    // instead of looking for a handle that is no longer there. Returns once neither worker
    // uses the handles any more.
    m_transport.SetDeviceFound(0);
    m_transport.CloseHandles();
}

void CMyUsbHidTestAppDlg::ReadIdentityFields() {
    ParseHexField(IDC_VID, LogLine::BadVendorId, &m_nVendorId);
    ParseHexField(IDC_PID, LogLine::BadProductId, &m_nProductId);
    ParseHexField(IDC_PVN, LogLine::BadVersionNumber, &m_nVersionNumber);
}

int CMyUsbHidTestAppDlg::ParseHexField(int controlId, LogLine warning, std::uint32_t* target) {
    const std::string text = m_window.GetDlgItemText(controlId);
    unsigned value = 0;
    // The length is tested first: five characters or more are refused unread.
    if (text.size() <= 4 && std::sscanf(text.c_str(), "%x", &value) == 1) {
        *target = value;
        m_window.SetDlgItemText(controlId, NumberToText(static_cast<int>(value), 16));
        return 1;
    }
    m_window.ShowMessageBox(TextOf(warning), MessageIcon::Warning);
    m_window.FocusField(controlId);
    return 0;
}

bool CMyUsbHidTestAppDlg::OnDeviceChange(HotplugKind kind, const std::string& path) {
    const bool ours = SamePath(path, m_strDevicePath);
    if (kind == HotplugKind::Arrival) {
        // A repeated arrival of the device that is already open changes nothing.
        if (ours && m_transport.DeviceFound() == 0) FindDevice();
    } else if (kind == HotplugKind::Removal && ours) {
        if (m_bRestartPending == 0) ShowMessage(LogLine::DeviceDisconnected);
        if (m_transport.DeviceFound() == 1) CloseDevice();
    }
    return true;
}
