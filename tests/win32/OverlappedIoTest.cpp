// SPDX-License-Identifier: GPL-3.0-or-later
// The overlapped report I/O of the Windows backend, on a message-mode named pipe that stands
// in for a HID handle: like a HID interface it delivers whole reports, one per read, and its
// far end can go away as an unplugged device does.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <string>
#include <thread>
#include <vector>

#include "device/win32/Win32Handle.h"
#include "device/win32/Win32HidDevice.h"
#include "device/win32/Win32Text.h"
#include "tests/core/CancelReadRule.h"

namespace {

using namespace std::chrono_literals;

// Long enough never to run out on a loaded machine; a read that should have been woken and
// was not makes the suite hang and fail by its time limit.
constexpr auto kLong = 10min;

Report MakeReport(std::uint8_t seed) {
    Report report{};
    for (std::size_t i = 1; i < report.size(); ++i) {
        report[i] = static_cast<std::uint8_t>(seed * 31 + i);
    }
    return report;  // report ID 0 in byte 0, as every report of the tool
}

// The device's end of the pipe: it sends input reports and receives output reports.
class PipeDevice {
  public:
    PipeDevice() {
        static std::atomic<int> counter{0};
        m_name = "\\\\.\\pipe\\tq-hid-" + std::to_string(GetCurrentProcessId()) + "-" +
                 std::to_string(++counter);
        m_pipe.reset(CreateNamedPipeW(
            Utf8ToWide(m_name).c_str(), PIPE_ACCESS_DUPLEX | FILE_FLAG_OVERLAPPED,
            PIPE_TYPE_MESSAGE | PIPE_READMODE_MESSAGE | PIPE_WAIT, 1, 4096, 4096, 0, nullptr));
    }
    const std::string& Path() const { return m_name; }
    bool Ready() const { return static_cast<bool>(m_pipe); }

    // The host's handle, opened as the platform opens a HID interface.
    std::unique_ptr<Win32HidDevice> Connect(HidAccess access) {
        HidError error;
        auto device = Win32HidDevice::Open(m_name, access, error);
        EXPECT_FALSE(error) << error.code << " " << error.text;
        OVERLAPPED connect{};
        UniqueHandle event = MakeEvent(true);
        connect.hEvent = event.get();
        // The client is there already: the pipe says so at once.
        ConnectNamedPipe(m_pipe.get(), &connect);
        return device;
    }

    bool Send(const Report& report) {
        return Transfer(true, const_cast<std::uint8_t*>(report.data()), report.size()).has_value();
    }
    // One message as the device received it.
    std::vector<std::uint8_t> Receive() {
        std::vector<std::uint8_t> bytes(256);
        const auto n = Transfer(false, bytes.data(), bytes.size());
        bytes.resize(n.value_or(0));
        return bytes;
    }
    void Unplug() { m_pipe.reset(); }

  private:
    std::optional<DWORD> Transfer(bool write, std::uint8_t* data, std::size_t size) {
        UniqueHandle event = MakeEvent(true);
        OVERLAPPED overlapped{};
        overlapped.hEvent = event.get();
        const auto n = static_cast<DWORD>(size);
        const BOOL started = write ? WriteFile(m_pipe.get(), data, n, nullptr, &overlapped)
                                   : ReadFile(m_pipe.get(), data, n, nullptr, &overlapped);
        if (!started && GetLastError() != ERROR_IO_PENDING) return std::nullopt;
        DWORD done = 0;
        if (!GetOverlappedResult(m_pipe.get(), &overlapped, &done, TRUE)) return std::nullopt;
        return done;
    }

