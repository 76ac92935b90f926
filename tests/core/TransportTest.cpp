// SPDX-License-Identifier: GPL-3.0-or-later
// WriteReport's refusals, write failures, the read thread, and the command wait.

#include <gtest/gtest.h>

#include <algorithm>
#include <cerrno>
#include <condition_variable>
#include <memory>
#include <mutex>
#include <span>
#include <string>
#include <vector>

#include "tests/support/SimRig.h"

namespace {

using testing_support::CountOf;
using testing_support::LogLines;
using testing_support::SimRig;
using Lines = std::vector<std::string>;
using std::chrono::milliseconds;

Lines LinesFrom(const Lines& lines, std::size_t first) {
    return {lines.begin() + static_cast<std::ptrdiff_t>(std::min(first, lines.size())),
            lines.end()};
}

class CountingPause : public PollPause {
  public:
    explicit CountingPause(PollPause& inner) : m_inner(inner) {}
    void Pause(AnswerWait& wait) override {
        ++count;
        m_inner.Pause(wait);
    }
    int count = 0;

  private:
    PollPause& m_inner;
};

struct RefusalCase {
    const char* name;
    bool present;
    bool failWriteOpen;
    std::string line;
};

void PrintTo(const RefusalCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteRefusal : public ::testing::TestWithParam<RefusalCase> {};

TEST_P(WriteRefusal, TestedDeviceThenHandleThenPending) {
    const RefusalCase& c = GetParam();
    SimScenario s;
    s.present = c.present;
    s.failWriteOpen = c.failWriteOpen;
    SimRig rig(s);
    rig.Start();
    const std::size_t before = rig.Lines().size();
    rig.dialog.Transport().SetWritePending(1);
    Report report{};
    EXPECT_EQ(rig.dialog.WriteReport(report), 0);
    EXPECT_EQ(LinesFrom(rig.Lines(), before), Lines{c.line});
    EXPECT_EQ(rig.dialog.Transport().WritePending(), 1) << "a refusal leaves the flag alone";
    rig.dialog.Transport().SetWritePending(0);
}

INSTANTIATE_TEST_SUITE_P(
    Refusals, WriteRefusal,
    ::testing::Values(RefusalCase{"NoDevice", false, false, "Device Disconnected."},
                      RefusalCase{"WriteOpenFailed", true, true,
                                  "无效的写报告句柄，可能是打开设备时失败"},
                      RefusalCase{"WritePending", true, false, "数据正在发送中，暂时不能发送"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(WriteReport, AcceptedWriteClearsThePendingFlagWhenDone) {
    SimRig rig;
    rig.Start();
    Report report{};
    FrameReport(report, {g_GetVersionCommand, kCommandLength}, false);
    const Report handedOver = report;
    const std::size_t before = rig.device.OutputReports().size();
    EXPECT_EQ(rig.dialog.WriteReport(report), 1);
    report.fill(0xEE);  // the caller may reuse its buffer at once
    EXPECT_TRUE(rig.RunUntil([&] { return rig.dialog.Transport().WritePending() == 0; },
                             milliseconds(2000)));
    const auto sent = rig.device.OutputReports();
    ASSERT_EQ(sent.size(), before + 1);
    EXPECT_EQ(sent.back(), handedOver) << "all 65 bytes as they were when handed over";
}

// What the user sees of a failed write depends on the kind of the platform's error: every
// kind logs its code; an interface that takes no output reports says so on a second line; a
// device that is gone ends the command's wait at once, as no answer can come from it.
struct WriteErrorCase {
    const char* name;  // the errno value's name: its number differs between systems
    int code;
    bool notSupportedLine;
    bool waitEndsAtOnce;
};

void PrintTo(const WriteErrorCase& c, std::ostream* os) {
    *os << c.name;
}

class WriteError : public ::testing::TestWithParam<WriteErrorCase> {};

TEST_P(WriteError, LoggedWithThePlatformCodeAndActedOnByItsKind) {
    const WriteErrorCase& c = GetParam();
    SimScenario s;
    s.writeErrorCode = c.code;
    SimRig rig(s);
    CountingPause pause(rig.device.Pause());
    rig.dialog.SetPollPause(&pause);
    rig.Start();  // the search's version query is the only write
    std::string failed = "发送失败，错误代码：" + std::to_string(c.code) + " (T)\r\n";
    if (c.notSupportedLine) failed += "该设备不支持WriteFile函数。\r\n";
    EXPECT_EQ(
        testing_support::MaskTimeStamps(rig.dialog.LogText()),
        "Device Connected. (T)\r\n" + failed + "Error: The update device has no response! (T)\r\n");
    EXPECT_EQ(rig.dialog.Transport().WritePending(), 0);
    if (c.waitEndsAtOnce) {
        // The first look that finds the write over gives up.
        EXPECT_LE(pause.count, 1);
    } else {
        EXPECT_EQ(pause.count, 250);
    }
}

std::vector<WriteErrorCase> WriteErrorCases() {
    std::vector<WriteErrorCase> cases = {
        {"ENOSYS", ENOSYS, true, false},  {"EOPNOTSUPP", EOPNOTSUPP, true, false},
        {"EPIPE", EPIPE, true, false},    {"ENODEV", ENODEV, false, true},
        {"ENOENT", ENOENT, false, true},  {"ENXIO", ENXIO, false, true},
        {"EACCES", EACCES, false, false}, {"EPERM", EPERM, false, false},
        {"EIO", EIO, false, false},       {"EBUSY", EBUSY, false, false},
    };
#ifdef ESHUTDOWN
    cases.push_back({"ESHUTDOWN", ESHUTDOWN, false, true});
#endif
    return cases;
}

INSTANTIATE_TEST_SUITE_P(Codes, WriteError, ::testing::ValuesIn(WriteErrorCases()),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ReadThread, FailedReadOpenIsReportedOncePerWakeUp) {
    SimScenario s;
    s.failReadOpen = true;
    SimRig rig(s);
    rig.Start();
    const std::string line = "无效的读报告句柄，可能是打开设备时失败";
    auto lines = [&] { return CountOf(rig.Lines(), line); };
    ReportTransport& transport = rig.dialog.Transport();
    // The start-up search may wake the thread once or twice (closing earlier handles and
    // opening the device each signal it), so count on a thread started afresh while the
    // device stands open without a read handle: its first pass is one wake-up.
    transport.Stop();
    const int before = lines();
    transport.Start();
    constexpr int kSignals = 3;
    for (int i = 1; i <= kSignals; ++i) {
        // Each signal follows the line of the pass before, and so that pass's reset of the
        // event: no two signals can merge into one wake-up.
        ASSERT_TRUE(rig.RunUntil([&] { return lines() >= before + i; }, milliseconds(2000)));
        transport.SignalRead();
    }
    ASSERT_TRUE(rig.RunUntil([&] { return lines() >= before + kSignals + 1; }, milliseconds(2000)));
    transport.Stop();  // joined: whatever it was going to log is in
    EXPECT_EQ(lines(), before + kSignals + 1) << rig.Transcript();

    // With no device open, wake-ups start no read and log nothing.
    rig.dialog.CloseDevice();
    const int closed = lines();
    transport.Start();
    for (int i = 0; i < 5; ++i) transport.SignalRead();
    transport.Stop();
    EXPECT_EQ(lines(), closed);
    // Without a read handle no answer ever came to the search's version query.
    EXPECT_EQ(CountOf(rig.Lines(), "Error: The update device has no response!"), 1);
}

TEST(ReadThread, PublishesTheByteCountOfEachAnswer) {
    SimScenario s;
    s.versionAnswerBytes = 40;
    SimRig rig(s);
    rig.Start();
    const CommandAnswer answer = rig.dialog.SendCommand(g_GetVersionCommand, kCommandLength, false);
    EXPECT_TRUE(answer.answered);
    EXPECT_EQ(answer.count, 40u);
    EXPECT_EQ(answer.report[kReplyOffset], 0x5A);
    EXPECT_EQ(rig.dialog.Transport().BytesReceived(), 40u);
}

struct WaitCase {
    const char* name;
    bool present;
    int latencyMs;
    bool answered;
    int maxPauses;
};

void PrintTo(const WaitCase& c, std::ostream* os) {
    *os << c.name;
}

class SendCommandWait : public ::testing::TestWithParam<WaitCase> {};

TEST_P(SendCommandWait, Exactly250PausesForAnAnswer) {
    const WaitCase& c = GetParam();
    SimScenario s;
    s.present = c.present;
    s.answerLatencyMs = c.latencyMs;
    SimRig rig(s);
    rig.Start();
    CountingPause pause(rig.device.Pause());
    rig.dialog.SetPollPause(&pause);
    const std::size_t before = rig.Lines().size();
    const long keepAlivesBefore = rig.window.KeepAlives();
    EXPECT_EQ(rig.dialog.SendCommand(g_GetVersionCommand, kCommandLength, false).answered,
              c.answered);
    EXPECT_LE(pause.count, c.maxPauses);
    if (!c.answered) {
        EXPECT_EQ(pause.count, 250);
    }
    // The window is kept alive after every pause of the wait.
    EXPECT_EQ(rig.window.KeepAlives() - keepAlivesBefore, pause.count);
    if (!c.present) {
        EXPECT_EQ(LinesFrom(rig.Lines(), before), Lines{"Device Disconnected."});
    }
}

INSTANTIATE_TEST_SUITE_P(Answers, SendCommandWait,
                         ::testing::Values(WaitCase{"PromptAnswer", true, 0, true, 2},
                                           WaitCase{"AnswerDueAtTheLastPoll", true, 249, true, 249},
                                           WaitCase{"AnswerDuringTheLastPause", true, 250, false,
                                                    250},
                                           WaitCase{"NoDevice", false, 0, false, 250}),
                         [](const auto& info) { return std::string(info.param.name); });

// Holds a write after the device has taken the report (and answered it) until the test lets it
// go: a bus that confirms the write only after the answer is in.
class WriteGate {
  public:
    void Hold() {
        std::lock_guard lock(m_mutex);
        m_held = true;
    }
    void Release() {
        {
            std::lock_guard lock(m_mutex);
            m_held = false;
        }
        m_cv.notify_all();
    }
    void PassWhenReleased() {
        std::unique_lock lock(m_mutex);
        m_cv.wait(lock, [this] { return !m_held; });
    }

  private:
    std::mutex m_mutex;
    std::condition_variable m_cv;
    bool m_held = false;
};

class HeldWrite final : public HidDevice {
  public:
    HeldWrite(std::unique_ptr<HidDevice> inner, WriteGate& gate)
        : m_inner(std::move(inner)), m_gate(gate) {}
    HidError Write(std::span<const std::uint8_t> report) override {
        const HidError error = m_inner->Write(report);
        m_gate.PassWhenReleased();
        return error;
    }
    HidReadResult Read(std::span<std::uint8_t> buffer, std::chrono::milliseconds timeout) override {
        return m_inner->Read(buffer, timeout);
    }
    void CancelRead() override { m_inner->CancelRead(); }

  private:
    std::unique_ptr<HidDevice> m_inner;
    WriteGate& m_gate;
};

// The simulated device on the wall clock with its writes behind the gate. The pause between
// two looks is the platform's own, the real devices' one, not the simulation's clock.
class HeldWritePlatform final : public HidPlatform {
  public:
    HeldWritePlatform(SimulatedDevice& device, WriteGate& gate) : m_device(device), m_gate(gate) {}
    std::vector<HidInterfaceInfo> Enumerate() override { return m_device.Enumerate(); }
    std::unique_ptr<HidDevice> Open(const std::string& path, HidAccess access,
                                    HidError& error) override {
        auto handle = m_device.Open(path, access, error);
        if (!handle || access == HidAccess::Read) return handle;
        return std::make_unique<HeldWrite>(std::move(handle), m_gate);
    }
    void Watch(HotplugHandler handler) override { m_device.Watch(std::move(handler)); }

  private:
    SimulatedDevice& m_device;
    WriteGate& m_gate;
};

// One look per pause of the real devices' kind; during the first the answer comes in, during
// pause `releaseDuring` the write completes. Each move is waited for by more real pauses,
// which end early once the answer is complete: a slow machine changes no count of looks.
class MovesDuringPauses final : public PollPause {
  public:
    MovesDuringPauses(const ReportTransport& link, WriteGate& gate, int releaseDuring)
        : m_link(link), m_gate(gate), m_releaseDuring(releaseDuring) {}
    void Pause(AnswerWait& wait) override {
        ++pauses;
        m_real.Pause(wait);
        if (pauses == 1) {
            Until(wait, [this] { return m_link.BytesReceived() > 0; });
            answerInWhileWritePending = wait.WriteInFlight();
        }
        if (pauses == m_releaseDuring) {
            m_gate.Release();
            Until(wait, [&] { return !wait.WriteInFlight(); });
        }
    }
    int pauses = 0;
    bool answerInWhileWritePending = false;

  private:
    template <typename Done>
    void Until(AnswerWait& wait, Done done) {
        // Ten seconds of pauses: only a transport that never delivers needs them all.
        for (int i = 0; i < 640 && !done(); ++i) m_real.Pause(wait);
    }
    AnswerPollPause m_real;
    const ReportTransport& m_link;
    WriteGate& m_gate;
    int m_releaseDuring;
};

class AnswerWhileWritePending : public ::testing::TestWithParam<int> {};

TEST_P(AnswerWhileWritePending, CountsAtTheFirstLookAfterTheWriteCompleted) {
    const int releaseDuring = GetParam();
    testing_support::RigDispatcher dispatcher;
    HeadlessWindow window;
    SimulatedDevice device({}, SimulatedDevice::Clock::Real, testing_support::DefaultVid(),
                           testing_support::DefaultPid(), dispatcher);
    WriteGate gate;
    HeldWritePlatform platform(device, gate);
    CMyUsbHidTestAppDlg dialog(platform, dispatcher, window);
    // Let go before the dialog joins its write-wait thread, however the test ends.
    struct LetGo {
        WriteGate& gate;
        ~LetGo() { gate.Release(); }
    } letGo{gate};
    dialog.OnShowWindow();
    ASSERT_EQ(LogLines(dialog.LogEntries()),
              (Lines{"Device Connected.", "Found the TRAVENQUORIDEX Device."}));

    MovesDuringPauses pause(dialog.Transport(), gate, releaseDuring);
    dialog.SetPollPause(&pause);
    gate.Hold();
    EXPECT_TRUE(dialog.SendCommand(g_GetVersionCommand, kCommandLength, false).answered);
    EXPECT_TRUE(pause.answerInWhileWritePending);
    // Looks 2 to `releaseDuring` found the answer in, but the write still pending.
    EXPECT_EQ(pause.pauses, releaseDuring);
    EXPECT_EQ(dialog.Transport().BytesReceived(), 65u);
    EXPECT_EQ(LogLines(dialog.LogEntries()).size(), 2u);
}

INSTANTIATE_TEST_SUITE_P(WriteCompletesDuringPause, AnswerWhileWritePending,
                         ::testing::Values(1, 2, 6));

}  // namespace
