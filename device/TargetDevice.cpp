// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/TargetDevice.h"

// Picks interfaces out of an enumeration: SamePath and the id and serial tests meet in Matches,
// and both searches are plain scans over it, so the index FindTarget returns is the first one
// MatchingTargets would list. The folding covers just A to Z and ignores the locale, so the bytes
// of a non-ASCII letter have to be equal as they stand.
bool SamePath(const std::string& a, const std::string& b) {
    if (a.size() != b.size()) return false;
    auto lower = [](char c) { return c >= 'A' && c <= 'Z' ? static_cast<char>(c - 'A' + 'a') : c; };
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (lower(a[i]) != lower(b[i])) return false;
    }
    return true;
}

// An empty path or serial sets no condition; with both empty the two ids alone decide.
bool Matches(const HidInterfaceInfo& info, const TargetCriteria& criteria) {
    return info.vendorId == criteria.vendorId && info.productId == criteria.productId &&
           (criteria.path.empty() || SamePath(info.path, criteria.path)) &&
           (criteria.serial.empty() || info.serial == criteria.serial);
}

std::optional<std::size_t> FindTarget(std::span<const HidInterfaceInfo> interfaces,
                                      const TargetCriteria& criteria) {
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        if (Matches(interfaces[i], criteria)) return i;
    }
    return std::nullopt;
}

std::vector<std::size_t> MatchingTargets(std::span<const HidInterfaceInfo> interfaces,
                                         const TargetCriteria& criteria) {
    std::vector<std::size_t> found;
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        if (Matches(interfaces[i], criteria)) found.push_back(i);
    }
    return found;
}
