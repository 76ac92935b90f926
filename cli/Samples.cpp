// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/Samples.h"

#include <filesystem>
#include <system_error>

#include "BuildConfig.h"
#include "cli/Platform.h"

namespace {

std::string Utf8Folder(const std::filesystem::path& path) {
    const std::u8string text = (path / "").lexically_normal().u8string();
    return {text.begin(), text.end()};
}

}  // namespace

std::string ScenarioSamplesDir() {
    const std::filesystem::path folder = ProgramPath().parent_path();
    if (!folder.empty()) {
        // TQ_INSTALLED_SCENARIOS is where the install rules put them as seen from the program's
        // folder, so that a package unpacked anywhere still finds its own.
        for (const std::filesystem::path& candidate :
             {folder / TQ_INSTALLED_SCENARIOS, folder / "samples" / "scenarios"}) {
            std::error_code error;
            if (std::filesystem::is_directory(candidate, error)) return Utf8Folder(candidate);
        }
    }
    return Utf8Folder(std::filesystem::path(build_config::kSourceDir) / "samples" / "scenarios");
}
