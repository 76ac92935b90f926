// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/umockdev/WatchedPause.h"

namespace umock {

// Counts the pause first, then runs any action due, then times the inner pause alone, so the
// action's own duration is left out.
void WatchedPause::Pause(AnswerWait& wait) {
    ++m_pauses;
    if (m_action && m_pauses == m_actAt) m_action();
    NotedWait noted(wait, m_limits);
    const auto start = std::chrono::steady_clock::now();
    m_inner.Pause(noted);
    const auto took = std::chrono::steady_clock::now() - start;
    // The first pause must set the value: m_shortest starts at zero, which no later pause could
    // undercut.
    if (m_pauses == 1 || took < m_shortest) m_shortest = took;
}

void WatchedPause::AtPause(int number, std::function<void()> action) {
    m_actAt = number;
    m_action = std::move(action);
}

}  // namespace umock
