// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <vector>

// Turns raw firmware bytes into update-file records: each record holds up to `dataSize`
// bytes, preceded by its big-endian length and followed by its little-endian checksum.
inline constexpr std::size_t kMaxRecordData = 65533;  // the length field counts data + 2

// The records as bytes. `dataSize` must be 1..kMaxRecordData.
std::vector<std::uint8_t> PackRecords(std::span<const std::uint8_t> firmware, std::size_t dataSize);

// The records as update-file text: upper-case byte pairs, 16 a line.
std::string FormatUpdateText(std::span<const std::uint8_t> image);

// Bytes a pack of `firmwareSize` bytes takes in the image.
std::size_t PackedSize(std::size_t firmwareSize, std::size_t dataSize);

// The most firmware bytes whose records of `dataSize` take at most `imageSize` bytes.
std::size_t LargestFirmware(std::size_t imageSize, std::size_t dataSize);
