// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <optional>

// How often a waiting command lets the window serve the desktop. A quick device answers
// thousands of times a second; serving the window every few milliseconds keeps it alive
// without slowing the transfer. Both windows ask this before they serve.
class KeepAliveThrottle {
  public:
    static constexpr std::chrono::milliseconds kServeEvery{8};

    // True when the window should serve now (and counts this as served).
    bool Due() {
        const auto now = std::chrono::steady_clock::now();
        if (m_lastServed && now - *m_lastServed < kServeEvery) return false;
        m_lastServed = now;
        return true;
    }

  private:
    std::optional<std::chrono::steady_clock::time_point> m_lastServed;
};
