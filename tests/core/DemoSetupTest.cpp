// SPDX-License-Identifier: GPL-3.0-or-later
// The demo programs' options, read once for the Linux and the Windows demo.

#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "app/demo/DemoSetup.h"
#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"

namespace {

using Args = std::vector<std::string>;

// Ten records of 60 data bytes (64 bytes each): record R goes out while the bar shows
// (R - 1) * 10 %.
class DemoArguments : public ::testing::Test {
  protected:
    testing_support::TempDir dir;  // before the file written into it
    std::string file = dir.Write("UH1_demo.led",
                                 FormatUpdateText(PackRecords(testing_support::Firmware(600), 60)));
};

// A percentage is turned into the first record sent while the bar shows at least that much. With
// ten records the bar moves in steps of 10, so 45 lies between record 5 at 40 and record 6 at 50,
// and the pause lands on record 6 and reports 50.
TEST_F(DemoArguments, PauseHoldsTheRecordSentWhileTheBarShowsThePercentage) {
    struct Case {
        int percent;
        std::uint32_t record;
        int shown;
    };
    for (const Case c : {Case{0, 1, 0}, Case{50, 6, 50}, Case{45, 6, 50}, Case{90, 10, 90}}) {
        std::string error;
        std::string warning;
        const auto setup = ReadDemoArguments(
            Args{"--autorun", file, "--pause-at", std::to_string(c.percent)}, error, warning);
        ASSERT_TRUE(setup.has_value()) << error;
        ASSERT_TRUE(setup->pause.has_value()) << c.percent << "%: " << warning;
        EXPECT_EQ(setup->pause->record, c.record) << c.percent << "%";
        EXPECT_EQ(setup->pause->shown, c.shown) << c.percent << "%";
        // Counts whole records of 64 bytes, not their 60 data bytes, and only those before the
        // paused one: for record 6 that is 5 * 64 = 320.
        EXPECT_EQ(setup->pause->acknowledged, (c.record - 1) * 64) << c.percent << "%";
        // The pause works through the simulated device: the chosen record becomes its one slow
        // record. The size is asserted first because the next lines index the list.
        ASSERT_EQ(setup->scenario.recordFaults.size(), 1u);
        EXPECT_EQ(setup->scenario.recordFaults[0].record, c.record);
        EXPECT_EQ(setup->scenario.recordFaults[0].kind, SimRecordFault::Kind::Slow);
        EXPECT_EQ(setup->autorun, file);
    }
}

TEST_F(DemoArguments, MalformedPauseIsRefusedAndAPauseBeyondTheLastRecordOnlyWarns) {
    // In turn: no file to pause in, no value, above the range, below it, and a number with a
    // letter behind it. They share one error text.
    for (const Args& args :
         {Args{"--pause-at", "50"}, Args{"--autorun", file, "--pause-at"},
          Args{"--autorun", file, "--pause-at", "101"}, Args{"--autorun", file, "--pause-at", "-1"},
          Args{"--autorun", file, "--pause-at", "5x"}}) {
        std::string error;
        std::string warning;
        EXPECT_FALSE(ReadDemoArguments(args, error, warning).has_value()) << args.back();
        EXPECT_EQ(error, "--pause-at takes a percentage from 0 to 100, with --autorun FILE");
    }
    std::string error;
    std::string warning;
    // 95 is a valid percentage, but the last record goes out at 90, so no record matches. The
    // setup is still returned, with neither a pause nor a slow record.
    const auto setup =
        ReadDemoArguments(Args{"--autorun", file, "--pause-at", "95"}, error, warning);
    ASSERT_TRUE(setup.has_value());
    EXPECT_FALSE(setup->pause.has_value());
    EXPECT_TRUE(setup->scenario.recordFaults.empty());
    EXPECT_NE(warning.find("no pause"), std::string::npos) << warning;
}

TEST_F(DemoArguments, WithoutOptionsTheDeviceIsTheWatchableOne) {
    std::string error;
    std::string warning;
    // An argument that is no option does not make the reading fail, and it is not taken for the
    // autorun file.
    const auto setup = ReadDemoArguments(Args{"--exit-when-done", "stray"}, error, warning);
    ASSERT_TRUE(setup.has_value());
    EXPECT_TRUE(setup->exitWhenDone);
    EXPECT_TRUE(setup->autorun.empty());
    EXPECT_FALSE(setup->pause.has_value());
    EXPECT_EQ(setup->scenario.answerLatencyMs, 2);
    EXPECT_EQ(setup->scenario.restartMs, 1500);
}

}  // namespace
