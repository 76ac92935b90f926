// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/TargetDevice.h"

bool Matches(const HidInterfaceInfo& info, const TargetCriteria& criteria) {
    return info.vendorId == criteria.vendorId && info.productId == criteria.productId;
}

std::optional<std::size_t> FindTarget(std::span<const HidInterfaceInfo> interfaces,
                                      const TargetCriteria& criteria) {
    for (std::size_t i = 0; i < interfaces.size(); ++i) {
        if (Matches(interfaces[i], criteria)) return i;
    }
    return std::nullopt;
}
