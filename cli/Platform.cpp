// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Platform.h"

#include "BuildConfig.h"
#include "cli/WholeFile.h"
#include "device/capture/CapturingPlatform.h"
#include "device/sim/ScenarioFile.h"

// Builds the platform a command reaches its devices through: real hardware, a simulated scenario,
// a replayed capture or a view of a hub. NewPlatform sets the identity and the event loop first,
// because every platform is made with a reference to that loop; the caller then fills one owner
// and points `platform` at it. StartCapture comes last, as it wraps whatever `platform` points at
// by then. Identities are kept as hex text and turned into numbers for searching, and text that
// does not start with a hex number makes std::stoul throw.
std::uint16_t HexIdValue(const std::string& hex) {
    return static_cast<std::uint16_t>(std::stoul(hex, nullptr, 16));
}

// Fills the digits from the right, so short values keep their leading zeros: 0x4D8 gives 8, D, 4,
// then 0, hence "04D8".
std::string HexIdText(std::uint16_t value) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text(4, '0');
    for (int i = 3; i >= 0; --i, value = static_cast<std::uint16_t>(value >> 4))
        text[static_cast<std::size_t>(i)] = kDigits[value & 0x0F];
    return text;
}

TargetCriteria Criteria(const CliPlatform& p, const CliOptions& options) {
    // A path counts only when exactly one was given; with none or several the criteria carry an
    // empty path.
    return {HexIdValue(p.vendorId), HexIdValue(p.productId),
            options.paths.size() == 1 ? options.paths.front() : std::string(), options.serial};
}

std::optional<ParsedScenario> ReadScenario(const CliOptions& options, std::string& error) {
    ParsedScenario parsed;
    // Applies only when no scenario file is named: a file's own parse result is returned instead
    // of this object.
    parsed.scenario.restartMs = 300;
    if (!options.simulate || options.simulate->empty()) return parsed;
    const std::string& scenarioFile = *options.simulate;
    std::string text;
    std::string why;
    if (!ReadWhole(scenarioFile, text, why)) {
        error = "cannot read the scenario " + scenarioFile + ": " + why;
        return std::nullopt;
    }
    std::string problem;
    auto read = ParseScenario(text, problem);
    if (!read) error = scenarioFile + ": " + problem;
    return read;
}

namespace {

constexpr std::string_view kReplayPrefix = "replay:";

// The capture --simulate=replay:FILE names, or null with `error` set.
std::unique_ptr<Capture> ReadReplayedCapture(const std::string& file, std::string& error) {
    std::string text;
    std::string why;
    if (!ReadWhole(file, text, why)) {
        error = "cannot read the capture " + file + ": " + why;
        return nullptr;
    }
    std::string problem;
    std::optional<Capture> capture = ParseCapture(text, problem);
    if (!capture) {
        error = file + ": " + problem;
        return nullptr;
    }
    return std::make_unique<Capture>(std::move(*capture));
}

// Leaves `platform` null for the caller to set. The loop is the first member of CliPlatform, so it
// is destroyed after the platforms that refer to it.
std::unique_ptr<CliPlatform> NewPlatform(const CliOptions& options) {
    auto p = std::make_unique<CliPlatform>();
    p->vendorId = options.vendorId.empty() ? build_config::kDefaultVendorId : options.vendorId;
    p->productId = options.productId.empty() ? build_config::kDefaultProductId : options.productId;
    p->dispatcher = MakeDispatcher();
    return p;
}

// Needs the identity and the dispatcher already set in `p`.
void Simulate(CliPlatform& p, const ParsedScenario& parsed) {
    // The simulated device is the target unless its scenario names another identity.
    p.simulated = std::make_unique<SimulatedDevices>(parsed, HexIdValue(p.vendorId),
                                                     HexIdValue(p.productId), *p.dispatcher);
    p.platform = p.simulated.get();
}

}  // namespace

std::unique_ptr<CliPlatform> MakePlatform(const CliOptions& options, std::string& error) {
    auto p = NewPlatform(options);
    if (!options.simulate) {
        p->hardware = MakeHardwarePlatform(*p->dispatcher);
        p->platform = p->hardware.get();
        return p;
    }
    // Tested before ReadScenario, which would take the whole text as a file name; "replay:run.cap"
    // leaves "run.cap".
    if (options.simulate->starts_with(kReplayPrefix)) {
        std::unique_ptr<Capture> capture =
            ReadReplayedCapture(options.simulate->substr(kReplayPrefix.size()), error);
        if (!capture) return nullptr;
        // The replay looks for what the capture's tool looked for, unless told otherwise.
        if (options.vendorId.empty()) p->vendorId = HexIdText(capture->header.vendorId);
        if (options.productId.empty()) p->productId = HexIdText(capture->header.productId);
        // Moves the capture away, so its header has to be read before this.
        p->replay = std::make_unique<ReplayDevice>(std::move(*capture), *p->dispatcher);
        p->platform = p->replay.get();
        return p;
    }
    const std::optional<ParsedScenario> parsed = ReadScenario(options, error);
    if (!parsed) return nullptr;
    Simulate(*p, *parsed);
    return p;
}

// Without --capture this succeeds and changes nothing. A failed create leaves `platform` as it
// was.
bool StartCapture(CliPlatform& p, const CliOptions& options, const TargetCriteria& criteria,
                  std::string& error) {
    if (options.capture.empty()) return true;
    CaptureHeader header;
    header.tool = std::string("travenquoridex-cli ") + build_config::kVersion;
    header.hostOs = HostSystemName();
    header.start = CaptureFile::UtcNow();
    header.vendorId = criteria.vendorId;
    header.productId = criteria.productId;
    header.path = criteria.path;
    header.serial = criteria.serial;
    p.captureFile = CaptureFile::Create(options.capture, header, error);
    if (!p.captureFile) return false;
    // The recorder refers to the platform beneath it, which stays owned by its own member of `p`.
    p.capture = std::make_unique<CapturingPlatform>(*p.platform, p.captureFile);
    // Only calls made through `platform` from here on are recorded; a pointer copied earlier
    // bypasses the recorder.
    p.platform = p.capture.get();
    return true;
}

// Only `hub` decides here: --simulate is not looked at, so a null hub means real devices even when
// it is set.
std::unique_ptr<CliPlatform> MakeLanePlatform(const CliOptions& options, PlatformHub* hub) {
    auto p = NewPlatform(options);
    if (hub) {
        p->view = hub->View(*p->dispatcher);
        p->platform = p->view.get();
    } else {
        p->hardware = MakeHardwarePlatform(*p->dispatcher);
        p->platform = p->hardware.get();
    }
    return p;
}
