// SPDX-License-Identifier: GPL-3.0-or-later
// The readers of toolchain formats and the layout of their pieces into one image: what each
// reads, what each refuses and with which place named. The same image from real toolchains'
// output is in ToolchainFormatsTest.
#include <gtest/gtest.h>

#include <cstdint>
#include <string>
#include <vector>

#include "engine/FirmwareInput.h"
#include "engine/FirmwareLayout.h"
#include "tests/core/FirmwareFixtures.h"

namespace {

using firmware_fixtures::Bytes;
using firmware_fixtures::ElfFile;
using firmware_fixtures::HexLine;
using firmware_fixtures::Segment;
using firmware_fixtures::SLine;

struct Placed {
    std::uint64_t address;
    Bytes bytes;
    bool operator==(const Placed&) const = default;
};
std::vector<Placed> PlacedChunks(const FirmwareInput& input) {
    std::vector<Placed> placed;
    for (const FirmwareChunk& c : input.chunks) {
        placed.push_back(
            {c.address, Bytes(input.data.begin() + static_cast<long>(c.offset),
                              input.data.begin() + static_cast<long>(c.offset + c.size))});
    }
    return placed;
}

TEST(FirmwareInput, IntelHexFollowsSegmentAndLinearAddressesAndSkipsStartRecords) {
    const std::string text = HexLine(0x00, 0x0010, {1, 2, 3}) +
                             HexLine(0x02, 0, {0x10, 0x00}) +  // segment 0x1000: base 0x10000
                             HexLine(0x00, 0x0004, {4}) +
                             HexLine(0x04, 0, {0x08, 0x00}) +  // linear: 0x08000000
                             HexLine(0x03, 0, {0, 0, 0, 0}) + HexLine(0x05, 0, {8, 0, 0, 0x41}) +
                             "\r\n" + HexLine(0x00, 0xFFF0, {5, 6}) + HexLine(0x01, 0, {}) +
                             "anything after the end is not read\n";
    const FirmwareInput input = ReadIntelHex(text);
    ASSERT_EQ(input.problem, "");
    EXPECT_EQ(PlacedChunks(input),
              (std::vector<Placed>{{0x10, {1, 2, 3}}, {0x10004, {4}}, {0x0800FFF0, {5, 6}}}));
    EXPECT_EQ(ChunkOrigin(input, input.chunks[2]), "line 8");
}

TEST(FirmwareInput, SRecordReadsEveryAddressWidthKeepsTheHeaderAndChecksTheCount) {
    const std::string text = SLine(0, 0, {'b', 'l', 'i', 'n', 'k', 0}) + SLine(1, 0x1234, {1, 2}) +
                             SLine(2, 0x123456, {3}) + SLine(3, 0x08000000, {4, 5, 6}) +
                             SLine(5, 3, {}) + SLine(7, 0x08000000, {});
    const FirmwareInput input = ReadSRecord(text);
    ASSERT_EQ(input.problem, "");
    EXPECT_EQ(input.header, "blink");
    // Without a start address to end it, a file is whole when its last record counts the rest.
    EXPECT_EQ(ReadSRecord(SLine(1, 0, {1}) + SLine(5, 1, {})).problem, "");
    EXPECT_EQ(PlacedChunks(input),
              (std::vector<Placed>{{0x1234, {1, 2}}, {0x123456, {3}}, {0x08000000, {4, 5, 6}}}));
}

// Every class and byte order: only PT_LOAD with file bytes, at the physical address, and only
// p_filesz of it (the rest is .bss).
TEST(FirmwareInput, ElfTakesLoadableFileBytesAtPhysicalAddressesInEveryClassAndOrder) {
    const std::vector<Segment> segments = {
        {1, 0x08000000, {1, 2, 3, 4}, 4},
        {4, 0x0, {9, 9}, 2},             // PT_NOTE
        {1, 0x20000000, {}, 0x400},      // .bss only
        {1, 0x08000100, {5, 6}, 0x100},  // .data: its initial values, then .bss
    };
    for (const bool is64 : {false, true}) {
        for (const bool bigEndian : {false, true}) {
            SCOPED_TRACE(std::string(is64 ? "ELF64" : "ELF32") + (bigEndian ? " BE" : " LE"));
            const std::string file = ElfFile(is64, bigEndian, segments);
            ASSERT_EQ(DetectFirmwareFormat(file), FirmwareFormat::Elf);
            const FirmwareInput input = ReadElf(file);
            ASSERT_EQ(input.problem, "");
            EXPECT_EQ(PlacedChunks(input),
                      (std::vector<Placed>{{0x08000000, {1, 2, 3, 4}}, {0x08000100, {5, 6}}}));
            EXPECT_EQ(ChunkOrigin(input, input.chunks[1]), "segment 3");
        }
    }
}

struct DetectCase {
    const char* name;
    std::string bytes;
    FirmwareFormat format;
};

class Detect : public testing::TestWithParam<DetectCase> {};

TEST_P(Detect, ByContent) {
    EXPECT_EQ(DetectFirmwareFormat(GetParam().bytes), GetParam().format);
}

INSTANTIATE_TEST_SUITE_P(
    FirmwareInput, Detect,
    testing::Values(DetectCase{"Hex", "\r\n:00000001FF\r\n", FirmwareFormat::IntelHex},
                    DetectCase{"SRecord", "S00600004844521B\n", FirmwareFormat::SRecord},
                    DetectCase{"Elf", std::string("\x7F\x45LF\x01\x01", 6), FirmwareFormat::Elf},
                    // An update file's text, and binaries that happen to start like records.
                    DetectCase{"UpdateText", "00 3E 12 34\n", FirmwareFormat::Binary},
                    DetectCase{"ColonThenBinary", std::string(":\x20\x00\x01", 4),
                               FirmwareFormat::Binary},
                    DetectCase{"SThenText", "S1 is not a record\n", FirmwareFormat::Binary},
                    DetectCase{"Empty", "", FirmwareFormat::Binary}),
    [](const auto& info) { return std::string(info.param.name); });

// Broken inputs: each refused, with the place to look and why.
struct BrokenCase {
    const char* name;
    FirmwareFormat format;
    std::string bytes;
    std::string problem;
};

class Broken : public testing::TestWithParam<BrokenCase> {};

TEST_P(Broken, IsRefusedNamingThePlace) {
    const BrokenCase& c = GetParam();
    const FirmwareInput input = ReadFirmware(c.bytes, c.format, 0);
    EXPECT_EQ(input.problem, c.problem);
}

const std::string kHexData = HexLine(0, 0x100, {0xDE, 0xAD, 0xBE, 0xEF});
const std::string kHexEnd = HexLine(1, 0, {});
const std::string kS1 = SLine(1, 0x100, {0xDE, 0xAD, 0xBE, 0xEF});
const std::string kS9 = SLine(9, 0, {});

std::string Replace(std::string text, const std::string& from, const std::string& to) {
    return text.replace(text.find(from), from.size(), to);
}

INSTANTIATE_TEST_SUITE_P(
    FirmwareInput, Broken,
    testing::Values(
        BrokenCase{"HexChecksum", FirmwareFormat::IntelHex,
                   kHexData + Replace(HexLine(0, 0x104, {1, 2}), "0102", "0103") + kHexEnd,
                   "line 2: bad checksum: the record says F6, its bytes need F5"},
        BrokenCase{"HexCutShort", FirmwareFormat::IntelHex, kHexData.substr(0, 13) + "\n" + kHexEnd,
                   "line 1: the record holds 1 data bytes, its count says 4"},
        BrokenCase{"HexOddDigits", FirmwareFormat::IntelHex, kHexData.substr(0, 18) + "\n",
                   "line 1: the record is cut short (18 characters)"},
        BrokenCase{"HexNotADigit", FirmwareFormat::IntelHex,
                   Replace(kHexData, "DEAD", "DEXD") + kHexEnd,
                   "line 1: column 12 is not a hexadecimal digit"},
        BrokenCase{"HexNoColon", FirmwareFormat::IntelHex, kHexData + "; comment\n" + kHexEnd,
                   "line 2: not an Intel HEX record: it does not begin with ':'"},
        BrokenCase{"HexUnknownType", FirmwareFormat::IntelHex, HexLine(6, 0, {}) + kHexEnd,
                   "line 1: unknown record type 06"},
        BrokenCase{"HexAddressRecordLength", FirmwareFormat::IntelHex,
                   HexLine(4, 0, {0x08}) + kHexEnd,
                   "line 1: a type 04 record holds 2 data bytes, not 1"},
        BrokenCase{"HexNoEnd", FirmwareFormat::IntelHex, kHexData + kHexData,
                   "line 2: the file ends without its end-of-file record (type 01): cut short?"},
        BrokenCase{"HexEmpty", FirmwareFormat::IntelHex, "", "the file holds no record"},
        BrokenCase{"SRecordChecksum", FirmwareFormat::SRecord, Replace(kS1, "DEAD", "DEAE") + kS9,
                   "line 1: bad checksum: the record says BF, its bytes need BE"},
        BrokenCase{"SRecordCutShort", FirmwareFormat::SRecord, kS1.substr(0, 12) + "\n" + kS9,
                   "line 1: the record holds 4 bytes after its count, which says 7"},
        BrokenCase{"SRecordS4", FirmwareFormat::SRecord, "S4030000FC\n" + kS9,
                   "line 1: S4 is no record type"},
        BrokenCase{"SRecordNotARecord", FirmwareFormat::SRecord, kS1 + "X1\n" + kS9,
                   "line 2: not an S-record: it does not begin with S0 to S9"},
        BrokenCase{"SRecordCountWrong", FirmwareFormat::SRecord, kS1 + SLine(5, 2, {}) + kS9,
                   "line 2: the file says 2 data records, 1 came before it: records are "
                   "missing or doubled"},
        BrokenCase{"SRecordNoEnd", FirmwareFormat::SRecord, kS1,
                   "line 1: the file ends without its end record (S7, S8 or S9): cut short?"},
        BrokenCase{"SRecordCountThenMore", FirmwareFormat::SRecord, kS1 + SLine(5, 1, {}) + kS1,
                   "line 3: the file ends without its end record (S7, S8 or S9): cut short?"},
        BrokenCase{"ElfCutHeader", FirmwareFormat::Elf, std::string("\x7F\x45LF\x01\x01", 6) + "xx",
                   "the ELF header is cut short (8 bytes)"},
        BrokenCase{"ElfBadClass", FirmwareFormat::Elf, std::string("\x7F\x45LF\x03\x01", 6),
                   "ELF class 3, byte order 1: neither 32/64 bit nor little/big endian"},
        BrokenCase{"ElfTableOutside", FirmwareFormat::Elf,
                   ElfFile(false, false, {{1, 0, {1}, 1}}).substr(0, 60),
                   "the program header table (1 of 32 bytes at offset 52) does not fit the file "
                   "of 60 bytes"},
        BrokenCase{"ElfSegmentCutShort", FirmwareFormat::Elf,
                   ElfFile(true, true, {{1, 0, {1, 2, 3, 4}, 4}}).substr(0, 64 + 56 + 2),
                   "segment 0: its 4 bytes at offset 120 lie past the end of the file (122 "
                   "bytes): cut short?"},
        BrokenCase{"ElfNothingLoadable", FirmwareFormat::Elf,
                   ElfFile(false, true, {{4, 0, {1}, 1}, {1, 0x20000000, {}, 64}}),
                   "no loadable segment with contents (PT_LOAD with file bytes) among its 2 "
                   "program headers"},
        BrokenCase{"BinaryEmpty", FirmwareFormat::Binary, "", "the file is empty"}),
    [](const auto& info) { return std::string(info.param.name); });

// The layout of pieces into an image.
FirmwareInput Pieces(const std::vector<Placed>& placed,
                     FirmwareFormat format = FirmwareFormat::IntelHex) {
    FirmwareInput input;
    input.format = format;
    std::uint64_t line = 1;
    for (const Placed& p : placed) {
        input.chunks.push_back({p.address, input.data.size(), p.bytes.size(), line++});
        input.data.insert(input.data.end(), p.bytes.begin(), p.bytes.end());
    }
    return input;
}

LayoutOptions Options(std::optional<std::uint64_t> base = std::nullopt,
                      std::optional<AddressRange> range = std::nullopt, std::uint8_t fill = 0xFF) {
    return {.base = base, .fill = fill, .range = range, .capacity = 64};
}

TEST(FirmwareLayout, FillsGapsFromTheLowestAddressOrTheBaseAndCountsDataAndFill) {
    const FirmwareInput input = Pieces({{0x1004, {3, 4}}, {0x1000, {1, 2}}, {0x1001, {2}}});
    const FirmwareLayout lowest = LayOutFirmware(input, Options());
    ASSERT_EQ(lowest.problem, "");
    EXPECT_EQ(lowest.base, 0x1000u);
    EXPECT_EQ(lowest.image, (Bytes{1, 2, 0xFF, 0xFF, 3, 4}));
    EXPECT_EQ(lowest.dataBytes, 4u);  // the byte written twice, alike, counts once
    EXPECT_EQ(lowest.fillBytes, 2u);

    const FirmwareLayout based = LayOutFirmware(input, Options(0x0FFE, std::nullopt, 0x00));
    ASSERT_EQ(based.problem, "");
    EXPECT_EQ(based.image, (Bytes{0, 0, 1, 2, 0, 0, 3, 4}));
    EXPECT_EQ(based.fillBytes, 4u);
}

TEST(FirmwareLayout, RangeKeepsOnlyTheBytesInsideAndItsEndIsExclusive) {
    const FirmwareInput input = Pieces({{0x08000000, {1, 2, 3, 4}}, {0x1FFF7800, {0xAA, 0x55}}});
    const FirmwareLayout kept =
        LayOutFirmware(input, Options(std::nullopt, AddressRange{0x08000001, 0x08000003}));
    ASSERT_EQ(kept.problem, "");
    EXPECT_EQ(kept.base, 0x08000001u);
    EXPECT_EQ(kept.image, (Bytes{2, 3}));
    EXPECT_EQ(LayOutFirmware(input, Options(std::nullopt, AddressRange{0x0, 0x100})).problem,
              "no data in the range 0x00000000-0x000000FF");
}

struct RefusedLayoutCase {
    const char* name;
    std::vector<Placed> pieces;
    LayoutOptions options;
    std::string problem;
};

class RefusedLayout : public testing::TestWithParam<RefusedLayoutCase> {};

TEST_P(RefusedLayout, NamesTheCause) {
    const RefusedLayoutCase& c = GetParam();
    const FirmwareLayout layout = LayOutFirmware(Pieces(c.pieces), c.options);
    EXPECT_EQ(layout.problem, c.problem);
    EXPECT_TRUE(layout.image.empty());
}

INSTANTIATE_TEST_SUITE_P(
    FirmwareLayout, RefusedLayout,
    testing::Values(
        RefusedLayoutCase{"PastTheAddressSpace",
                          {{0x100, {1}}, {0xFFFFFFFFFFFFFFFE, {1, 2}}},
                          Options(),
                          "line 2: its 2 bytes at 0xFFFFFFFFFFFFFFFE run past the end of the "
                          "address space"},
        RefusedLayoutCase{"OverlapDiffers",
                          {{0x100, {1, 2, 3}}, {0x101, {2, 7}}},
                          Options(),
                          "line 2: writes 07 at 0x00000102, where line 1 wrote 03"},
        RefusedLayoutCase{"BelowBase",
                          {{0x100, {1}}, {0x0FF, {2}}},
                          Options(0x100),
                          "line 2: data at 0x000000FF lies below the base 0x00000100; use "
                          "--base, or --range to leave it out"},
        RefusedLayoutCase{"FarRecordAbove",
                          {{0x08000000, Bytes(32, 1)}, {0x1FFF7800, Bytes(16, 2)}},
                          Options(),
                          "records at 0x1FFF7800-0x1FFF780F (line 2) are 0x17FF77E0 bytes past "
                          "the rest (0x08000000-0x0800001F): the image would be 402618384 bytes, "
                          "402618320 more than the 64 that fit the update file; is that option "
                          "bytes? use --base/--range"},
        RefusedLayoutCase{"FarRecordBelow",
                          {{0x08000000, Bytes(32, 1)}, {0x0, Bytes(4, 2)}},
                          Options(),
                          "records at 0x00000000-0x00000003 (line 2) are 0x07FFFFFC bytes below "
                          "the rest (0x08000000-0x0800001F): the image would be 134217760 bytes, "
                          "134217696 more than the 64 that fit the update file; use "
                          "--base/--range"},
        RefusedLayoutCase{"TooLargeWithoutGap",
                          {{0x0, Bytes(40, 1)}, {0x28, Bytes(40, 2)}},
                          Options(),
                          "the data at 0x00000000-0x0000004F is 80 bytes without a gap: the image "
                          "would be 80 bytes, 16 more than the 64 that fit the update file"},
        RefusedLayoutCase{"BaseFarBelow",
                          {{0x1000, Bytes(8, 1)}},
                          Options(0x0),
                          "the data at 0x00001000-0x00001007 lies 0x00001000 bytes above the "
                          "base 0x00000000: the image would be 4104 bytes, 4040 more than the 64 "
                          "that fit the update file"}),
    [](const auto& info) { return std::string(info.param.name); });

}  // namespace
