// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <functional>
#include <mutex>
#include <string>

#include "history/HistoryRecord.h"

// The history file a program writes its attempts to, or none. Any thread. A history that
// cannot be written never stops an update: the first failure is told through `warn`, once,
// with the file and the system's reason; the program words it.
class HistoryBook {
  public:
    using Warning = std::function<void(const std::string& path, const std::string& reason)>;
    // `path` empty: no history is kept. `tool` is the program and version the records name,
    // "travenquoridex-cli 1.2.0".
    HistoryBook(std::string path, std::string tool, Warning warn);

    bool Enabled() const { return !m_path.empty(); }
    const std::string& Path() const { return m_path; }
    const std::string& Tool() const { return m_tool; }

    void Write(const HistoryRecord& record);

  private:
    std::string m_path;
    std::string m_tool;
    Warning m_warn;
    std::mutex m_mutex;
    bool m_warned = false;
};
