// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <fstream>
#include <memory>
#include <mutex>
#include <string>

#include "device/capture/CaptureFormat.h"

// An open capture file. Any thread may append: the write-wait thread its output reports, the
// read thread its input reports, the dialog thread the rest. Each event is stamped and written
// under one lock, so the lines are in the order of their times and never interleave, and each
// line is flushed as it is written: a tool that crashes leaves every event up to the crash.
// The file is closed when the last owner lets go of it.
class CaptureFile {
  public:
    // Creates (or empties) the file at `path` (UTF-8) and writes `header` into it; null with
    // `error` set when that fails. The capture's clock starts now.
    static std::shared_ptr<CaptureFile> Create(const std::string& path, const CaptureHeader& header,
                                               std::string& error);

    // Stamps `event` with the time since the start and writes it; an output report is also
    // given the next number. After a failed write nothing more is written.
    void Append(CaptureEvent event);

    // Whether a write has failed (a full disk): the capture then ends there.
    bool Failed() const;
    const std::string& Path() const { return m_path; }

    // The time now, in UTC, as the header gives its start.
    static std::string UtcNow();

  private:
    CaptureFile(std::string path, std::ofstream out);

    const std::string m_path;
    const std::chrono::steady_clock::time_point m_start;
    mutable std::mutex m_mutex;
    std::ofstream m_out;          // guarded by m_mutex
    std::uint32_t m_outputs = 0;  // guarded by m_mutex
    bool m_failed = false;        // guarded by m_mutex
};
