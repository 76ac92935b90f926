// SPDX-License-Identifier: GPL-3.0-or-later
// The CancelRead rule on the real Linux backend: a hidapi read handle of an emulated device.

#include <gtest/gtest.h>

#include "tests/core/CancelReadRule.h"
#include "tests/umockdev/UmockRig.h"

namespace umock {
namespace {

class HidapiBench final : public CancelBench {
  public:
    HidapiBench() : m_device(m_rig.Kernel().Add(TargetDevice())) {
        m_rig.Platform().Enumerate();
        HidError error;
        m_reader = m_rig.Platform().Open(m_device.StablePath(), HidAccess::Read, error);
        EXPECT_TRUE(m_reader) << error.text;
    }
    HidDevice& Reader() override { return *m_reader; }
    // A report of the device's own accord: the node has it once SendInput returns.
    Report Send() override {
        DeviceReport bytes(kDeviceReportSize);
        for (std::size_t i = 0; i < bytes.size(); ++i) {
            bytes[i] = static_cast<std::uint8_t>(m_sent * 13 + i);
        }
        ++m_sent;
        m_device.SendInput(bytes);
        Report report{};  // unnumbered reports go up with report ID 0 in front
        std::copy(bytes.begin(), bytes.end(), report.begin() + 1);
        return report;
    }

  private:
    UmockRig m_rig;
    EmulatedDevice& m_device;
    std::unique_ptr<HidDevice> m_reader;  // after the rig: closed before the kernel goes
    std::uint8_t m_sent = 0;
};

INSTANTIATE_TEST_SUITE_P(Hidapi, CancelReadRule, testing::ValuesIn(CancelRows([] {
                             return std::unique_ptr<CancelBench>(std::make_unique<HidapiBench>());
                         })),
                         CancelRowName);

}  // namespace
}  // namespace umock
