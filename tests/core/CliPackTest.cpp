// SPDX-License-Identifier: GPL-3.0-or-later
// pack from toolchain formats, run as a program: every form of one firmware gives the same
// update file, the device gets objcopy's binary, refusals leave no file behind, and check and
// update name a toolchain file for what it is.
#include <gtest/gtest.h>

#include <filesystem>
#include <nlohmann/json.hpp>

#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"
#include "tests/core/CliRun.h"
#include "tests/core/FirmwareFixtures.h"
#include "tests/core/ToolchainFirmware.h"
#include "tests/support/LogLines.h"

namespace {

using cli_test::Cli;
using cli_test::CliFiles;
using cli_test::WithLog;
using firmware_fixtures::Bytes;
using firmware_fixtures::ElfFile;
using firmware_fixtures::HexLine;
using firmware_fixtures::SLine;
using testing_support::Has;
using testing_support::ProgramRun;

// Copies by range, so a zero byte inside the firmware stays in the string instead of ending it.
std::string Text(const Bytes& bytes) {
    return {bytes.begin(), bytes.end()};
}

// The data bytes of update-file records, without their lengths and checksums.
std::string RecordData(const std::string& records) {
    // A record is a two-byte length, high byte first, then the data and two checksum bytes; the
    // length counts the data and the checksum but not itself. With 60 data bytes the length is 62
    // and the next record starts 64 bytes on. The walk trusts the lengths it reads, so it suits
    // records the packer made, each with a length of at least 2.
    std::string data;
    for (std::size_t at = 0; at + 2 <= records.size();) {
        const std::size_t length = static_cast<unsigned char>(records[at]) << 8 |
                                   static_cast<unsigned char>(records[at + 1]);
        // Leaves out the two checksum bytes that the length includes.
        data += records.substr(at + 2, length - 2);
        at += 2 + length;
    }
    return data;
}

// Needs the toolchain: it is skipped when Build() names something missing, but a build that ran
// into a problem fails it. Every form is compared with one expected text made from built.binary,
// so a difference points at the reading of that form, which SCOPED_TRACE names.
TEST(CliPackToolchain, EveryFormGivesOneUpdateFileAndTheDeviceGetsObjcopysBinary) {
    const toolchain_firmware::Built& built = toolchain_firmware::Build();
    if (!built.missing.empty()) GTEST_SKIP() << built.missing;
    ASSERT_EQ(built.problem, "");
    CliFiles files;
    const std::string expected = FormatUpdateText(PackRecords(built.binary, 60));
    for (const toolchain_firmware::Form& form : toolchain_firmware::Forms()) {
        SCOPED_TRACE(form.name);
        std::string problem;
        // Make reports failure through problem, which is checked before pack runs so that a broken
        // input is not taken for a fault of pack.
        const std::string input =
            files.Write(form.name, toolchain_firmware::Make(built, form, problem));
        ASSERT_EQ(problem, "");
        // Room for "0x", the 16 digits of the largest 64-bit value and the closing zero, 19
        // characters in all.
        char base[24];
        std::snprintf(base, sizeof base, "0x%llX", static_cast<unsigned long long>(form.base));
        const std::string output = files.dir.File(std::string("UH1_") + form.name + ".led");
        const ProgramRun pack = Cli({"pack", input, "-o", output, "--base", base});
        ASSERT_EQ(pack.exitCode, 0) << WithLog(pack);
        EXPECT_EQ(testing_support::ReadFile(output), expected);
    }
    // The ELF as it leaves the compiler, through the whole update on the simulated device.
    const std::string packed = files.dir.File("UH1_blink.led");
    // No --base here, unlike the loop above: the image has to start at the right address from what
    // the ELF itself says.
    ASSERT_EQ(Cli({"pack", built.elf, "-o", packed}).exitCode, 0);
    const std::string scenario = files.Write("s.scn", "clock virtual\nupdate-mode\n");
    const std::string dump = files.dir.File("dump.bin");
    const ProgramRun update =
        Cli({"update", packed, "--simulate=" + scenario, "--device-dump", dump, "--quiet"});
    ASSERT_EQ(update.exitCode, 0) << WithLog(update);
    // The dump holds whole records, so their lengths and checksums are taken off before the
    // comparison with the plain binary.
    EXPECT_EQ(RecordData(files.Read("dump.bin")), Text(built.binary));
}

// One image in every format pack reads, as fixtures: on every system, each gives the very
// update file the packer makes of that image.
TEST(CliPack, EveryFormatOfOneImageGivesTheSameUpdateFile) {
    CliFiles files;
    const Bytes first = {0x00, 0x20, 0x00, 0x20, 0x41, 0x00, 0x00, 0x08};
    const Bytes second = {0xC0, 0xFF, 0xEE};
    // Eight bytes, FF up to offset 0x40, then three more: 67 bytes, which take two records at 60
    // data bytes each. The FF here has to match the fill pack uses when no --fill is given.
    Bytes image = first;
    image.resize(0x40, 0xFF);
    image.insert(image.end(), second.begin(), second.end());
    const std::string expected = FormatUpdateText(PackRecords(image, 60));
    // The second segment has three bytes of content but 0x100 as its size in memory; the expected
    // image ends after the three, so the rest must not be packed as zeros or fill.
    const std::vector<firmware_fixtures::Segment> segments = {{1, 0x08000000, first, 8},
                                                              {1, 0x08000040, second, 0x100}};
    // A raw binary carries no addresses, so it alone is given --base. The HEX and S-record inputs
    // also hold start address records (types 5 and S7), which must add nothing to the image.
    const struct {
        const char* name;
        std::string bytes;
        std::vector<std::string> options;
    } inputs[] = {
        {"fw.hex",
         HexLine(4, 0, {0x08, 0x00}) + HexLine(0, 0, first) + HexLine(0, 0x40, second) +
             HexLine(5, 0, {0x08, 0, 0, 0x41}) + HexLine(1, 0, {}),
         {}},
        {"fw.s37",
         SLine(0, 0, {'f', 'w'}) + SLine(3, 0x08000000, first) + SLine(3, 0x08000040, second) +
             SLine(7, 0x08000041, {}),
         {}},
        {"fw32be.elf", ElfFile(false, true, segments), {}},
        {"fw64le.elf", ElfFile(true, false, segments), {}},
        {"fw.bin", Text(image), {"--base", "0x08000000"}},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string output = files.dir.File("UH1_fw.led");
        std::vector<std::string> args = {"pack", files.Write(input.name, input.bytes), "-o",
                                         output};
        args.insert(args.end(), input.options.begin(), input.options.end());
        // The same output each time: an existing file is replaced whole.
        const ProgramRun pack = Cli(args);
        ASSERT_EQ(pack.exitCode, 0) << WithLog(pack);
        EXPECT_EQ(testing_support::ReadFile(output), expected);
    }
}

// Main data at 0x08000000 with a gap, option bytes far above it.
std::string FarHex() {
    return HexLine(4, 0, {0x08, 0x00}) + HexLine(0, 0x0000, {1, 2, 3, 4}) +
           HexLine(0, 0x0008, {5, 6}) + HexLine(4, 0, {0x1F, 0xFF}) +
           HexLine(0, 0x7800, {0xAA, 0x55, 0xAA, 0x55}) + HexLine(1, 0, {});
}

TEST(CliPack, TellsWhatItMadeAndAFarBlockIsLeftOutByRange) {
    CliFiles files;
    const std::string input = files.Write("app.hex", FarHex());
    const std::string output = files.dir.File("UH1_app.led");
    // Without --range the far block is refused rather than filled up to. The distance in the
    // message counts the bytes between the two: 0x1FFF7800 - 0x0800000A = 0x17FF77F6.
    const ProgramRun far = Cli({"pack", input, "-o", output});
    EXPECT_EQ(far.exitCode, 65);
    EXPECT_TRUE(Has(far.err,
                    "app.hex (Intel HEX): records at 0x1FFF7800-0x1FFF7803 (line 5) are "
                    "0x17FF77F6 bytes past the rest (0x08000000-0x08000009)"))
        << WithLog(far);
    EXPECT_TRUE(Has(far.err, "is that option bytes? use --base/--range")) << WithLog(far);

    // The range drops the far block, and the gap at 0x08000004-0x08000007 becomes the four fill
    // bytes. The fill is 00 here, so a pack that ignored --fill and used FF would show.
    const ProgramRun kept =
        Cli({"pack", input, "-o", output, "--range", "0x08000000-0x08010000", "--fill", "0"});
    ASSERT_EQ(kept.exitCode, 0) << WithLog(kept);
    const cli_test::Lines lines = cli_test::OutputLines(kept.out);
    ASSERT_EQ(lines.size(), 5u) << WithLog(kept);
    EXPECT_EQ(lines[0], input + ": Intel HEX");
    EXPECT_EQ(lines[1],
              "image 0x08000000-0x08000009, base 0x08000000 (the lowest address): 6 "
              "bytes of data, 4 of fill (00)");
    EXPECT_EQ(lines[2], output + ": 1 records of up to 60 data bytes, every checksum good");
    EXPECT_EQ(testing_support::ReadFile(output),
              FormatUpdateText(PackRecords(Bytes{1, 2, 3, 4, 0, 0, 0, 0, 5, 6}, 60)));
    // Reads the file the run above wrote, so it must come before the next pack replaces that
    // output.
    const ProgramRun check = Cli({"check", output});
    ASSERT_EQ(check.exitCode, 0) << WithLog(check);
    // The fingerprints are check's, to the letter.
    EXPECT_EQ(cli_test::OutputLines(check.out).back(), lines.back());

    // The base lies two bytes below the data, so two fill bytes come before it and four go in the
    // gap: six of fill and six of data. These 12 bytes make one record of 2 + 12 + 2 = 16 bytes.
    // The range is written without 0x this time, and with no --fill the fill is FF.
    const ProgramRun json = Cli({"pack", input, "-o", output, "--range", "08000000-08010000",
                                 "--json", "--base", "0x07FFFFFE"});
    ASSERT_EQ(json.exitCode, 0) << WithLog(json);
    const nlohmann::json o = nlohmann::json::parse(cli_test::OutputLines(json.out).front());
    EXPECT_EQ(o["type"], "pack");
    EXPECT_EQ(o["format"], "hex");
    EXPECT_EQ(o["base"], "0x07FFFFFE");
    EXPECT_EQ(o["base_from"], "as given");
    EXPECT_EQ(o["last"], "0x08000009");
    EXPECT_EQ(o["data_bytes"], 6);
    EXPECT_EQ(o["fill_bytes"], 6);
    EXPECT_EQ(o["fill"], "FF");
    EXPECT_EQ(o["records"], 1);
    EXPECT_EQ(o["bytes"], 16);
    // Intel HEX has no header record, so the key is present but null.
    EXPECT_EQ(o["header"], nullptr);
    EXPECT_EQ(o["file_sha256"].get<std::string>().size(), 64u);
}

// The S0 record carries text, not firmware; it is shown beside the format name.
TEST(CliPack, ShowsAnSRecordFilesHeader) {
    CliFiles files;
    const std::string input = files.Write(
        "app.s19", SLine(0, 0, {'a', 'p', 'p'}) + SLine(1, 0x100, {7, 8}) + SLine(9, 0, {}));
    const ProgramRun pack = Cli({"pack", input, "-o", files.dir.File("UH1_app.led")});
    ASSERT_EQ(pack.exitCode, 0) << WithLog(pack);
    EXPECT_EQ(cli_test::OutputLines(pack.out).front(),
              input + ": Motorola S-record, header \"app\"");
}

// Every refusal: its exit status and words, and OUTPUT as it was before, with nothing beside it.
struct RefusalCase {
    const char* name;
    // The content of the input file, not its path. It is written under a name without an
    // extension, so the format has to come from the content or from --format.
    std::string input;
    std::vector<std::string> options;
    int exitCode;
    // A part of the message, without the file's path, which differs from run to run.
    std::string error;
};

// GoogleTest finds this by argument lookup, so it has to stay in the namespace of RefusalCase;
// without it a failure would print the raw bytes of the struct.
void PrintTo(const RefusalCase& c, std::ostream* out) {
    *out << c.name;
}

class CliPackRefusal : public testing::TestWithParam<RefusalCase> {};

TEST_P(CliPackRefusal, LeavesTheOutputAsItWas) {
    const RefusalCase& c = GetParam();
    CliFiles files;
    const std::string input = files.Write("in", c.input);
    // The output exists beforehand with known content, so a refusal that emptied, replaced or
    // removed it would show.
    const std::string output = files.Write("UH1_out.led", "00 03 07 F9\n");
    std::vector<std::string> args = {"pack", input, "-o", output};
    args.insert(args.end(), c.options.begin(), c.options.end());
    const ProgramRun run = Cli(args);
    EXPECT_EQ(run.exitCode, c.exitCode) << WithLog(run);
    EXPECT_TRUE(Has(run.err, c.error)) << WithLog(run);
    EXPECT_EQ(run.out, "");
    EXPECT_EQ(files.Read("UH1_out.led"), "00 03 07 F9\n");
    // Counts what is in the folder: the input and the output make two, so a leftover partial file
    // would be a third. Writing another file in this test means changing the number.
    std::size_t entries = 0;
    for ([[maybe_unused]] const auto& entry : std::filesystem::directory_iterator(files.dir.Path()))
        ++entries;
    EXPECT_EQ(entries, 2u) << "a file was left beside the output";
}

// Gives ":0401000001020304F1": 17 characters come before the checksum, and BadChecksum relies on
// that when it cuts there and puts 00 in its place.
const std::string kData = HexLine(0, 0x100, {1, 2, 3, 4});
const std::string kEnd = HexLine(1, 0, {});

// Status 65 goes with input that cannot be packed, 64 with an option value that cannot be read.
// Overlap repeats the same 03 at 0x102 and is refused only for the differing byte at 0x103.
// EmptyRange shows that the end of a range is exclusive: 0-100 stops at 0xFF, just below the data.
// In TooLargeForTheRecordSize a record of one data byte takes five bytes, so 131072 / 5 leaves
// room for 26214, while data from 0x100 to 0x8000 spans 32513.
INSTANTIATE_TEST_SUITE_P(
    Inputs, CliPackRefusal,
    testing::Values(
        RefusalCase{"BadChecksum",
                    kData.substr(0, 17) + "00\r\n" + kEnd,
                    {},
                    65,
                    "(Intel HEX): line 1: bad checksum: the record says 00, its bytes need F1"},
        RefusalCase{"CutShort",
                    SLine(1, 0, {1, 2, 3}).substr(0, 9),
                    {"--format", "srec"},
                    65,
                    "(Motorola S-record): line 1: the record is cut short (9 characters)"},
        RefusalCase{"BelowBase",
                    kData + kEnd,
                    {"--base", "101"},
                    65,
                    "line 1: data at 0x00000100 lies below the base 0x00000101"},
        RefusalCase{"Overlap",
                    kData + HexLine(0, 0x102, {3, 5}) + kEnd,
                    {},
                    65,
                    "line 2: writes 05 at 0x00000103, where line 1 wrote 04"},
        RefusalCase{"FarRecord",
                    FarHex(),
                    {},
                    65,
                    "records at 0x1FFF7800-0x1FFF7803 (line 5) are 0x17FF77F6 bytes past the "
                    "rest"},
        RefusalCase{"TooLargeForTheRecordSize",
                    kData + HexLine(0, 0x8000, {9}) + kEnd,
                    {"--record-size", "1"},
                    65,
                    "the image holds 131072 bytes: 26214 of firmware in records of 1)"},
        RefusalCase{"ElfWithoutContent",
                    ElfFile(true, false, {{1, 0x20000000, {}, 0x100}}),
                    {},
                    65,
                    "(ELF): no loadable segment with contents"},
        RefusalCase{
            "ForcedFormat", kData + kEnd, {"--format", "elf"}, 65, "(ELF): not an ELF file"},
        RefusalCase{"EmptyRange",
                    kData + kEnd,
                    {"--range", "0-100"},
                    65,
                    "no data in the range 0x00000000-0x000000FF"},
        RefusalCase{"UnknownFormat",
                    kData + kEnd,
                    {"--format", "ihex"},
                    64,
                    "--format: ihex is none of hex, srec, elf, bin"},
        RefusalCase{"BadBase",
                    kData + kEnd,
                    {"--base", "0x8g"},
                    64,
                    "--base: 0x8g is no hexadecimal address"},
        RefusalCase{
            "BadFill", kData + kEnd, {"--fill", "100"}, 64, "--fill: 100 is no hexadecimal byte"},
        RefusalCase{"BadRange",
                    kData + kEnd,
                    {"--range", "200-100"},
                    64,
                    "--range: 200-100 is not START-END"}),
    [](const auto& info) { return std::string(info.param.name); });

// check and update never take firmware as a build leaves it; they say what it is and how to
// make an update file of it.
TEST(CliPack, CheckAndUpdateNameAToolchainFileAndThePackCommand) {
    CliFiles files;
    const std::string scenario = files.Write("s.scn", "clock virtual\nupdate-mode\n");
    // The kind includes its article, as the message does. The suggested output gains the UH1_
    // prefix when the name lacks it and keeps a single one when it is there, so fw.hex and
    // UH1_fw.srec both lead to UH1_fw.led.
    const struct {
        std::string name;
        std::string bytes;
        std::string kind;
        std::string output;
    } inputs[] = {
        {"fw.hex", kData + kEnd, "an Intel HEX", "UH1_fw.led"},
        {"UH1_fw.srec", SLine(1, 0, {1}) + SLine(9, 0, {}), "a Motorola S-record", "UH1_fw.led"},
        {"fw.elf", ElfFile(false, true, {{1, 0, {1}, 1}}), "an ELF", "UH1_fw.led"},
    };
    for (const auto& input : inputs) {
        SCOPED_TRACE(input.name);
        const std::string path = files.Write(input.name, input.bytes);
        const std::string said = "this is " + input.kind +
                                 " file, not an update file; make one with: travenquoridex-cli "
                                 "pack " +
                                 path + " -o " + input.output;
        // Both commands must give the same words; update gets a simulated device, so the test
        // needs no real one.
        for (const std::vector<std::string>& args :
             {std::vector<std::string>{"check", path},
              std::vector<std::string>{"update", path, "--simulate=" + scenario}}) {
            const ProgramRun run = Cli(args);
            EXPECT_EQ(run.exitCode, 65) << WithLog(run);
            EXPECT_TRUE(Has(run.err, path + ": " + said)) << WithLog(run);
        }
    }
}

TEST(CliPack, AnOutputInAMissingFolderIsRefusedAsUnwritable) {
    CliFiles files;
    // Good input, so that the refusal can only come from the output path.
    const std::string input = files.Write("fw.bin", "\x01\x02\x03");
    const std::string output = files.dir.File("missing") + "/UH1_fw.led";
    const ProgramRun run = Cli({"pack", input, "-o", output});
    EXPECT_EQ(run.exitCode, 65) << WithLog(run);
    EXPECT_TRUE(Has(run.err, "cannot write " + output + " (UH1_fw.led.partial first)"))
        << WithLog(run);
    // The refusal must not create the missing folder either.
    EXPECT_FALSE(std::filesystem::exists(files.dir.File("missing")));
}

}  // namespace
