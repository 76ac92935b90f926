// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>

// What a waiting command is waiting for, as a pause may look at it: the transport implements
// it. Passing it in keeps the platform (the simulated device in particular) from reading the
// host's shared state for itself.
class AnswerWait {
  public:
    virtual ~AnswerWait() = default;
    // An output report has been handed over and the platform is not done with it yet.
    virtual bool WriteInFlight() const = 0;
    // Returns when the write is seen complete and an answer has arrived, or after `limit`.
    virtual void WaitForAnswer(std::chrono::microseconds limit) = 0;
};

// The one pause between two looks at the link state while a command waits for its answer.
// Every platform hands the dialog its own (HidPlatform::Pause); the simulated device can stand
// in a clock of its own, so that a test spends no real time on a device that stays silent.
class PollPause {
  public:
    virtual ~PollPause() = default;
    virtual void Pause(AnswerWait& wait) = 0;
};

// The real devices' pause: at most kLookPause, ending as soon as the waiter sees the answer
// complete. A look after it sees what a look after the whole pause would have seen, only
// sooner: the wait's length in looks, and so every time-out, stays as it was.
//
// kLookPause is one tick of the clock the tool was first written for (1/64 s): there a
// 1-millisecond sleep lasted until the next tick, so 250 looks gave a device about 3.9 s to
// answer, and devices built for it use that time (an erase before the first record is
// answered). A shorter pause would take a late answer for silence and send the record again.
inline constexpr std::chrono::microseconds kLookPause{15625};

class AnswerPollPause final : public PollPause {
  public:
    void Pause(AnswerWait& wait) override { wait.WaitForAnswer(kLookPause); }
};
