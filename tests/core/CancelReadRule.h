// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// The rule of HidDevice::CancelRead (device/HidPlatform.h), as one table of cases that every
// backend runs: the simulated device and the replay in the core suite, hidapi under the
// emulated kernel, the Win32 backend under Wine. A suite adds its backend with a bench and one
// INSTANTIATE_TEST_SUITE_P(Backend, CancelReadRule, testing::ValuesIn(CancelRows(maker)),
// CancelRowName).

#include <gtest/gtest.h>

#include <functional>
#include <memory>
#include <string>
#include <vector>

#include "device/HidPlatform.h"
#include "engine/CommandReport.h"

// One backend's read handle of a device that can be made to send an input report.
class CancelBench {
  public:
    virtual ~CancelBench() = default;
    virtual HidDevice& Reader() = 0;
    // The device sends one input report; on return it has reached the host, so that a Read
    // started now finds it there. Returns the report as a Read hands it up (report ID first).
    // A bench sends each report at most once per case and never two that are the same.
    virtual Report Send() = 0;
};

using CancelBenchMaker = std::function<std::unique_ptr<CancelBench>()>;

struct CancelRow;  // one case of the table (CancelReadRule.cpp)

struct CancelParam {
    const CancelRow* row;
    CancelBenchMaker make;
};

// Every case of the table, on benches that `make` builds, one per case.
std::vector<CancelParam> CancelRows(const CancelBenchMaker& make);
std::string CancelRowName(const testing::TestParamInfo<CancelParam>& info);
void PrintTo(const CancelParam& param, std::ostream* os);

class CancelReadRule : public testing::TestWithParam<CancelParam> {};
