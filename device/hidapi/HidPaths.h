// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <string_view>

#include "engine/CommandReport.h"

// Pure helpers of the hidapi + udev platform, kept apart so they can be tested without a
// device.

// The interface path that the tool stores and compares. The kernel may give a device a new
// hidraw node every time it enumerates, so the node cannot tell the device again after its
// restart; the USB interface's place on the bus can: "usb-<bus>-<port chain>:<config>.<if>",
// taken from the udev device path, for example
//   /devices/pci0000:00/0000:00:14.0/usb1/1-1/1-1.4/1-1.4:1.0/0003:F7E1:7D1E.0005/hidraw/hidraw3
// gives "usb-1-1.4:1.0". A device that is not on USB keeps its node ("/dev/hidraw3").
std::string StablePathFromDevpath(std::string_view devpath, std::string_view devnode);

// Copies what hidraw read into a 65-byte report with the report ID in byte 0, the way the
// rest of the tool expects every input report. For a device without numbered reports hidraw
// leaves the ID out: byte 0 becomes 0 and the report follows. For one with numbered reports
// the ID is already the first byte. Bytes past what was read are 0; the count is always 65
// (a report is delivered whole). Returns 0 when nothing was read.
std::size_t NormaliseInputReport(std::span<const std::uint8_t> raw, bool numberedReports,
                                 Report& out);

// The bytes to hand to hidraw for a 65-byte output report: hidraw takes the report ID first
// in both cases, so the report goes as it is.
std::span<const std::uint8_t> OutputReportForHidraw(std::span<const std::uint8_t> report);

// True when a HID report descriptor declares report IDs (a Report ID global item).
bool DescriptorUsesReportIds(std::span<const std::uint8_t> descriptor);
