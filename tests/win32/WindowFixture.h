// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

// Dialog 102 on the simulated device and the Win32 message loop, created without a loop of
// its own so that a test can look at it and drive it.

#include <gtest/gtest.h>
#include <windows.h>

#include <memory>

#include "BuildConfig.h"
#include "app/win32/Win32DialogWindow.h"
#include "device/sim/SimulatedDevice.h"
#include "device/win32/Win32Dispatcher.h"

class DialogOnSimulator : public testing::Test {
  protected:
    explicit DialogOnSimulator(SimScenario scenario = {})
        : m_device(std::move(scenario), SimulatedDevice::Clock::Real,
                   build_config::kDefaultVendorIdValue, build_config::kDefaultProductIdValue,
                   m_dispatcher) {}

    // The window, created and shown (its start-up sequence has run).
    Win32DialogWindow& Window() {
        if (!m_window) {
            m_window = std::make_unique<Win32DialogWindow>(m_device, m_dispatcher, nullptr);
            EXPECT_NE(m_window->Create(), nullptr) << GetLastError();
        }
        return *m_window;
    }

    Win32Dispatcher m_dispatcher;
    SimulatedDevice m_device;
    std::unique_ptr<Win32DialogWindow> m_window;
};
