// SPDX-License-Identifier: GPL-3.0-or-later
// The device lock as the dialog holds it: taken before the first report of an update (the
// version query included), kept through the device's restart, and let go when the run ends
// for good or the dialog closes the device.

#include "dialog/MyUsbHidTestAppDlg.h"

bool CMyUsbHidTestAppDlg::LockDevice(Refusal refusal) {
    if (m_deviceLock && m_lockedPath == m_strDevicePath) return true;
    UnlockDevice();
    DeviceLockResult result = TryLockDevice(m_strDevicePath);
    if (auto* lock = std::get_if<DeviceLock>(&result)) {
        m_deviceLock.emplace(std::move(*lock));
        m_lockedPath = m_strDevicePath;
        return true;
    }
    if (const auto* failure = std::get_if<DeviceLockFailure>(&result)) {
        // The lock guards against a rare second program; a lock folder that cannot be used
        // (a system set up otherwise, a full disk) must not cost every user the update that
        // worked without it. So the run goes on, and the log says it is unguarded.
        AppendLog(TextOf(LogLine::LockUnavailable) + failure->reason, 1, 1);
        return true;
    }
    if (refusal == Refusal::Quiet) return false;
    const std::uint32_t holder = std::get<DeviceLockBusy>(result).holderPid;
    const std::string text =
        holder != 0 ? m_strDevicePath + TextOf(LogLine::DeviceBusy) + std::to_string(holder)
                    : m_strDevicePath + TextOf(LogLine::DeviceBusyUnknown);
    AppendLog(text, 1, 1);
    if (refusal == Refusal::LogAndBox) m_window.ShowMessageBox(text, MessageIcon::Warning);
    return false;
}

void CMyUsbHidTestAppDlg::UnlockDevice() {
    m_deviceLock.reset();
    m_lockedPath.clear();
}
