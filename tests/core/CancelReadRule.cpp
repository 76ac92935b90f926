// SPDX-License-Identifier: GPL-3.0-or-later
// The cases of the CancelRead rule, run by every backend's suite on its own bench.

#include "tests/core/CancelReadRule.h"

#include <chrono>
#include <condition_variable>
#include <deque>
#include <future>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;
using SteadyClock = std::chrono::steady_clock;

// What every Read of a case may wait: far longer than any backend takes to hand over a report
// that is there or to notice a cancel, so a Read that returns only when this runs out has
// waited for something that never came.
constexpr std::chrono::milliseconds kLong = 20s;

enum class Step {
    Cancel,                // CancelRead, with no Read under way
    Send,                  // the device sends a report
    ReadNothing,           // a Read returns at once with nothing
    ReadReport,            // a Read returns the report sent last
    CancelTheWaitingRead,  // a Read is under way; CancelRead ends it at once with nothing
};

struct TimedRead {
    HidReadResult result;
    Report bytes{};
    SteadyClock::duration took{};
};

// Makes every Read on one thread of its own, one after another, as the transport's read thread
// does: Windows ends the reads a thread began when that thread ends.
class ReadThread {
  public:
    explicit ReadThread(HidDevice& device) : m_device(device), m_thread([this] { Run(); }) {}
    ~ReadThread() {
        {
            std::lock_guard lock(m_mutex);
            m_stop = true;
        }
        m_cv.notify_all();
        m_thread.join();
    }
    ReadThread(const ReadThread&) = delete;
    ReadThread& operator=(const ReadThread&) = delete;

    struct Started {
        std::future<void> entering;  // ready as the thread calls Read
        std::future<TimedRead> done;
    };
    Started Begin(std::chrono::milliseconds timeout) {
        auto entering = std::make_shared<std::promise<void>>();
        auto done = std::make_shared<std::promise<TimedRead>>();
        Started started{entering->get_future(), done->get_future()};
        {
            std::lock_guard lock(m_mutex);
            m_jobs.push_back([this, timeout, entering, done] {
                TimedRead read;
                entering->set_value();
                const auto start = SteadyClock::now();
                read.result = m_device.Read(read.bytes, timeout);
                read.took = SteadyClock::now() - start;
                done->set_value(read);
            });
        }
        m_cv.notify_all();
        return started;
    }
    TimedRead Read(std::chrono::milliseconds timeout) { return Begin(timeout).done.get(); }

  private:
    void Run() {
        std::unique_lock lock(m_mutex);
        for (;;) {
            m_cv.wait(lock, [this] { return m_stop || !m_jobs.empty(); });
            if (m_jobs.empty()) return;
            auto job = std::move(m_jobs.front());
            m_jobs.pop_front();
            lock.unlock();
            job();
            lock.lock();
        }
    }

    HidDevice& m_device;
    std::mutex m_mutex;
    std::condition_variable m_cv;
    std::deque<std::function<void()>> m_jobs;
    bool m_stop = false;
    std::thread m_thread;  // last: it starts once the rest is there
};

void ExpectNothingAtOnce(const TimedRead& read, std::size_t step) {
    EXPECT_EQ(read.result.count, 0u) << "step " << step << ": the cancelled Read returned a report";
    EXPECT_FALSE(read.result.error) << "step " << step << ": " << read.result.error.text;
    // Not a measure of speed: a Read the cancel did not reach waits out its whole time.
    EXPECT_LT(read.took, kLong / 2) << "step " << step << ": the Read waited out its time";
}

}  // namespace

struct CancelRow {
    const char* name;
    std::vector<Step> steps;
};

namespace {

const std::vector<CancelRow> kRows = {
    // No Read is waiting: the cancel is kept for the next one, which it ends; the Read after
    // that waits for the report as usual.
    {"EndsTheNextRead", {Step::Cancel, Step::ReadNothing, Step::Send, Step::ReadReport}},
    // A Read is waiting (or, on a slow machine, about to): it returns at once, and the report
    // it was waiting for reaches the next Read.
    {"EndsTheWaitingRead", {Step::CancelTheWaitingRead, Step::Send, Step::ReadReport}},
    // A report that is already there does not beat the cancel, and is not lost to it.
    {"ComesBeforeAReportThatIsThere",
     {Step::Send, Step::Cancel, Step::ReadNothing, Step::ReadReport}},
    // Cancels before a Read are one cancel: they end that Read only.
    {"TwiceBeforeAReadEndsOneRead",
     {Step::Cancel, Step::Cancel, Step::ReadNothing, Step::Send, Step::ReadReport}},
};

}  // namespace

std::vector<CancelParam> CancelRows(const CancelBenchMaker& make) {
    std::vector<CancelParam> params;
    for (const CancelRow& row : kRows) params.push_back({&row, make});
    return params;
}

std::string CancelRowName(const testing::TestParamInfo<CancelParam>& info) {
    return info.param.row->name;
}

void PrintTo(const CancelParam& param, std::ostream* os) {
    *os << param.row->name;
}

TEST_P(CancelReadRule, EndsOneReadAtOnceAndLosesNoReport) {
    const std::unique_ptr<CancelBench> bench = GetParam().make();
    ASSERT_TRUE(bench);
    HidDevice& reader = bench->Reader();
    Report sent{};
    ReadThread reads(reader);
    const std::vector<Step>& steps = GetParam().row->steps;
    for (std::size_t i = 0; i < steps.size(); ++i) {
        switch (steps[i]) {
            case Step::Cancel:
                reader.CancelRead();
                break;
            case Step::Send:
                sent = bench->Send();
                break;
            case Step::ReadNothing:
                ExpectNothingAtOnce(reads.Read(kLong), i);
                break;
            case Step::ReadReport: {
                const TimedRead read = reads.Read(kLong);
                ASSERT_FALSE(read.result.error) << "step " << i << ": " << read.result.error.text;
                ASSERT_EQ(read.result.count, kReportSize) << "step " << i << ": no report";
                EXPECT_EQ(read.bytes, sent) << "step " << i;
                break;
            }
            case Step::CancelTheWaitingRead: {
                ReadThread::Started read = reads.Begin(kLong);
                read.entering.get();
                reader.CancelRead();
                ExpectNothingAtOnce(read.done.get(), i);
                break;
            }
        }
    }
}
