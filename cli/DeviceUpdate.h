// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <string>

#include "cli/Options.h"
#include "cli/Platform.h"
#include "cli/Reporter.h"
#include "cli/UpdateFile.h"
#include "engine/UpdateOutcome.h"
#include "history/HistoryBook.h"

// How the update of one device ended.
struct DeviceUpdateResult {
    UpdateOutcome outcome = UpdateOutcome::None;  // None: cut short (the device did not come
                                                  // back, the choice was refused)
    int exitCode = kExitOk;
    std::uint32_t restarts = 0;
    std::uint32_t resent = 0;  // records sent again after a failed attempt
    std::string path;          // the device's path, as the search last saw it
    double seconds = 0;
};

// The whole update of the file options.file on the device `criteria` choose, through its
// restarts, on the calling thread with the platform `p`: the window's dialog drives it, with a
// window that shows nothing. `file` is the file's examination, made before any device was
// touched; its problem, if any, is the reason told at the end. Tells `reporter` every log line,
// the progress, the reason of a failure and the result with the file's fingerprints. The
// attempt goes into `history`.
DeviceUpdateResult UpdateDevice(CliPlatform& p, const CliOptions& options,
                                const TargetCriteria& criteria, const UpdateFileExamination& file,
                                Reporter& reporter, HistoryBook& history);
