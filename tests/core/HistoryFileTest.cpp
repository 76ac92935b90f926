// SPDX-License-Identifier: GPL-3.0-or-later
// The history file as programs share it: lines appended whole by several processes at once, a
// line torn by a writer that died, lines of other programs; and the fingerprints the records
// carry, from the platform's SHA-256.

#include <gtest/gtest.h>

#include <filesystem>
#include <map>
#include <memory>
#include <string>
#include <vector>

#include "engine/Sha256.h"
#include "engine/UpdateFingerprint.h"
#include "engine/UpdateImage.h"
#include "history/HistoryFile.h"
#include "history/HistoryRecord.h"
#include "tests/support/Files.h"
#include "tests/support/Program.h"

#ifdef _WIN32
#include <windows.h>
#endif

namespace {

using testing_support::TempDir;

HistoryRecord Record(const std::string& id, const std::string& start = "2026-12-17T08:00:00.000Z") {
    HistoryRecord r;
    r.id = id;
    r.start = start;
    r.tool = "travenquoridex-cli 9.9.9";
    r.file = "UH1_a.led";
    return r;
}

HistoryRecord Ended(HistoryRecord r, const std::string& outcome, int exit) {
    r.end = "2026-12-17T08:00:07.500Z";
    r.outcome = outcome;
    r.exit = exit;
    return r;
}

std::string Line(const HistoryRecord& r) {
    return HistoryRecordLine(r) + "\n";
}

struct ParseCase {
    const char* name;
    std::string text;
    std::vector<std::string> ids;       // the records, in the order their attempts started
    std::vector<std::string> outcomes;  // each one's outcome; "" for none
    std::vector<std::string> warnings;  // each warning starts with one of these
};

void PrintTo(const ParseCase& c, std::ostream* os) {
    *os << c.name;
}

class HistoryParse : public ::testing::TestWithParam<ParseCase> {};

TEST_P(HistoryParse, LaterLineWinsAndBadLinesAreSkippedWithAWarning) {
    const ParseCase& c = GetParam();
    const HistoryContents contents = ParseHistory(c.text);
    std::vector<std::string> ids;
    std::vector<std::string> outcomes;
    for (const HistoryRecord& r : contents.records) {
        ids.push_back(r.id);
        outcomes.push_back(r.outcome.value_or(""));
    }
    EXPECT_EQ(ids, c.ids);
    EXPECT_EQ(outcomes, c.outcomes);
    ASSERT_EQ(contents.warnings.size(), c.warnings.size())
        << testing::PrintToString(contents.warnings);
    for (std::size_t i = 0; i < c.warnings.size(); ++i)
        EXPECT_EQ(contents.warnings[i].rfind(c.warnings[i], 0), 0u) << contents.warnings[i];
}

INSTANTIATE_TEST_SUITE_P(
    Files, HistoryParse,
    ::testing::Values(
        ParseCase{"StartThenEnd",
                  Line(Record("a")) + Line(Ended(Record("a"), "succeeded", 0)),
                  {"a"},
                  {"succeeded"},
                  {}},
        // Two attempts overlap (two programs): each keeps its place by its start line.
        ParseCase{"InterleavedAttempts",
                  Line(Record("a")) + Line(Record("b")) +
                      Line(Ended(Record("b"), "device-gone", 66)) +
                      Line(Ended(Record("a"), "succeeded", 0)),
                  {"a", "b"},
                  {"succeeded", "device-gone"},
                  {}},
        // A crash after the start line: the attempt is there, without an end.
        ParseCase{"StartedNeverEnded", Line(Record("a")), {"a"}, {""}, {}},
        ParseCase{"TornLastLine",
                  Line(Ended(Record("a"), "succeeded", 0)) + Line(Record("b")).substr(0, 40),
                  {"a"},
                  {"succeeded"},
                  {"line 2: not JSON"}},
        ParseCase{"ForeignLines",
                  "# written by hand\n" + Line(Record("a")) + "[1,2,3]\n{\"id\":7}\n" +
                      "{\"start\":\"2026-12-17T08:00:00.000Z\"}\n\r\n" +
                      Line(Ended(Record("a"), "succeeded", 0)),
                  {"a"},
                  {"succeeded"},
                  {"line 1: not JSON", "line 3: not a JSON object", "line 4: ", "line 5: "}},
        ParseCase{"WindowsLineEnds",
                  HistoryRecordLine(Record("a")) + "\r\n" +
                      HistoryRecordLine(Ended(Record("a"), "bad-file", 65)) + "\r\n",
                  {"a"},
                  {"bad-file"},
                  {}},
        ParseCase{"Empty", "", {}, {}, {}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(HistoryRecordLine, EveryFieldComesBackAsItWasWritten) {
    HistoryRecord r = Ended(Record("0123456789abcdef0123456789abcdef"), "succeeded", 0);
    r.host = "bench-3";
    r.user = "operator";
    r.device = "usb-1-1.4:1.0";
    r.vid = 0x0483;
    r.pid = 0xA0F1;
    r.release = 0x0102;
    r.serial = "SN\xC3\xA9-17";  // UTF-8 as the device gave it
    r.fileSha256 = std::string(64, 'a');
    r.imageSha256 = std::string(64, 'b');
    r.bytes = 131072;
    r.records = 2115;
    r.resent = 3;
    r.restarts = 1;
    r.lastLine = "The Target updates successfully!";
    const std::string line = HistoryRecordLine(r);
    EXPECT_EQ(line.find('\n'), std::string::npos);
    const HistoryContents back = ParseHistory(line);
    ASSERT_EQ(back.records.size(), 1u) << testing::PrintToString(back.warnings);
    EXPECT_EQ(back.records[0], r);
    // The identities are four hexadecimal digits, as the device list shows them.
    EXPECT_NE(line.find("\"vid\":\"0483\",\"pid\":\"A0F1\",\"release\":\"0102\""),
              std::string::npos)
        << line;
}

TEST(HistoryAppend, ALineTornByADeadWriterDoesNotSwallowTheNext) {
    TempDir dir;
    const std::string path = dir.File("history.jsonl");
    testing_support::WriteFile(path, Line(Record("a")) + Line(Record("b")).substr(0, 30));
    std::string error;
    ASSERT_TRUE(
        AppendHistoryLine(path, HistoryRecordLine(Ended(Record("a"), "succeeded", 0)), error))
        << error;
    const HistoryContents contents = ReadHistory(path);
    ASSERT_TRUE(contents.opened) << contents.error;
    ASSERT_EQ(contents.records.size(), 1u);
    EXPECT_EQ(contents.records[0].outcome, "succeeded");
    EXPECT_EQ(contents.warnings.size(), 1u);
}

TEST(HistoryAppend, MakesTheFileAndItsFolders) {
    TempDir dir;
    const std::string path = dir.File("state/travenquoridex/history.jsonl");
    std::string error;
    ASSERT_TRUE(AppendHistoryLine(path, HistoryRecordLine(Record("a")), error)) << error;
    EXPECT_EQ(ReadHistory(path).records.size(), 1u);
    // A folder where the file should be: refused with a reason, nothing thrown.
    const std::string folder = dir.File("folder.jsonl");
    std::filesystem::create_directory(folder);
    EXPECT_FALSE(AppendHistoryLine(folder, HistoryRecordLine(Record("b")), error));
    EXPECT_FALSE(error.empty());
}

// Where the build put the writer: beside this program.
std::string WriterPath() {
#ifdef _WIN32
    wchar_t self[MAX_PATH] = {};
    GetModuleFileNameW(nullptr, self, MAX_PATH);
    const auto path = std::filesystem::path(self).parent_path() / L"tq_history_writer.exe";
    const auto utf8 = path.u8string();
    return std::string(utf8.begin(), utf8.end());
#else
    return (std::filesystem::read_symlink("/proc/self/exe").parent_path() / "tq_history_writer")
        .string();
#endif
}

// Writers at once, each line longer than what a pipe or an append writes in one piece without
// a lock: every line arrives whole, none lost.
TEST(HistoryAppend, SeveralProcessesAtOnceEachLineWhole) {
    TempDir dir;
    const std::string path = dir.File("shared.jsonl");
    constexpr int kWriters = 6;
    constexpr int kLines = 40;
    constexpr int kSize = 20000;
    std::vector<std::unique_ptr<testing_support::StartedProgram>> writers;
    for (int w = 0; w < kWriters; ++w) {
        const std::string tag(1, static_cast<char>('A' + w));
        writers.push_back(std::make_unique<testing_support::StartedProgram>(
            std::vector<std::string>{WriterPath(), path, tag, std::to_string(kLines),
                                     std::to_string(kSize)},
            testing_support::ProgramOptions{.timeout = std::chrono::seconds(90)}));
    }
    for (auto& writer : writers) {
        const testing_support::ProgramRun run = writer->Wait();
        ASSERT_TRUE(run.finished && run.exitCode == 0) << testing_support::Describe(run);
    }
    const HistoryContents contents = ReadHistory(path);
    EXPECT_EQ(contents.warnings, std::vector<std::string>{});
    ASSERT_EQ(contents.records.size(), static_cast<std::size_t>(kWriters * kLines));
    std::map<char, int> perWriter;
    for (const HistoryRecord& r : contents.records) {
        const char tag = r.id.at(0);
        ++perWriter[tag];
        EXPECT_EQ(r.lastLine, std::string(kSize, tag)) << r.id;
    }
    for (int w = 0; w < kWriters; ++w) EXPECT_EQ(perWriter[static_cast<char>('A' + w)], kLines);
}

// The published test vectors of SHA-256, through a file as `check` reads one, and through the
// hash fed in pieces of awkward sizes.
struct DigestCase {
    const char* name;
    std::string bytes;
    const char* digest;
};

void PrintTo(const DigestCase& c, std::ostream* os) {
    *os << c.name;
}

class Fingerprint : public ::testing::TestWithParam<DigestCase> {};

TEST_P(Fingerprint, KnownDigestWholeAndInPieces) {
    const DigestCase& c = GetParam();
    TempDir dir;
    EXPECT_EQ(FileSha256(dir.Write("UH1_vector.led", c.bytes)), c.digest);
    for (const std::size_t piece :
         {std::size_t{1}, std::size_t{63}, std::size_t{64}, std::size_t{65}, std::size_t{65536}}) {
        Sha256 hash;
        for (std::size_t at = 0; at < c.bytes.size(); at += piece) {
            const std::size_t n = std::min(piece, c.bytes.size() - at);
            hash.Update({reinterpret_cast<const std::uint8_t*>(c.bytes.data()) + at, n});
        }
        EXPECT_EQ(hash.FinishHex(), c.digest) << "pieces of " << piece;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Vectors, Fingerprint,
    ::testing::Values(
        DigestCase{"Empty", "", "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"},
        DigestCase{"Abc", "abc",
                   "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad"},
        DigestCase{"TwoBlocks", "abcdbcdecdefdefgefghfghighijhijkijkljklmklmnlmnomnopnopq",
                   "248d6a61d20638b8e5c026930c3e6039a33ce45964ff2167f6ecedd419db06c1"},
        DigestCase{"MillionA", std::string(1000000, 'a'),
                   "cdc76e5c9914fb9281a1c7e284d73e67f1809a48a497200e046d39ccc7112cd0"}),
    [](const auto& info) { return std::string(info.param.name); });

// The image's fingerprint is that of the bytes the file's text decodes to, up to the image's
// size: files written differently share it, and the rest of the image's buffer is no part of
// it.
struct ImageDigestCase {
    const char* name;
    std::string text;
    const char* digest;
};

void PrintTo(const ImageDigestCase& c, std::ostream* os) {
    *os << c.name;
}

class ImageFingerprint : public ::testing::TestWithParam<ImageDigestCase> {};

TEST_P(ImageFingerprint, DigestOfTheDecodedBytes) {
    const ImageDigestCase& c = GetParam();
    TempDir dir;
    const std::string path = dir.Write("UH1_image.led", c.text);
    const auto image = std::make_unique<UpdateImage>();
    ASSERT_EQ(LoadUpdateImage(path, "UH1_image.led", *image), LoadOutcome::Loaded);
    EXPECT_EQ(ImageSha256(*image), c.digest);
    // The file's own fingerprint is that of its stored bytes, not of the image.
    EXPECT_EQ(FileSha256(path),
              Sha256Hex({reinterpret_cast<const std::uint8_t*>(c.text.data()), c.text.size()}));
}

constexpr const char* kAbcDigest =
    "ba7816bf8f01cfea414140de5dae2223b00361a396177a9cb410ff61f20015ad";

INSTANTIATE_TEST_SUITE_P(
    Texts, ImageFingerprint,
    ::testing::Values(
        // "abc" is 61 62 63.
        ImageDigestCase{"Abc", "61 62 63\n", kAbcDigest},
        ImageDigestCase{"AbcRunTogether", "616263", kAbcDigest},
        ImageDigestCase{"AbcWithByteOrderMarkAndCrLf",
                        "\xEF\xBB\xBF"
                        "61 62 63\r\n",
                        kAbcDigest},
        ImageDigestCase{"AbcThenAComma", "61 62 63,64", kAbcDigest},
        ImageDigestCase{"NoBytes", "",
                        "e3b0c44298fc1c149afbf4c8996fb92427ae41e4649b934ca495991b7852b855"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(Fingerprint, AFileThatCannotBeReadHasNone) {
    TempDir dir;
    EXPECT_EQ(FileSha256(dir.File("UH1_missing.led")), "");
    EXPECT_EQ(FileSha256(dir.Path().string()), "");
}

}  // namespace
