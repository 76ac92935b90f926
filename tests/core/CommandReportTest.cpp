// SPDX-License-Identifier: GPL-3.0-or-later
#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <optional>
#include <string>
#include <vector>

#include "dialog/LogTexts.h"
#include "engine/CommandReport.h"

namespace {

// Checks how a payload is laid out in an outgoing report, how the reply to an update is told
// apart, and which status bytes have an error message. The framing tests go through one helper
// that first fills the report with 0xCC, so a byte the framing fails to write shows up where the
// tests expect zeros. The reply tests build an input report by hand and need no device.
Report Framed(const std::vector<std::uint8_t>& payload, bool isData) {
    Report r;
    r.fill(0xCC);  // whatever an earlier report left behind
    FrameReport(r, payload, isData);
    return r;
}

TEST(FrameReport, VersionQuery) {
    const Report r = Framed({g_GetVersionCommand, g_GetVersionCommand + kCommandLength}, false);
    std::vector<std::uint8_t> expected = {0x00, 0xF0, 0x5A, 0xA5};
    for (char c : std::string("TRAVENQUORIDEX GETVER"))
        expected.push_back(static_cast<std::uint8_t>(c));
    expected.push_back(0xF7);
    expected.resize(kReportSize, 0x00);  // bytes 26 to 64
    EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.end()), expected);
}

TEST(FrameReport, DataBlocksOfEachShape) {
    // The sizes reach both ends: 0 puts the end mark right behind the start mark, and 62 puts it
    // in byte 64, the report's last, so the padding loop below has nothing to check.
    for (std::size_t n : {0u, 1u, 6u, 7u, 61u, 62u}) {
        std::vector<std::uint8_t> payload(n);
        // Frame bytes inside the payload are copied as they are, never escaped.
        for (std::size_t i = 0; i < n; ++i) payload[i] = static_cast<std::uint8_t>(0xF0 + i % 8);
        const Report r = Framed(payload, true);
        EXPECT_EQ(r[0], 0x00);
        EXPECT_EQ(r[1], FRAME_DATA);
        EXPECT_TRUE(std::equal(payload.begin(), payload.end(), r.begin() + 2)) << n;
        EXPECT_EQ(r[2 + n], FRAME_END) << n;
        for (std::size_t i = 3 + n; i < kReportSize; ++i) EXPECT_EQ(r[i], 0x00) << n << " at " << i;
    }
}

TEST(FrameReport, SevenByteRecordOfTheWorkedExample) {
    const Report r = Framed({0x00, 0x05, 0x01, 0x02, 0x03, 0xFA, 0xFF}, true);
    const std::vector<std::uint8_t> head = {0x00, 0xF1, 0x00, 0x05, 0x01,
                                            0x02, 0x03, 0xFA, 0xFF, 0xF7};
    EXPECT_EQ(std::vector<std::uint8_t>(r.begin(), r.begin() + 10), head);
    EXPECT_EQ(r[10], 0x00);
}

TEST(Replies, ResetAndUpdateRepliesAreTellApart) {
    Report in{};
    std::memcpy(&in[kReplyOffset], g_ResetReply, kResetReplyLength);
    in[24] = 0x55;  // whatever follows the reset reply does not matter
    EXPECT_EQ(ClassifyUpdateReply(in), ReplyKind::Reset);
    // Overwrites the reset reply at the same offset, including byte 24, which lies past the reset
    // reply but is the last byte of this one.
    std::memcpy(&in[kReplyOffset], g_UpdateReply, kUpdateReplyLength);
    EXPECT_EQ(ClassifyUpdateReply(in), ReplyKind::Update);
    in[24] ^= 0xFF;  // the update reply's last byte counts
    EXPECT_EQ(ClassifyUpdateReply(in), ReplyKind::Other);
    // The update reply starts with the update command's own bytes, so comparing that many bytes
    // cannot tell the reply from the command.
    EXPECT_EQ(0, std::memcmp(g_UpdateCommand, g_UpdateReply, kCommandLength));
}

TEST(Replies, StatusMessages) {
    struct Case {
        std::uint8_t status;
        const char* message;
    };
    // A null message marks a status that must yield no line. 35 is such a gap between 34 and 36,
    // so a plain range check would not do.
    for (const Case& c : {Case{32, "Error: The CRC of the download file is error!"},
                          Case{33, "Error: The download file has been damaged!"},
                          Case{34, "Error: The download file has been damaged!"},
                          Case{36, "Error: The download file verifies error!"},
                          Case{37, "Error: The device erases error!"}, Case{35, nullptr},
                          Case{26, nullptr}, Case{119, nullptr}, Case{0, nullptr}}) {
        const std::optional<LogLine> got = StatusLine(c.status);
        if (c.message == nullptr) {
            EXPECT_FALSE(got.has_value()) << int(c.status);
        } else {
            ASSERT_TRUE(got.has_value()) << int(c.status);
            EXPECT_STREQ(TextOf(*got), c.message);
        }
    }
}

}  // namespace