    std::string m_name;
    UniqueHandle m_pipe;
};

class OverlappedIo : public testing::Test {
  protected:
    void SetUp() override { ASSERT_TRUE(m_device.Ready()) << GetLastError(); }
    PipeDevice m_device;
};

TEST_F(OverlappedIo, ATimeOutKeepsTheReadOutstandingAndLosesNoReport) {
    auto host = m_device.Connect(HidAccess::Read);
    ASSERT_TRUE(host);
    Report buffer{};
    // Nothing there yet: the read runs out its time and stays outstanding.
    const HidReadResult idle = host->Read(buffer, 20ms);
    EXPECT_EQ(idle.count, 0u);
    EXPECT_FALSE(idle.error);

    // Reports that come between two reads, after time-outs or not, arrive whole and in order.
    for (std::uint8_t i = 0; i < 40; ++i) {
        ASSERT_TRUE(m_device.Send(MakeReport(i)));
        if (i % 3 == 0) {
            ASSERT_TRUE(m_device.Send(MakeReport(static_cast<std::uint8_t>(i + 100))));
        }
    }
    std::vector<Report> expected;
    for (std::uint8_t i = 0; i < 40; ++i) {
        expected.push_back(MakeReport(i));
        if (i % 3 == 0) expected.push_back(MakeReport(static_cast<std::uint8_t>(i + 100)));
    }
    for (const Report& want : expected) {
        const HidReadResult got = host->Read(buffer, kLong);
        ASSERT_FALSE(got.error) << got.error.text;
        ASSERT_EQ(got.count, kReportSize);
        EXPECT_EQ(buffer, want);
    }
    EXPECT_EQ(host->Read(buffer, 1ms).count, 0u) << "no report twice";
}

TEST_F(OverlappedIo, WritesWholeReports) {
    auto host = m_device.Connect(HidAccess::Write);
    ASSERT_TRUE(host);
    for (std::uint8_t i = 0; i < 5; ++i) {
        const Report report = MakeReport(i);
        const HidError error = host->Write(report);
        ASSERT_FALSE(error) << error.code << " " << error.text;
        const std::vector<std::uint8_t> received = m_device.Receive();
        ASSERT_EQ(received.size(), kReportSize);
        EXPECT_TRUE(std::equal(received.begin(), received.end(), report.begin()));
    }
}

TEST_F(OverlappedIo, AnUnplugEndsTheOutstandingReadAndFailsTheNextWrite) {
    auto reader = m_device.Connect(HidAccess::Read);
    ASSERT_TRUE(reader);
    Report buffer{};
    ASSERT_EQ(reader->Read(buffer, 1ms).count, 0u);  // a read outstanding
    m_device.Unplug();
    const HidReadResult read = reader->Read(buffer, kLong);
    EXPECT_EQ(read.count, 0u);
    EXPECT_EQ(read.error.kind, HidError::Kind::Gone) << read.error.code << " " << read.error.text;

    PipeDevice other;
    auto writer = other.Connect(HidAccess::Write);
    ASSERT_TRUE(writer);
    other.Unplug();
    const HidError write = writer->Write(MakeReport(1));
    EXPECT_EQ(write.kind, HidError::Kind::Gone) << write.code << " " << write.text;
}

// The seam's CancelRead rule, the table every backend runs, on a read handle of the pipe.
class PipeBench final : public CancelBench {
  public:
    PipeBench() : m_reader(m_device.Connect(HidAccess::Read)) {
        EXPECT_TRUE(m_device.Ready()) << GetLastError();
    }
    HidDevice& Reader() override { return *m_reader; }
    // The pipe has the message once its write is complete.
    Report Send() override {
        const Report report = MakeReport(m_sent++);
        EXPECT_TRUE(m_device.Send(report)) << GetLastError();
        return report;
    }

  private:
    PipeDevice m_device;
    std::unique_ptr<Win32HidDevice> m_reader;
    std::uint8_t m_sent = 0;
};

INSTANTIATE_TEST_SUITE_P(Win32, CancelReadRule, testing::ValuesIn(CancelRows([] {
                             return std::unique_ptr<CancelBench>(std::make_unique<PipeBench>());
                         })),
                         CancelRowName);

TEST_F(OverlappedIo, AReadLeftByAThreadThatEndedIsNoFailure) {
    auto host = m_device.Connect(HidAccess::Read);
    ASSERT_TRUE(host);
    std::thread([&] {
        Report buffer{};
        host->Read(buffer, std::chrono::milliseconds(1));  // outstanding when the thread ends
    }).join();
    ASSERT_TRUE(m_device.Send(MakeReport(4)));
    Report buffer{};
    HidReadResult result = host->Read(buffer, kLong);
    EXPECT_FALSE(result.error) << result.error.code << " " << result.error.text;
    if (result.count == 0) result = host->Read(buffer, kLong);  // the aborted one, first
    EXPECT_EQ(result.count, kReportSize);
    EXPECT_EQ(buffer, MakeReport(4));
}

TEST_F(OverlappedIo, ClosingWithAReadPendingLetsGoOfTheDevice) {
    auto host = m_device.Connect(HidAccess::Read);
    ASSERT_TRUE(host);
    Report buffer{};
    ASSERT_EQ(host->Read(buffer, 1ms).count, 0u);  // a read outstanding
    host.reset();  // returns only once the system has let go of the read's buffer
    // The device sees its host gone.
    EXPECT_FALSE(m_device.Send(MakeReport(3)));
}

TEST_F(OverlappedIo, AWriteTheDeviceNeverTakesFailsInsteadOfHanging) {
    auto host = m_device.Connect(HidAccess::Write);
    ASSERT_TRUE(host);
    // The device reads nothing: once the pipe's buffer is full a write can only wait. It must
    // give up after its bound and say so, not keep the write-wait thread for ever.
    HidError error;
    int taken = 0;
    for (; taken < 100000 && !error; ++taken) error = host->Write(MakeReport(1));
    ASSERT_TRUE(error) << "the pipe took " << taken << " reports without a reader";
    EXPECT_EQ(error.code, ERROR_TIMEOUT) << error.text;
    EXPECT_EQ(error.kind, HidError::Kind::Other);
    // What the device did take arrives whole.
    const std::vector<std::uint8_t> first = m_device.Receive();
    EXPECT_EQ(first.size(), kReportSize);
}

TEST(OverlappedOpen, AMissingInterfaceIsGone) {
    HidError error;
    const auto device = Win32HidDevice::Open(
        "\\\\?\\hid#vid_0000&pid_0000#nothing#{4d1e55b2-f16f-11cf-88cb-001111000030}",
        HidAccess::Read, error);
    EXPECT_FALSE(device);
    EXPECT_EQ(error.kind, HidError::Kind::Gone) << error.code << " " << error.text;
    EXPECT_NE(error.code, 0);
}

}  // namespace
