// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Platform.h"

#include "BuildConfig.h"
#include "cli/WholeFile.h"
#include "device/sim/ScenarioFile.h"

std::uint16_t HexIdValue(const std::string& hex) {
    return static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16));
}

TargetCriteria Criteria(const CliPlatform& p, const CliOptions& options) {
    return {HexIdValue(p.vendorId), HexIdValue(p.productId),
            options.paths.size() == 1 ? options.paths.front() : std::string(), options.serial};
}

std::optional<ParsedScenario> ReadScenario(const CliOptions& options, std::string& error) {
    ParsedScenario parsed;
    parsed.scenario.restartMs = 300;
    if (!options.simulate || options.simulate->empty()) return parsed;
    const std::string& scenarioFile = *options.simulate;
    std::string text;
    if (!ReadWhole(scenarioFile, text)) {
        error = "cannot read the scenario " + scenarioFile;
        return std::nullopt;
    }
    std::string problem;
    auto read = ParseScenario(text, problem);
    if (!read) error = scenarioFile + ": " + problem;
    return read;
}

namespace {

std::unique_ptr<CliPlatform> NewPlatform(const CliOptions& options) {
    auto p = std::make_unique<CliPlatform>();
    p->vendorId = options.vendorId.empty() ? build_config::kDefaultVendorId : options.vendorId;
    p->productId = options.productId.empty() ? build_config::kDefaultProductId : options.productId;
    p->dispatcher = MakeDispatcher();
    return p;
}

void Simulate(CliPlatform& p, const ParsedScenario& parsed) {
    // The simulated device is the target unless its scenario names another identity.
    p.simulated = std::make_unique<SimulatedDevices>(parsed, HexIdValue(p.vendorId),
                                                     HexIdValue(p.productId), *p.dispatcher);
    p.platform = p.simulated.get();
}

}  // namespace

std::unique_ptr<CliPlatform> MakePlatform(const CliOptions& options, std::string& error,
                                          std::mutex* hidLibrary) {
    auto p = NewPlatform(options);
    if (!options.simulate) {
        p->hardware = MakeHardwarePlatform(*p->dispatcher, hidLibrary);
        p->platform = p->hardware.get();
        return p;
    }
    const std::optional<ParsedScenario> parsed = ReadScenario(options, error);
    if (!parsed) return nullptr;
    Simulate(*p, *parsed);
    return p;
}

std::unique_ptr<CliPlatform> MakeLanePlatform(const CliOptions& options, PlatformHub* hub,
                                              std::mutex* hidLibrary) {
    auto p = NewPlatform(options);
    if (hub) {
        p->view = hub->View(*p->dispatcher);
        p->platform = p->view.get();
    } else {
        p->hardware = MakeHardwarePlatform(*p->dispatcher, hidLibrary);
        p->platform = p->hardware.get();
    }
    return p;
}
