// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <array>
#include <cstdint>
#include <string>
#include <string_view>

// The byte image of an update file and the two operations that fill and check it.
//
// File text: hexadecimal byte values of one or two digits, read as repeated "%2X"
// conversions: white space before a number is skipped, a sign counts toward the two
// characters, and the first character that cannot start a number ends the reading quietly.
// Image: records of [length L, big-endian][L-2 data bytes][checksum C, little-endian], where
// the data bytes plus C sum to 0 modulo 65536. A UTF-8 byte-order mark at the very start, as
// editors on Windows write one, is skipped.

inline constexpr std::uint32_t kUpdateImageCapacity = 131072;

// Where and why the reading of the file's text ended.
struct ReadStop {
    bool atEnd = true;         // at the end of the text: every byte value was read
    std::uint64_t offset = 0;  // else: byte offset of the character that ended it,
    std::uint32_t line = 1;    // its line (from 1)
    std::uint32_t column = 1;  // and its byte in that line (from 1)
    unsigned char character = 0;
    bool digitsFollow = false;  // hexadecimal digits stand somewhere after it
};

struct UpdateImage {
    std::array<std::uint8_t, kUpdateImageCapacity> bytes{};
    std::uint32_t size = 0;
    ReadStop stop;
};

enum class LoadOutcome {
    Loaded,      // the image holds the file's bytes (possibly none)
    CannotOpen,  // missing, unreadable, or not a regular file
    WrongName,   // the file name does not begin with "UH1"
    TooLarge,    // more byte values than the image holds; the image is not to be used
};

// True when the first three characters of `fileName` are "UH1" in any letter case.
bool HasUpdateFileName(std::string_view fileName);

// Opens `path` first, then tests `fileName`; a missing file with a wrong name is CannotOpen.
LoadOutcome LoadUpdateImage(const std::string& path, std::string_view fileName, UpdateImage& image);

// Parses file text into `image` by the same rules as LoadUpdateImage. Returns false when the
// text holds more byte values than the image can take.
bool ParseUpdateText(std::string_view text, UpdateImage& image);

// L + 2 for the record at `offset`; the caller guarantees two bytes are there.
std::uint32_t RecordSizeAt(const UpdateImage& image, std::uint32_t offset);

struct VerifyResult {
    bool ok = true;
    std::uint32_t records = 0;    // records that passed before the walk stopped
    std::uint32_t badOffset = 0;  // offset of the first bad record when !ok
};

// Walks every record; a record shorter than its own length and checksum fields, or one that
// reaches past the end of the image, fails like a bad checksum without reading outside.
VerifyResult VerifyUpdateImageDetailed(const UpdateImage& image);
bool VerifyUpdateImage(const UpdateImage& image);

// Whether an image may go to the device: it holds at least one record, the reading did not
// stop early with byte values still to come, and every record verifies. Writing part of a
// file, or nothing, and calling it done would leave the device without the firmware it was
// meant to get.
enum class ImageVerdict {
    Good,
    Empty,         // no byte value at all
    StoppedEarly,  // the reading ended at a character that is no number, digits follow
    BadRecord,     // a record fails its checksum or does not fit
};
ImageVerdict JudgeUpdateImage(const UpdateImage& image);
