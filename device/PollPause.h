#pragma once

#include <chrono>

// The one pause between two polls of the link state while a command waits for its answer.
// The tool waits at most a millisecond; the simulated device can stand in a clock of its own,
// so that a test spends no real time on a device that stays silent for 250 polls.
class PollPause {
  public:
    virtual ~PollPause() = default;
    virtual void Pause() = 0;
};

// A pause of at most 1 ms that ends as soon as the waiter sees the answer complete. A poll
// after it sees what a poll after a full millisecond would have seen, only sooner: the wait's
// length in polls, and so every time-out, stays as it was.
template <typename Waiter>
class EarlyWakePollPause final : public PollPause {
  public:
    explicit EarlyWakePollPause(Waiter& waiter) : m_waiter(waiter) {}
    void Pause() override { m_waiter.WaitForAnswer(std::chrono::milliseconds(1)); }

  private:
    Waiter& m_waiter;
};
