// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include "engine/UpdateOutcome.h"

class CMyUsbHidTestAppDlg;

// Sees every run of the update procedure begin and end, with the dialog to read the device
// and the file from. A run that ends in the device's restart is followed by the run that
// resumes it; runs may nest. Dialog thread.
class AttemptObserver {
  public:
    virtual ~AttemptObserver() = default;
    virtual void RunStarting(const CMyUsbHidTestAppDlg& dialog) = 0;
    virtual void RunEnded(const CMyUsbHidTestAppDlg& dialog, UpdateOutcome outcome) = 0;
};
