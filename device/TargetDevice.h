// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>
#include <span>
#include <string>
#include <vector>

#include "device/HidPlatform.h"

// Which of the enumerated interfaces is the device to update. The search, the command line's
// list and its wait for the device all choose through here, so they never disagree.
struct TargetCriteria {
    std::uint16_t vendorId = 0;
    std::uint16_t productId = 0;
    std::string path;    // when set, only the interface at this place (compared as SamePath)
    std::string serial;  // when set, only the device with exactly this serial number
};

// Interface paths compare without regard to the case of ASCII letters, as a platform's
// notifications may spell them otherwise than its enumeration.
bool SamePath(const std::string& a, const std::string& b);

// Whether `info` is an interface the criteria choose.
bool Matches(const HidInterfaceInfo& info, const TargetCriteria& criteria);

// The indexes of every interface the criteria choose, in the order listed.
std::vector<std::size_t> MatchingTargets(std::span<const HidInterfaceInfo> interfaces,
                                         const TargetCriteria& criteria);

// The index of the target: the first interface that matches (the version number plays no
// part). Nothing when none does.
std::optional<std::size_t> FindTarget(std::span<const HidInterfaceInfo> interfaces,
                                      const TargetCriteria& criteria);
