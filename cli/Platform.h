#pragma once

#include <QString>
#include <memory>

#include "cli/Options.h"
#include "device/HidPlatform.h"
#include "device/PollPause.h"
#include "device/hidapi/HidapiPlatform.h"
#include "device/sim/SimulatedDevice.h"

// The platform a command runs on: hardware, or the simulated device of a scenario.
struct CliPlatform {
    std::unique_ptr<SimulatedDevice> simulated;
    std::unique_ptr<HidapiPlatform> hardware;
    HidPlatform* platform = nullptr;
    PollPause* pause = nullptr;  // null: the tool's own 1 ms sleep
    QString vendorId;            // the identity the command looks for, four hex digits
    QString productId;
};

// Null with `error` set when the scenario file cannot be read or understood.
std::unique_ptr<CliPlatform> MakePlatform(const CliOptions& options, QString& error);
