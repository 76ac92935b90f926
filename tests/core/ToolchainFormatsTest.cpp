// SPDX-License-Identifier: GPL-3.0-or-later
// The toolchain formats as real tools write them: a tiny Cortex-M firmware built with Debian's
// arm-none-eabi-gcc when the suite runs, written out by objcopy and srec_cat in every form a
// build hands on. Each form must give exactly the image objcopy's binary holds. Skipped, saying
// why, where the tools are not installed (scripts/install-deps installs them).
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "engine/FirmwareInput.h"
#include "engine/FirmwareLayout.h"
#include "tests/core/ToolchainFirmware.h"

namespace {

using toolchain_firmware::Form;

class ToolchainFormats : public testing::TestWithParam<Form> {};

TEST_P(ToolchainFormats, GiveObjcopysBinaryImage) {
    const toolchain_firmware::Built& built = toolchain_firmware::Build();
    if (!built.missing.empty()) GTEST_SKIP() << built.missing;
    ASSERT_EQ(built.problem, "");
    const Form& form = GetParam();
    std::string problem;
    const std::string file = toolchain_firmware::Make(built, form, problem);
    ASSERT_EQ(problem, "");
    const FirmwareFormat format = DetectFirmwareFormat(file);
    ASSERT_EQ(FirmwareFormatOption(format), form.format);
    const FirmwareInput input = ReadFirmware(file, format, form.base);
    ASSERT_EQ(input.problem, "");
    const FirmwareLayout layout = LayOutFirmware(
        input, {.base = form.base, .fill = 0xFF, .range = std::nullopt, .capacity = 131072});
    ASSERT_EQ(layout.problem, "");
    EXPECT_EQ(layout.image, built.binary);
    // Up to the end of .data's initial values in flash: .bss (512 bytes after them, in the same
    // segment as .data) is not stored.
    EXPECT_EQ(layout.image.size(), 0x817u);
    if (format == FirmwareFormat::SRecord) {
        EXPECT_FALSE(input.header.empty());
    }
}

INSTANTIATE_TEST_SUITE_P(Forms, ToolchainFormats, testing::ValuesIn(toolchain_firmware::Forms()),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
