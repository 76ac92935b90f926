// SPDX-License-Identifier: GPL-3.0-or-later
// The device lock as the dialog holds it: taken before the first report of an update (the
// version query included), kept through the device's restart, and let go when the run ends
// for good or the dialog closes the device.

#include "dialog/MyUsbHidTestAppDlg.h"

CMyUsbHidTestAppDlg::Locking CMyUsbHidTestAppDlg::LockDevice(Refusal refusal) {
    if (m_deviceLock && m_lockedPath == m_strDevicePath) return Locking::Locked;
    UnlockDevice();
    DeviceLockResult result = TryLockDevice(m_strDevicePath);
    if (auto* lock = std::get_if<DeviceLock>(&result)) {
        m_deviceLock.emplace(std::move(*lock));
        m_lockedPath = m_strDevicePath;
        return Locking::Locked;
    }
    std::string text;
    Locking locking = Locking::Busy;
    if (const auto* failure = std::get_if<DeviceLockFailure>(&result)) {
        // A lock that cannot be taken guards nothing: writing on without it is exactly what
        // lets a second program slip its reports into an update. So nothing is written, and
        // the reason (a lock file another user keeps to themselves, a folder that cannot be
        // written) is said, since only a person can mend it.
        text = TextOf(LogLine::LockFailed) + failure->reason;
        locking = Locking::Failed;
    } else {
        const std::uint32_t holder = std::get<DeviceLockBusy>(result).holderPid;
        text = holder != 0 ? m_strDevicePath + TextOf(LogLine::DeviceBusy) + std::to_string(holder)
                           : m_strDevicePath + TextOf(LogLine::DeviceBusyUnknown);
    }
    if (refusal == Refusal::Quiet) return locking;
    AppendLog(text, 1, 1);
    if (refusal == Refusal::LogAndBox) m_window.ShowMessageBox(text, MessageIcon::Warning);
    return locking;
}

void CMyUsbHidTestAppDlg::UnlockDevice() {
    m_deviceLock.reset();
    m_lockedPath.clear();
}
