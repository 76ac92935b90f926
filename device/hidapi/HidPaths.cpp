// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/hidapi/HidPaths.h"

#include <algorithm>
#include <cctype>
#include <cstring>

namespace {

// "1-1.4:1.0": bus, '-', port numbers joined by '.', ':', configuration, '.', interface.
bool IsUsbInterfaceName(std::string_view s) {
    std::size_t i = 0;
    // Moves `i` past a run of digits and fails on an empty run; every check below continues from
    // where the last one stopped.
    auto digits = [&] {
        const std::size_t start = i;
        while (i < s.size() && std::isdigit(static_cast<unsigned char>(s[i]))) ++i;
        return i > start;
    };
    if (!digits() || i >= s.size() || s[i++] != '-') return false;
    // For "1-1.4:1.0" this reads 1, steps over the dot, reads 4 and stops at the colon. A dot with
    // no digits after it fails.
    do {
        if (!digits()) return false;
    } while (i < s.size() && s[i] == '.' && ++i);
    if (i >= s.size() || s[i++] != ':') return false;
    if (!digits() || i >= s.size() || s[i++] != '.') return false;
    // The whole name must be used up, so "1-1.4:1.0x" is refused.
    return digits() && i == s.size();
}

}  // namespace

std::string StablePathFromDevpath(std::string_view devpath, std::string_view devnode) {
    // The interface nearest to the hidraw node wins: a hub's own interfaces stand further up.
    std::string_view rest = devpath;
    std::string_view found;
    while (!rest.empty()) {
        const std::size_t slash = rest.find('/');
        const std::string_view part = rest.substr(0, slash);
        // A later match replaces an earlier one. Parts such as "usb1" or "1-1.4" have no
        // configuration and interface, so they don't match.
        if (IsUsbInterfaceName(part)) found = part;
        if (slash == std::string_view::npos) break;
        rest.remove_prefix(slash + 1);
    }
    if (found.empty()) return std::string(devnode);
    return "usb-" + std::string(found);
}

std::size_t NormaliseInputReport(std::span<const std::uint8_t> raw, bool numberedReports,
                                 Report& out) {
    out.fill(0);
    if (raw.empty()) return 0;
    if (numberedReports) {
        std::copy_n(raw.begin(), std::min(raw.size(), out.size()), out.begin());
    } else {
        // One byte less than the report, as byte 0 stays 0 for the ID: 65 raw bytes would lose
        // their last one.
        std::copy_n(raw.begin(), std::min(raw.size(), out.size() - 1), out.begin() + 1);
    }
    return out.size();
}

// Returns a view of the caller's bytes, not a copy; a longer report is cut to kReportSize and a
// shorter one isn't padded.
std::span<const std::uint8_t> OutputReportForHidraw(std::span<const std::uint8_t> report) {
    return report.first(std::min(report.size(), kReportSize));
}

bool DescriptorUsesReportIds(std::span<const std::uint8_t> descriptor) {
    std::size_t i = 0;
    while (i < descriptor.size()) {
        const std::uint8_t prefix = descriptor[i];
        if (prefix == 0xFE) {  // long item: data size in the next byte
            if (i + 1 >= descriptor.size()) break;
            // Prefix, size byte and tag byte, then the data: a size of 2 moves on by 5.
            i += 3 + descriptor[i + 1];
            continue;
        }
        static constexpr std::size_t kSizes[] = {0, 1, 2, 4};
        // The mask drops the two size bits, so 0x85 (one data byte) matches 0x84.
        if ((prefix & 0xFC) == 0x84) return true;  // Report ID, global item
        // Stepping over the data keeps a data byte of 0x85 from being taken for an item. Size code
        // 3 means four bytes, hence the table.
        i += 1 + kSizes[prefix & 0x03];
    }
    return false;
}
