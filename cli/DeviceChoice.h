// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <string>
#include <vector>

#include "cli/Platform.h"
#include "cli/Reporter.h"

// With two or more devices that the options leave to choose from, a program that writes to
// one must not guess: it names them all and the options that choose, and writes nothing.
// True when it refused (the exit status is kExitUsage); `interfaces` as enumerated now.
bool RefuseAmbiguousChoice(const std::vector<HidInterfaceInfo>& interfaces,
                           const TargetCriteria& criteria, const CliPlatform& p,
                           Reporter& reporter);

// "F7E1:7D1E at usb-1-1:1.0 with serial X": the device `criteria` ask for.
std::string DeviceWanted(const CliPlatform& p, const TargetCriteria& criteria);

// "usb-1-1.4:1.0 (serial TQ-0042)": a device as a user tells it from the others.
std::string DeviceLabel(const HidInterfaceInfo& info);
