// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <string>

#include "device/sim/ScenarioFile.h"

// Found by argument-dependent lookup, so it stands in the table type's own namespace.
static void PrintTo(const ScenarioKeyword& k, std::ostream* os) {
    *os << k.keyword;
}

namespace {

// One text mixes comment lines, settings and record faults; it is parsed once and the fields are
// then compared with what each line asked for.
TEST(ScenarioFile, ReadsEveryBehaviour) {
    std::string error;
    const auto parsed = ParseScenario(
        "# comment line\n"
        "update-mode\n"
        "latency 2   # trailing comment\n"
        "restart 1500\n"
        "status 32 record 2\n"
        "silence record 3 attempt 2-4\n"
        "slow 300 record 1 attempt 5\n"
        "unplug-after-block 7\n"
        "id 1234 ABCD\n"
        "other usb-9:1.0 046d c077\n"
        "clock virtual\n",
        error);
    // An assertion rather than an expectation, because the lines below dereference the result; on
    // failure the parser's message is printed.
    ASSERT_TRUE(parsed) << error;
    const SimScenario& s = parsed->scenario;
    EXPECT_TRUE(s.startInUpdateMode);
    EXPECT_EQ(s.answerLatencyMs, 2);
    EXPECT_EQ(s.restartMs, 1500);
    // Three lines give five faults: one from "status", three from "silence" since the range 2-4
    // becomes one entry per attempt, one from "slow". They keep the order of the file, and the
    // indexes below rely on both count and order.
    ASSERT_EQ(s.recordFaults.size(), 5u);
    EXPECT_EQ(s.recordFaults[0].kind, SimRecordFault::Kind::Status);
    // The "status" line names no attempt, so the fault falls on the first.
    EXPECT_EQ(s.recordFaults[0].attempt, 1u);
    EXPECT_EQ(s.recordFaults[1].attempt, 2u);
    // Entries 1 to 3 are the "silence" range, so entry 3 holds its last attempt, 4.
    EXPECT_EQ(s.recordFaults[3].attempt, 4u);
    EXPECT_EQ(s.recordFaults[4].value, 300);
    EXPECT_EQ(*s.unplugAfterBlock, 7u);
    // The words of "id" are read as hexadecimal without a 0x prefix.
    EXPECT_EQ(*s.vendorId, 0x1234);
    EXPECT_EQ(*s.productId, 0xABCD);
    ASSERT_EQ(s.before.size(), 1u);
    EXPECT_EQ(s.before[0].productId, 0xC077);
    // The clock belongs to the parse result as a whole, not to a device's scenario.
    EXPECT_TRUE(parsed->virtualClock);
}

TEST(ScenarioFile, DeviceLinesBeginDevicesOfTheirOwn) {
    std::string error;
    const auto parsed = ParseScenario(
        "serial A-1\n"
        "latency 3\n"
        "device usb-sim-2-1:1.0\n"
        "serial B-2\n"
        "product Bench unit  B\n"
        "status 37 record 2\n"
        "other usb-9:1.0 046d c077\n"
        "device usb-sim-2-2:1.0\n"
        "absent\n",
        error);
    ASSERT_TRUE(parsed) << error;
    // The lines before the first "device" are the first device's, as in a scenario of one.
    EXPECT_EQ(parsed->scenario.path, "usb-sim-1-1:1.0");
    EXPECT_EQ(parsed->scenario.serial, "A-1");
    EXPECT_EQ(parsed->scenario.answerLatencyMs, 3);
    // The only "status" line stands below the first "device" line, so its fault must not reach the
    // first device.
    EXPECT_TRUE(parsed->scenario.recordFaults.empty());
    // Two "device" lines add two entries here; with the implicit first device the file describes
    // three.
    ASSERT_EQ(parsed->moreDevices.size(), 2u);
    const SimScenario& b = parsed->moreDevices[0];
    EXPECT_EQ(b.path, "usb-sim-2-1:1.0");
    EXPECT_EQ(b.serial, "B-2");
    // The text has two spaces before the B; a run of spaces between words comes out as one.
    EXPECT_EQ(b.product, "Bench unit B");
    EXPECT_EQ(b.answerLatencyMs, 0) << "a device begins from the defaults, not the last one's";
    EXPECT_EQ(b.restartMs, 300);
    ASSERT_EQ(b.recordFaults.size(), 1u);
    ASSERT_EQ(b.before.size(), 1u);
    EXPECT_TRUE(b.present);
    // "absent" acts on the device whose section it stands in, here the last.
    EXPECT_FALSE(parsed->moreDevices[1].present);
}

TEST(ScenarioFile, MistakesNameTheirLine) {
    struct Case {
        const char* text;
        const char* error;
    };
    for (const Case& c : {Case{"fly away", "line 1: unknown behaviour 'fly'"},
                          Case{"\nlatency", "line 2: 'latency' takes a number from 0 to 60000"},
                          Case{"status 32 record 0", "line 1: expected 'record R'"},
                          Case{"silence record 1 attempt 3-2", "line 1: bad attempt range '3-2'"},
                          Case{"silent now", "line 1: 'silent' takes nothing"},
                          Case{"id 12345 1", "line 1: 'id' takes VID PID in hexadecimal"},
                          Case{"clock fast", "line 1: 'clock' takes virtual or real"},
                          Case{"device", "line 1: 'device' takes one path"},
                          Case{"device usb-sim-1-1:1.0", "two devices at usb-sim-1-1:1.0"},
                          Case{"clock virtual\ndevice usb-sim-1-2:1.0",
                               "'clock virtual' serves one device only"}}) {
        // Fresh for each case, so a message left by the previous one cannot satisfy the
        // comparison.
        std::string error;
        EXPECT_FALSE(ParseScenario(c.text, error)) << c.text;
        EXPECT_EQ(error, c.error);
    }
}

// The README's list and the parser read the same table: every row's example must read, and
// read as something other than an empty file does.
class ScenarioKeywordRow : public ::testing::TestWithParam<ScenarioKeyword> {};

TEST_P(ScenarioKeywordRow, ExampleReadsAndChangesTheScenario) {
    const ScenarioKeyword& k = GetParam();
    const std::string keyword = k.keyword;
    // Searching backwards from position 0 can match only at the start, so this is a prefix test.
    EXPECT_EQ(std::string(k.syntax).rfind(keyword, 0), 0u) << k.syntax;
    EXPECT_EQ(std::string(k.example).rfind(keyword, 0), 0u) << k.example;
    EXPECT_NE(std::string(k.help), "");
    std::string error;
    const auto empty = ParseScenario("", error);
    ASSERT_TRUE(empty) << error;
    const auto parsed = ParseScenario(k.example, error);
    ASSERT_TRUE(parsed) << k.example << ": " << error;
    // Whole results are compared, so an example that merely restates a default fails: "restart
    // 300" would, 300 being the default checked above.
    EXPECT_NE(*parsed, *empty) << k.example << " changes nothing";
    // Nothing may follow the last word the syntax allows, unless its last word is a text
    // that runs to the end of the line.
    if (!std::string(k.syntax).ends_with("...")) {
        EXPECT_FALSE(ParseScenario(std::string(k.example) + " extra", error)) << k.example;
    }
}

INSTANTIATE_TEST_SUITE_P(Keywords, ScenarioKeywordRow, ::testing::ValuesIn(ScenarioKeywords()),
                         [](const ::testing::TestParamInfo<ScenarioKeyword>& info) {
                             std::string name;
                             for (const char* c = info.param.keyword; *c != '\0'; ++c) {
                                 // GoogleTest takes only letters, digits and underscores in these
                                 // names, so "update-mode" becomes "updatemode". Names must also
                                 // be unique: two keywords that differ only in dashes would clash.
                                 if (*c != '-') name += *c;
                             }
                             return name;
                         });

}  // namespace
