// SPDX-License-Identifier: GPL-3.0-or-later
#include "app/demo/DemoSetup.h"

#include <charconv>
#include <filesystem>
#include <memory>

#include "engine/UpdateImage.h"

namespace {

std::string FileNameOf(const std::string& path) {
    // Going through char8_t makes the path class read the bytes as UTF-8 on every platform; a
    // plain char string would be read in the native narrow encoding, which on Windows need not be
    // UTF-8.
    const std::u8string name =
        std::filesystem::path(std::u8string(path.begin(), path.end())).filename().u8string();
    return {name.begin(), name.end()};
}

std::optional<int> Percentage(const std::string& text) {
    int value = 0;
    const auto [end, problem] = std::from_chars(text.data(), text.data() + text.size(), value);
    // The number must use up the whole text: "50" passes, while "50%", "+5", an empty text and a
    // number too large for int give nothing.
    if (problem != std::errc{} || end != text.data() + text.size() || value < 0 || value > 100) {
        return std::nullopt;
    }
    return value;
}

}  // namespace

// Replays the transfer's record sizes without sending anything. With 1000 bytes in records of 32,
// asking for 50 passes 480 bytes (48%) and stops at 512: record 17, shown as 51. Asking for 100
// finds nothing, because no record goes out once all bytes are acknowledged.
std::optional<DemoPause> FindDemoPause(const std::string& file, int percent) {
    auto image = std::make_unique<UpdateImage>();
    if (LoadUpdateImage(file, FileNameOf(file), *image) != LoadOutcome::Loaded ||
        JudgeUpdateImage(*image) != ImageVerdict::Good) {
        return std::nullopt;
    }
    DemoPause point{1, 0, 0};
    while (point.acknowledged < image->size) {
        // The bar's percentage, as the transfer works it out before sending a record.
        point.shown = static_cast<int>(point.acknowledged * 100 / image->size);
        if (point.shown >= percent) return point;
        point.acknowledged += RecordSizeAt(*image, point.acknowledged);
        ++point.record;
    }
    return std::nullopt;
}

std::optional<DemoSetup> ReadDemoArguments(const std::vector<std::string>& args, std::string& error,
                                           std::string& warning) {
    DemoSetup setup;
    setup.scenario.answerLatencyMs = 2;
    setup.scenario.restartMs = 1500;
    std::optional<int> pauseAt;
    bool pauseAsked = false;
    for (std::size_t i = 0; i < args.size(); ++i) {
        if (args[i] == "--autorun" && i + 1 < args.size()) {
            setup.autorun = args[++i];
        } else if (args[i] == "--exit-when-done") {
            setup.exitWhenDone = true;
        } else if (args[i] == "--pause-at") {
            // Noted apart from the value, so that a missing or malformed percentage is reported as
            // an error instead of passing for an option never given. When the option is repeated,
            // the last value counts.
            pauseAsked = true;
            if (i + 1 < args.size()) pauseAt = Percentage(args[++i]);
        }
    }
    if (!pauseAsked) return setup;
    if (!pauseAt || setup.autorun.empty()) {
        error = "--pause-at takes a percentage from 0 to 100, with --autorun FILE";
        return std::nullopt;
    }
    setup.pause = FindDemoPause(setup.autorun, *pauseAt);
    if (!setup.pause) {
        warning = "--pause-at: no record of " + setup.autorun + " goes out at " +
                  std::to_string(*pauseAt) + "%; no pause";
        return setup;
    }
    // Late, not silent: the answer comes inside the 250 looks the tool waits for it, so the
    // update goes on afterwards as if the device had been slow once.
    setup.scenario.recordFaults.push_back(
        {setup.pause->record, 1, SimRecordFault::Kind::Slow, 3000});
    return setup;
}
