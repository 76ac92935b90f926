#include "cli/Platform.h"

#include <QFile>

#include "BuildConfig.h"
#include "device/sim/ScenarioFile.h"

std::unique_ptr<CliPlatform> MakePlatform(const CliOptions& options, QString& error) {
    auto p = std::make_unique<CliPlatform>();
    p->vendorId = options.vendorId.isEmpty() ? QString::fromLatin1(build_config::kDefaultVendorId)
                                             : options.vendorId;
    p->productId = options.productId.isEmpty()
                       ? QString::fromLatin1(build_config::kDefaultProductId)
                       : options.productId;
    if (!options.simulate) {
        p->hardware = std::make_unique<HidapiPlatform>();
        p->platform = p->hardware.get();
        return p;
    }
    ParsedScenario parsed;
    parsed.scenario.restartMs = 300;
    if (!options.scenarioFile.isEmpty()) {
        QFile file(options.scenarioFile);
        if (!file.open(QIODevice::ReadOnly)) {
            error = QStringLiteral("cannot read the scenario ") + options.scenarioFile;
            return nullptr;
        }
        std::string problem;
        auto read = ParseScenario(file.readAll().toStdString(), problem);
        if (!read) {
            error = options.scenarioFile + QStringLiteral(": ") + QString::fromStdString(problem);
            return nullptr;
        }
        parsed = std::move(*read);
    }
    // The simulated device is the target unless its scenario names another identity.
    p->simulated = std::make_unique<SimulatedDevice>(
        parsed.scenario,
        parsed.virtualClock ? SimulatedDevice::Clock::Virtual : SimulatedDevice::Clock::Real,
        static_cast<std::uint16_t>(p->vendorId.toUInt(nullptr, 16)),
        static_cast<std::uint16_t>(p->productId.toUInt(nullptr, 16)));
    p->platform = p->simulated.get();
    p->pause = p->simulated->Pause();
    return p;
}
