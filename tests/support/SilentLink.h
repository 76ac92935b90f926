// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>

namespace testing_support {

// What a program that had to refuse a device before touching it handed to that device, read
// from its capture (--capture, recorded at the HID seam from before its first search): empty
// when the capture is whole, its search saw the interface at `path`, and no output report
// went to any device; else what is wrong, with the first report sent. A test of a refusal
// cannot see this in the device's own state when each program has a device of its own.
std::string WhyNotSilent(const std::string& captureText, const std::string& path);

}  // namespace testing_support
