// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <filesystem>
#include <memory>
#include <optional>
#include <string>

#include "cli/Options.h"
#include "cli/PlatformHub.h"
#include "device/Dispatcher.h"
#include "device/HidPlatform.h"
#include "device/TargetDevice.h"
#include "device/capture/CaptureFile.h"
#include "device/sim/ReplayDevice.h"
#include "device/sim/ScenarioFile.h"
#include "device/sim/SimulatedDevices.h"

// The platform a command runs on: hardware, or the simulated device of a scenario, with the
// event loop that both need.
struct CliPlatform {
    std::unique_ptr<Dispatcher> dispatcher;
    std::unique_ptr<SimulatedDevices> simulated;  // set with --simulate
    std::unique_ptr<HidPlatform> hardware;        // set otherwise
    std::unique_ptr<HidPlatform> view;            // or: a view of another thread's platform
    std::unique_ptr<ReplayDevice> replay;         // or: with --simulate=replay:FILE
    // With --capture: the file, and the platform that records into it what passes through
    // one of those above; it goes first, before what it records.
    std::shared_ptr<CaptureFile> captureFile;
    std::unique_ptr<HidPlatform> capture;
    HidPlatform* platform = nullptr;
    std::string vendorId;  // the identity the command looks for, four hex digits
    std::string productId;
};

// The value of four hexadecimal digits, such as CliPlatform's identity.
std::uint16_t HexIdValue(const std::string& hex);
// Four upper-case hexadecimal digits, as CliPlatform keeps the identity.
std::string HexIdText(std::uint16_t value);

// What chooses the target device on this platform: its vendor and product ID, and the path
// and serial number the options name.
TargetCriteria Criteria(const CliPlatform& p, const CliOptions& options);

// The scenario --simulate names (the device as it comes when it names none); nothing with
// `error` set when the file cannot be read or understood. A replay's capture is no scenario:
// MakePlatform reads it.
std::optional<ParsedScenario> ReadScenario(const CliOptions& options, std::string& error);

// Null with `error` set when the scenario file cannot be read or understood. Several may live
// in one process, each on a thread of its own.
std::unique_ptr<CliPlatform> MakePlatform(const CliOptions& options, std::string& error);

// With --capture FILE: from now on `p` records what passes through its platform into FILE,
// whose header names the search `criteria`. False with `error` set when FILE cannot be
// written.
bool StartCapture(CliPlatform& p, const CliOptions& options, const TargetCriteria& criteria,
                  std::string& error);

// A platform for a program that serves one device on a thread of its own: a view of `hub`'s
// platform when there is one (the simulated bench, one world for every thread), else the real
// devices, a platform of its own.
std::unique_ptr<CliPlatform> MakeLanePlatform(const CliOptions& options, PlatformHub* hub);

// Where this program's executable is; empty when the system does not say.
std::filesystem::path ProgramPath();

// The system the program runs on, as a capture's header names it: "linux", "windows".
const char* HostSystemName();

// The event loop of this system (the poll() loop on Linux).
std::unique_ptr<Dispatcher> MakeDispatcher();
// The real devices of this system.
std::unique_ptr<HidPlatform> MakeHardwarePlatform(Dispatcher& dispatcher);
