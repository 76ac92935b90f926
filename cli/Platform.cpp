// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Platform.h"

#include "BuildConfig.h"
#include "cli/WholeFile.h"
#include "device/sim/ScenarioFile.h"

std::uint16_t HexIdValue(const std::string& hex) {
    return static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16));
}

TargetCriteria Criteria(const CliPlatform& p) {
    return {HexIdValue(p.vendorId), HexIdValue(p.productId)};
}

std::unique_ptr<CliPlatform> MakePlatform(const CliOptions& options, std::string& error) {
    auto p = std::make_unique<CliPlatform>();
    p->vendorId = options.vendorId.empty() ? build_config::kDefaultVendorId : options.vendorId;
    p->productId = options.productId.empty() ? build_config::kDefaultProductId : options.productId;
    p->dispatcher = MakeDispatcher();
    if (!options.simulate) {
        p->hardware = MakeHardwarePlatform(*p->dispatcher);
        p->platform = p->hardware.get();
        return p;
    }
    ParsedScenario parsed;
    parsed.scenario.restartMs = 300;
    const std::string& scenarioFile = *options.simulate;
    if (!scenarioFile.empty()) {
        std::string text;
        if (!ReadWhole(scenarioFile, text)) {
            error = "cannot read the scenario " + scenarioFile;
            return nullptr;
        }
        std::string problem;
        auto read = ParseScenario(text, problem);
        if (!read) {
            error = scenarioFile + ": " + problem;
            return nullptr;
        }
        parsed = std::move(*read);
    }
    // The simulated device is the target unless its scenario names another identity.
    p->simulated = std::make_unique<SimulatedDevice>(
        parsed.scenario,
        parsed.virtualClock ? SimulatedDevice::Clock::Virtual : SimulatedDevice::Clock::Real,
        HexIdValue(p->vendorId), HexIdValue(p->productId), *p->dispatcher);
    p->platform = p->simulated.get();
    return p;
}
