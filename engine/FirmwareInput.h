// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// Firmware as toolchains write it (Intel HEX, Motorola S-record, ELF, a raw binary), read into
// pieces of bytes at addresses. Each reader is small and portable, and keeps where every piece
// came from, so that a refusal later (an overlap, data below the base) names the line or the
// segment to look at.

enum class FirmwareFormat { IntelHex, SRecord, Elf, Binary };

// "Intel HEX", "Motorola S-record", "ELF", "raw binary".
std::string_view FirmwareFormatName(FirmwareFormat format);
// The value of pack's --format: "hex", "srec", "elf", "bin".
std::string_view FirmwareFormatOption(FirmwareFormat format);
std::optional<FirmwareFormat> FirmwareFormatFromOption(std::string_view option);

// By content, never by the name: an ELF by its magic number, a HEX or S-record file by a first
// line that reads as one of their records; anything else is a raw binary.
FirmwareFormat DetectFirmwareFormat(std::string_view bytes);

// `size` bytes from `offset` in FirmwareInput::data belong at `address`; `origin` is the line
// (text formats, from 1) or the program header (ELF, from 0) they came from.
struct FirmwareChunk {
    std::uint64_t address = 0;
    std::size_t offset = 0;
    std::size_t size = 0;
    std::uint64_t origin = 0;
};

struct FirmwareInput {
    FirmwareFormat format = FirmwareFormat::Binary;
    std::vector<std::uint8_t> data;
    std::vector<FirmwareChunk> chunks;  // in the order the input gives them
    std::string header;                 // an S-record file's S0 text; empty elsewhere
    std::string problem;                // empty: read whole; else why not, with the place
};

// "line 12" or "segment 2", as a refusal names a chunk's origin.
std::string ChunkOrigin(const FirmwareInput& input, const FirmwareChunk& chunk);

FirmwareInput ReadIntelHex(std::string_view text);
FirmwareInput ReadSRecord(std::string_view text);
FirmwareInput ReadElf(std::string_view bytes);
// The whole input, from `address` on.
FirmwareInput ReadRawBinary(std::string_view bytes, std::uint64_t address);

// The reader of `format`; a raw binary is placed at `binaryAddress`.
FirmwareInput ReadFirmware(std::string_view bytes, FirmwareFormat format,
                           std::uint64_t binaryAddress);
