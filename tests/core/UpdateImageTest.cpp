// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <filesystem>
#include <memory>
#include <string>
#include <vector>

#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"

namespace {

// Checks the way of an update file from hex text to a verified byte image, and back from firmware
// to text. Parse() enters through the text reader, while ImageOf() fills an image directly, so
// record checks can be tested without it. In both, only the first `size` bytes of the image count.
// Loading adds the file and name checks, judging adds the reasons to refuse a readable text, and
// the packing tests send generated records through the same reader and verifier.
std::vector<std::uint8_t> Parse(std::string_view text) {
    auto image = std::make_unique<UpdateImage>();
    EXPECT_TRUE(ParseUpdateText(text, *image));
    return {image->bytes.begin(), image->bytes.begin() + image->size};
}

// Leaves `stop` as constructed, since no text was read: fit for VerifyUpdateImage, which looks at
// records. `bytes` must not exceed kUpdateImageCapacity, because the copy does not grow the
// target.
std::unique_ptr<UpdateImage> ImageOf(const std::vector<std::uint8_t>& bytes) {
    auto image = std::make_unique<UpdateImage>();
    std::copy(bytes.begin(), bytes.end(), image->bytes.begin());
    image->size = static_cast<std::uint32_t>(bytes.size());
    return image;
}

// Two records, each a length (high byte first), data and a checksum (low byte first). The length
// counts data and checksum but not itself: 00 05 covers 01 02 03 FA FF. The checksum is the
// negated 16-bit sum of the data: 1 + 2 + 3 = 6, and -6 is 0xFFFA, stored FA FF. In the second
// record -0x80 is 0xFF80, stored 80 FF.
const std::vector<std::uint8_t> kWorkedExample = {0x00, 0x05, 0x01, 0x02, 0x03, 0xFA,
                                                  0xFF, 0x00, 0x03, 0x80, 0x80, 0xFF};

struct NameCase {
    const char* name;
    bool ok;
};

// The quotes keep the empty name visible in a failure message.
void PrintTo(const NameCase& c, std::ostream* os) {
    *os << '"' << c.name << '"';
}

class UpdateFileName : public ::testing::TestWithParam<NameCase> {};

TEST_P(UpdateFileName, FirstThreeCharactersAreUH1InAnyCase) {
    EXPECT_EQ(HasUpdateFileName(GetParam().name), GetParam().ok);
}

INSTANTIATE_TEST_SUITE_P(Names, UpdateFileName,
                         ::testing::Values(NameCase{"UH1_v2.led", true}, NameCase{"uh1.led", true},
                                           NameCase{"Uh1_X.LED", true}, NameCase{"UH1", true},
                                           NameCase{"XUH1.led", false}, NameCase{"UH", false},
                                           NameCase{"", false}, NameCase{"UH2.led", false}));

struct TextCase {
    const char* name;
    std::string text;
    std::vector<std::uint8_t> bytes;
};

void PrintTo(const TextCase& c, std::ostream* os) {
    *os << c.name;
}

class UpdateText : public ::testing::TestWithParam<TextCase> {};

TEST_P(UpdateText, ReadsLikeRepeatedTwoDigitHexConversions) {
    EXPECT_EQ(Parse(GetParam().text), GetParam().bytes);
}

// Each value takes at most two characters after any white space, so "ABC" gives AB and 0C. A minus
// sign is one of the two: "-1" is read as -1 and stored as FF. The first character that cannot
// start a value ends the reading, and the values before it are kept; even then ParseUpdateText
// returns true, as Parse() expects.
INSTANTIATE_TEST_SUITE_P(
    Encodings, UpdateText,
    ::testing::Values(
        TextCase{"PairsRunTogether", "0A1B", {0x0A, 0x1B}},
        TextCase{"SingleDigitsBeforeBlanks", "A B", {0x0A, 0x0B}},
        TextCase{"CommaEndsReadingQuietly", "0A 1B,2C", {0x0A, 0x1B}},
        TextCase{"LowerCaseDigits", "ff 7e", {0xFF, 0x7E}},
        TextCase{"AnyWhiteSpaceSeparates", "\t01\r\n02\v03\f04  05", {1, 2, 3, 4, 5}},
        TextCase{"ThreeDigitsSplitAfterTwo", "ABC", {0xAB, 0x0C}},
        TextCase{"LetterBeyondFEndsReading", "12 G3 45", {0x12}},
        TextCase{"NumberSignEndsReading", "12 #34", {0x12}},
        TextCase{"SingleDigitBeforeNonHex", "1x", {0x01}},
        TextCase{"MinusSignCountsTowardTwo", "-1 05", {0xFF, 0x05}}, TextCase{"EmptyText", "", {}},
        TextCase{"LeadingStopCharacter", ";00 02 00 00", {}},
        TextCase{"WorkedExampleAcrossLines",
                 "0005010203FAFF0003\n80 80 FF",
                 {0x00, 0x05, 0x01, 0x02, 0x03, 0xFA, 0xFF, 0x00, 0x03, 0x80, 0x80, 0xFF}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(UpdateText, OneValueMoreThanTheImageHoldsIsRefused) {
    auto image = std::make_unique<UpdateImage>();
    std::string full;
    for (std::uint32_t i = 0; i < kUpdateImageCapacity; ++i) full += "00";
    EXPECT_TRUE(ParseUpdateText(full, *image));
    EXPECT_EQ(image->size, kUpdateImageCapacity);
    // Too many values are a failure, not a shortened image: the size falls back to 0 although the
    // same object held a full image just before.
    EXPECT_FALSE(ParseUpdateText(full + " 01", *image));
    EXPECT_EQ(image->size, 0u);
    // Trailing text that converts nothing does not count.
    EXPECT_TRUE(ParseUpdateText(full + "\n\n", *image));
}

// GoogleTest makes a new fixture for each test, so folder and image start fresh, but loads within
// one test share the image. Path and name are passed separately because the path is opened and the
// name is what the UH1 rule looks at.
class LoadFile : public ::testing::Test {
  protected:
    std::string Write(const std::string& name, const std::string& bytes) {
        return dir.Write(name, bytes);
    }
    LoadOutcome Load(const std::string& path, const std::string& name) {
        return LoadUpdateImage(path, name, *image);
    }
    testing_support::TempDir dir;
    std::unique_ptr<UpdateImage> image = std::make_unique<UpdateImage>();
};

// missing.led breaks both rules, being absent and wrongly named, so its outcome shows which is
// tested first. XUH1.led holds a good record, so only its name can refuse it.
TEST_F(LoadFile, OutcomesInTheirOrder) {
    const std::string good = Write("UH1_ok.led", "00 05 01 02 03 FA FF");
    const std::string badName = Write("XUH1.led", "00 02 00 00");
    EXPECT_EQ(Load(good, "UH1_ok.led"), LoadOutcome::Loaded);
    EXPECT_EQ(image->size, 7u);
    EXPECT_EQ(Load(badName, "XUH1.led"), LoadOutcome::WrongName);
    // The file is opened before the name is tested.
    EXPECT_EQ(Load(dir.File("missing.led"), "missing.led"), LoadOutcome::CannotOpen);
    // A directory yields no bytes; it must not pass for an empty update file.
    std::filesystem::create_directory(dir.File("UH1_dir.led"));
    // The name satisfies the UH1 rule, so only the attempt to read can refuse it.
    EXPECT_EQ(Load(dir.File("UH1_dir.led"), "UH1_dir.led"), LoadOutcome::CannotOpen);
}

TEST_F(LoadFile, FileBeyondTheImageIsRefusedWhole) {
    std::string text;
    // With `<=` the text holds one value more than the capacity, the smallest file that is too
    // large.
    for (std::uint32_t i = 0; i <= kUpdateImageCapacity; ++i) text += "00 ";
    EXPECT_EQ(Load(Write("UH1_big.led", text), "UH1_big.led"), LoadOutcome::TooLarge);
    EXPECT_EQ(image->size, 0u);
}

struct VerdictCase {
    const char* name;
    std::string text;
    ImageVerdict verdict;
};

void PrintTo(const VerdictCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageJudgement : public ::testing::TestWithParam<VerdictCase> {};

// Only a whole file of good records may go to the device: writing nothing, or the part before
// a stray character, and calling it done would leave the device without its firmware.
TEST_P(ImageJudgement, OnlyWholeFilesOfGoodRecordsGoOut) {
    auto image = std::make_unique<UpdateImage>();
    // Parsing succeeds even for the texts judged Empty or StoppedEarly; telling those apart is
    // left to JudgeUpdateImage.
    ASSERT_TRUE(ParseUpdateText(GetParam().text, *image));
    EXPECT_EQ(JudgeUpdateImage(*image), GetParam().verdict);
}

// A stop character matters only when values follow it: a final comma is Good, while "; 00 02" is
// StoppedEarly. BadChecksum has no data, so its checksum should be 0, but 00 01 reads as 0x0100.
// The byte order mark is a literal of its own because a \x escape takes every hex digit after it
// and would swallow the "00".
INSTANTIATE_TEST_SUITE_P(
    Texts, ImageJudgement,
    ::testing::Values(VerdictCase{"OneRecord", "00 02 00 00", ImageVerdict::Good},
                      VerdictCase{"WorkedExample", "0005010203FAFF0003\n80 80 FF",
                                  ImageVerdict::Good},
                      VerdictCase{"ByteOrderMarkSkipped",
                                  "\xEF\xBB\xBF"
                                  "00 02 00 00",
                                  ImageVerdict::Good},
                      VerdictCase{"StopWithNothingAfterIt", "00 02 00 00,", ImageVerdict::Good},
                      VerdictCase{"NoText", "", ImageVerdict::Empty},
                      VerdictCase{"OnlyBlanks", " \r\n\t", ImageVerdict::Empty},
                      VerdictCase{"StopWithValuesToCome", "00 02 00 00 ; 00 02 00 00",
                                  ImageVerdict::StoppedEarly},
                      VerdictCase{"BadChecksum", "00 02 00 01", ImageVerdict::BadRecord}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(ImageReadStop, SaysWhereTheReadingEnded) {
    auto image = std::make_unique<UpdateImage>();
    ASSERT_TRUE(ParseUpdateText("00 02\n00 00 ; 7", *image));
    EXPECT_EQ(image->size, 4u);
    EXPECT_FALSE(image->stop.atEnd);
    // The offset counts from 0, line and column from 1. The second line starts at offset 6, so the
    // semicolon at 12 is in column 7.
    EXPECT_EQ(image->stop.offset, 12u);
    EXPECT_EQ(image->stop.line, 2u);
    EXPECT_EQ(image->stop.column, 7u);
    EXPECT_EQ(image->stop.character, ';');
    EXPECT_TRUE(image->stop.digitsFollow);
    // Reusing the image shows that a new parse replaces the old stop position; the trailing
    // newline still counts as the end.
    ASSERT_TRUE(ParseUpdateText("00 02 00 00\n", *image));
    EXPECT_TRUE(image->stop.atEnd);
}

TEST(VerifyImage, WorkedExamplePassesAndEveryCorruptedByteFailsItsRecord) {
    EXPECT_TRUE(VerifyUpdateImage(*ImageOf(kWorkedExample)));
    // Data and checksum bytes: record 1 spans offsets 2..6, record 2 offsets 9..11.
    for (std::size_t at : {2u, 3u, 4u, 5u, 6u, 9u, 10u, 11u}) {
        // A fresh copy each time, so that only one byte is ever wrong.
        auto bytes = kWorkedExample;
        bytes[at] ^= 0x01;
        const VerifyResult r = VerifyUpdateImageDetailed(*ImageOf(bytes));
        EXPECT_FALSE(r.ok) << "byte " << at;
        // `badOffset` is the start of the failing record, not the changed byte. The first record
        // takes 2 + 5 = 7 bytes, so the second starts at 7.
        EXPECT_EQ(r.badOffset, at < 7 ? 0u : 7u) << "byte " << at;
    }
}

struct ShapeCase {
    const char* name;
    std::vector<std::uint8_t> bytes;
    bool ok;
};

void PrintTo(const ShapeCase& c, std::ostream* os) {
    *os << c.name;
}

class RecordShape : public ::testing::TestWithParam<ShapeCase> {};

TEST_P(RecordShape, VerifiesOnlyWholeRecordsWithTheirChecksum) {
    EXPECT_EQ(VerifyUpdateImage(*ImageOf(GetParam().bytes)), GetParam().ok);
}

// An empty image verifies, having no bad record; refusing it is JudgeUpdateImage's part. Lengths 0
// and 1 cannot cover the two checksum bytes. Length 5 needs seven bytes where six are given. With
// 00 04 the record ends a byte early: data 01 02 calls for 0xFFFD, but 03 FA reads as 0xFA03.
INSTANTIATE_TEST_SUITE_P(
    Shapes, RecordShape,
    ::testing::Values(
        ShapeCase{"EmptyImage", {}, true},
        ShapeCase{"RecordWithoutData", {0x00, 0x02, 0x00, 0x00}, true},
        ShapeCase{"RecordWithoutDataChecksum1", {0x00, 0x02, 0x00, 0x01}, false},
        ShapeCase{"Length0", {0x00, 0x00, 0x00, 0x00}, false},
        ShapeCase{"Length1", {0x00, 0x01, 0x00, 0x00}, false},
        ShapeCase{"LastRecordReachesPastTheEnd", {0x00, 0x05, 0x01, 0x02, 0x03, 0xFA}, false},
        ShapeCase{"OneStrayByteAfterARecord", {0x00, 0x02, 0x00, 0x00, 0x00}, false},
        ShapeCase{"LengthField0004InTheWorkedExample",
                  {0x00, 0x04, 0x01, 0x02, 0x03, 0xFA, 0xFF, 0x00, 0x03, 0x80, 0x80, 0xFF},
                  false}),
    [](const auto& info) { return std::string(info.param.name); });

class PackRecordsOf : public ::testing::TestWithParam<std::size_t> {};

TEST_P(PackRecordsOf, PackedFilesVerifyAndCarryTheFirmware) {
    const std::size_t dataSize = GetParam();
    // Multiplying by 37, an odd number, makes any 256 neighbouring bytes all different, so lost or
    // swapped data shows.
    std::vector<std::uint8_t> firmware(1000);
    for (std::size_t i = 0; i < firmware.size(); ++i)
        firmware[i] = static_cast<std::uint8_t>(i * 37);
    const auto packed = PackRecords(firmware, dataSize);
    EXPECT_EQ(packed.size(), PackedSize(firmware.size(), dataSize));
    auto image = std::make_unique<UpdateImage>();
    ASSERT_TRUE(ParseUpdateText(FormatUpdateText(packed), *image));
    ASSERT_EQ(image->size, packed.size());
    EXPECT_TRUE(VerifyUpdateImage(*image));
    // Strip the length and checksum fields again.
    std::vector<std::uint8_t> data;
    for (std::uint32_t at = 0; at < image->size; at += RecordSizeAt(*image, at)) {
        const std::uint32_t size = RecordSizeAt(*image, at);
        // Skips the two length bytes in front and the two checksum bytes behind: a 64-byte record
        // yields 60 bytes of data.
        data.insert(data.end(), image->bytes.begin() + at + 2,
                    image->bytes.begin() + at + size - 2);
    }
    EXPECT_EQ(data, firmware);
}

// These sizes also run the PackRecordsOf test defined below, as GoogleTest combines tests and
// values only at start-up. At 1 every firmware byte costs a five-byte record; at 1000 and 4096 the
// whole firmware fits one record.
INSTANTIATE_TEST_SUITE_P(DataSizes, PackRecordsOf,
                         ::testing::Values(1u, 58u, 60u, 61u, 62u, 200u, 1000u, 4096u));

}  // namespace

// The most firmware a record size lets into the image: exactly fits, one byte more does not.
TEST_P(PackRecordsOf, LargestFirmwareFillsTheImageAndNotOneByteMore) {
    const std::size_t dataSize = GetParam();
    const std::size_t largest = LargestFirmware(kUpdateImageCapacity, dataSize);
    // At most, not equal: one more firmware byte may need a new record and cost five bytes, so a
    // few bytes of the image can stay unused.
    EXPECT_LE(PackedSize(largest, dataSize), kUpdateImageCapacity);
    EXPECT_GT(PackedSize(largest + 1, dataSize), kUpdateImageCapacity);
}
