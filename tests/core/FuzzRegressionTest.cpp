// SPDX-License-Identifier: GPL-3.0-or-later
// Replays every seed and every input a fuzzer ever broke the tool with.

#include <gtest/gtest.h>

#include <algorithm>
#include <filesystem>
#include <string>
#include <vector>

#include "BuildConfig.h"
#include "tests/fuzz/FirmwareFuzzChecks.h"
#include "tests/fuzz/FuzzChecks.h"
#include "tests/support/Files.h"

namespace {

// The inputs of one fuzzer's folder, by name; hidden files (such as the one that keeps an
// empty folder in git) are no inputs.
std::vector<std::filesystem::path> InputsIn(const std::filesystem::path& dir) {
    std::vector<std::filesystem::path> inputs;
    std::error_code error;
    for (const auto& entry : std::filesystem::directory_iterator(dir, error)) {
        if (entry.is_regular_file() && entry.path().filename().string()[0] != '.') {
            inputs.push_back(entry.path());
        }
    }
    std::sort(inputs.begin(), inputs.end());
    return inputs;
}

void Replay(const char* target, void (*check)(const std::uint8_t*, std::size_t)) {
    int replayed = 0;
    for (const char* kind : {"corpus", "regressions"}) {
        const std::filesystem::path dir =
            std::filesystem::path(build_config::kSourceDir) / "tests" / "fuzz" / kind / target;
        for (const auto& input : InputsIn(dir)) {
            const std::string bytes = testing_support::ReadFile(input.string());
            SCOPED_TRACE(input.string());
            check(reinterpret_cast<const std::uint8_t*>(bytes.data()), bytes.size());
            ++replayed;
        }
    }
    EXPECT_GT(replayed, 0) << "no inputs found for " << target;
}

TEST(FuzzRegressions, UpdateFileInputs) {
    Replay("update_file", CheckUpdateText);
}

TEST(FuzzRegressions, DeviceAnswerInputs) {
    Replay("device_answers", CheckDeviceAnswers);
}

TEST(FuzzRegressions, ToolchainFormatInputs) {
    Replay("intel_hex", CheckIntelHexInput);
    Replay("srecord", CheckSRecordInput);
    Replay("elf", CheckElfInput);
}

}  // namespace
