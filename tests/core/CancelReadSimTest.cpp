// SPDX-License-Identifier: GPL-3.0-or-later
// The CancelRead rule on the in-process devices: the simulated device and the replay of a
// capture.

#include <gtest/gtest.h>

#include "device/sim/ReplayDevice.h"
#include "device/sim/SimulatedDevice.h"
#include "tests/core/CancelReadRule.h"
#include "tests/support/RigDispatcher.h"

namespace {

// How many reports a bench can send: more than any case sends.
constexpr std::uint8_t kReports = 4;

// The n-th input report of a bench (from 0), report ID first; no two are the same.
Report Input(std::uint8_t n) {
    Report report{};
    for (std::size_t i = 1; i < report.size(); ++i) {
        report[i] = static_cast<std::uint8_t>(0xA0 + n * 7 + i);
    }
    return report;
}

// The n-th output report the host writes to make the device answer with Input(n).
Report Output(std::uint8_t n) {
    Report report{};
    report[2] = static_cast<std::uint8_t>(0x40 + n);
    return report;
}

// A read and a write handle of one interface of `platform`; writing Output(n) makes the
// device answer Input(n) at once.
class PlatformBench : public CancelBench {
  public:
    void OpenBoth(HidPlatform& platform, const std::string& path) {
        HidError error;
        m_reader = platform.Open(path, HidAccess::Read, error);
        EXPECT_TRUE(m_reader) << error.text;
        m_writer = platform.Open(path, HidAccess::Write, error);
        EXPECT_TRUE(m_writer) << error.text;
    }
    HidDevice& Reader() override { return *m_reader; }
    Report Send() override {
        const std::uint8_t n = m_sent++;
        const HidError error = m_writer->Write(Output(n));
        EXPECT_FALSE(error) << error.text;
        return Input(n);
    }

  private:
    std::unique_ptr<HidDevice> m_reader;
    std::unique_ptr<HidDevice> m_writer;
    std::uint8_t m_sent = 0;
};

SimScenario AnswersEveryReport() {
    SimScenario scenario;
    scenario.scripted = true;
    for (std::uint8_t n = 0; n < kReports; ++n) {
        SimScriptedAnswer answer;
        answer.count = kReportSize;
        const Report input = Input(n);
        std::copy(input.begin(), input.end(), answer.bytes.begin());
        scenario.scriptedAnswers.push_back(answer);
    }
    return scenario;
}

class SimulatedBench final : public PlatformBench {
  public:
    SimulatedBench()
        : m_device(AnswersEveryReport(), SimulatedDevice::Clock::Real, 0xF7E1, 0x7D1E, m_loop) {
        OpenBoth(m_device, m_device.Scenario().path);
    }

  private:
    testing_support::RigDispatcher m_loop;
    SimulatedDevice m_device;
};

const std::string kReplayPath = "usb-1-1.4:1.0";

// A capture in which each Output(n) was answered by Input(n) at once.
Capture ExchangesOfReports() {
    Capture capture;
    CaptureEvent listed;
    listed.kind = CaptureEvent::Kind::Interfaces;
    listed.interfaces = {{kReplayPath, 0xF7E1, 0x7D1E, 0x0100, "/dev/hidraw3", "", ""}};
    capture.events.push_back(listed);
    for (std::uint8_t n = 0; n < kReports; ++n) {
        CaptureEvent out;
        out.kind = CaptureEvent::Kind::Out;
        out.us = 1000 * (n + 1);
        out.path = kReplayPath;
        out.number = n + 1u;
        const Report output = Output(n);
        out.data.assign(output.begin(), output.end());
        capture.events.push_back(out);
        CaptureEvent in;
        in.kind = CaptureEvent::Kind::In;
        in.us = out.us;
        in.path = kReplayPath;
        const Report input = Input(n);
        in.data.assign(input.begin(), input.end());
        capture.events.push_back(in);
    }
    return capture;
}

class ReplayBench final : public PlatformBench {
  public:
    ReplayBench() : m_device(ExchangesOfReports(), m_loop) { OpenBoth(m_device, kReplayPath); }

  private:
    testing_support::RigDispatcher m_loop;
    ReplayDevice m_device;
};

INSTANTIATE_TEST_SUITE_P(Simulated, CancelReadRule, testing::ValuesIn(CancelRows([] {
                             return std::unique_ptr<CancelBench>(
                                 std::make_unique<SimulatedBench>());
                         })),
                         CancelRowName);

INSTANTIATE_TEST_SUITE_P(Replay, CancelReadRule, testing::ValuesIn(CancelRows([] {
                             return std::unique_ptr<CancelBench>(std::make_unique<ReplayBench>());
                         })),
                         CancelRowName);

}  // namespace
