// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/DeviceChoice.h"

#include <nlohmann/json.hpp>

// Words the messages that name devices, and stops a choice that fits more than one.
// RefuseAmbiguousChoice matches the interfaces against the criteria and lists each match with
// DeviceLabel, while DeviceWanted describes what was asked for, whether or not it is present.
std::string DeviceLabel(const HidInterfaceInfo& info) {
    return info.path +
           (info.serial.empty() ? " (no serial number)" : " (serial " + info.serial + ")");
}

std::string DeviceWanted(const CliPlatform& p, const TargetCriteria& criteria) {
    std::string text = p.vendorId + ":" + p.productId;
    if (!criteria.path.empty()) text += " at " + criteria.path;
    if (!criteria.serial.empty()) text += " with serial " + criteria.serial;
    return text;
}

bool RefuseAmbiguousChoice(const std::vector<HidInterfaceInfo>& interfaces,
                           const TargetCriteria& criteria, const CliPlatform& p,
                           Reporter& reporter) {
    const std::vector<std::size_t> found = MatchingTargets(interfaces, criteria);
    // No match at all also returns false: false means only that the choice is not ambiguous, so a
    // caller has to deal with an absent device itself.
    if (found.size() < 2) return false;
    std::string text = std::to_string(found.size()) + " devices " + p.vendorId + ":" + p.productId +
                       " match; choose one with --path PATH or --serial TEXT:";
    nlohmann::json candidates = nlohmann::json::array();
    for (const std::size_t i : found) {
        text += "\n  " + DeviceLabel(interfaces[i]);
        candidates.push_back({{"path", interfaces[i].path}, {"serial", interfaces[i].serial}});
    }
    reporter.Error(text, {{"candidates", candidates}});
    return true;
}
