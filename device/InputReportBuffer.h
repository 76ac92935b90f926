// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <mutex>

#include "engine/CommandReport.h"

// The last input report of a link. The read thread fills it while the dialog thread may be
// reading the previous one, so it sits behind a lock and a reader always gets a whole copy.
// Bytes beyond a short report's count keep their old values, as a reused read buffer would.
class InputReportBuffer {
  public:
    void Store(const std::uint8_t* bytes, std::size_t count);
    Report Snapshot() const;
    void Clear();

  private:
    mutable std::mutex m_mutex;
    Report m_bytes{};
};
