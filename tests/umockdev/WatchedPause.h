// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The pause between two looks of a waiting command, watched: the backend's own pause runs as
// it would, and the watcher counts the looks, keeps the limit each one gave its wait for the
// answer and how long the shortest took, and can act as a given pause begins (a device that
// answers then). Dialog thread only, as the pause itself.

#include <chrono>
#include <functional>
#include <vector>

#include "device/PollPause.h"

namespace umock {

class WatchedPause final : public PollPause {
  public:
    explicit WatchedPause(PollPause& inner) : m_inner(inner) {}

    void Pause(AnswerWait& wait) override;

    // Runs `action` as pause `number` (counted from 1) begins.
    void AtPause(int number, std::function<void()> action);

    int Pauses() const { return m_pauses; }
    // The limit of every wait for the answer, in order.
    const std::vector<std::chrono::microseconds>& Limits() const { return m_limits; }
    // The shortest pause, measured on the steady clock; zero before the first.
    std::chrono::steady_clock::duration Shortest() const { return m_shortest; }

  private:
    // Hands the backend's pause the real wait, noting the limit it asks for.
    class NotedWait final : public AnswerWait {
      public:
        NotedWait(AnswerWait& inner, std::vector<std::chrono::microseconds>& limits)
            : m_inner(inner), m_limits(limits) {}
        bool WriteInFlight() const override { return m_inner.WriteInFlight(); }
        void WaitForAnswer(std::chrono::microseconds limit) override {
            m_limits.push_back(limit);
            m_inner.WaitForAnswer(limit);
        }

      private:
        AnswerWait& m_inner;
        std::vector<std::chrono::microseconds>& m_limits;
    };

    PollPause& m_inner;
    int m_pauses = 0;
    int m_actAt = 0;
    std::function<void()> m_action;
    std::vector<std::chrono::microseconds> m_limits;
    std::chrono::steady_clock::duration m_shortest{};
};

}  // namespace umock
