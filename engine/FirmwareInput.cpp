// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/FirmwareInput.h"

#include <algorithm>

#include "engine/HexText.h"

namespace {

// Tells firmware formats apart by content, translates between formats and their names, and passes
// the bytes to the matching reader. DetectFirmwareFormat looks only at the start of the input, so
// whether the rest is sound is for the reader to find. ReadFirmware takes the format as given and
// does not detect it. Readers report failure through the problem text of the returned
// FirmwareInput.
constexpr FirmwareFormat kFormats[] = {FirmwareFormat::IntelHex, FirmwareFormat::SRecord,
                                       FirmwareFormat::Elf, FirmwareFormat::Binary};

// Whether `line` is `prefix` characters of a record's start and then at least `digits`
// hexadecimal digits, nothing else.
bool RecordLike(std::string_view line, std::size_t prefix, std::size_t digits) {
    if (line.size() < prefix + digits) return false;
    for (char c : line.substr(prefix)) {
        if (hex_text::DigitValue(c) < 0) return false;
    }
    return true;
}

}  // namespace

// Switches, not a table of names: a table of pointers is writable data in a position-
// independent library, and the core libraries hold none.
std::string_view FirmwareFormatName(FirmwareFormat format) {
    // The raw binary case leaves the switch, so the return after it also covers a value that is
    // none of the enumerators.
    switch (format) {
        case FirmwareFormat::IntelHex:
            return "Intel HEX";
        case FirmwareFormat::SRecord:
            return "Motorola S-record";
        case FirmwareFormat::Elf:
            return "ELF";
        case FirmwareFormat::Binary:
            break;
    }
    return "raw binary";
}

std::string_view FirmwareFormatOption(FirmwareFormat format) {
    switch (format) {
        case FirmwareFormat::IntelHex:
            return "hex";
        case FirmwareFormat::SRecord:
            return "srec";
        case FirmwareFormat::Elf:
            return "elf";
        case FirmwareFormat::Binary:
            break;
    }
    return "bin";
}

std::optional<FirmwareFormat> FirmwareFormatFromOption(std::string_view option) {
    // Compares with the very texts FirmwareFormatOption gives, so the two directions cannot
    // disagree. The match is exact: "HEX" finds nothing.
    for (const FirmwareFormat format : kFormats) {
        if (FirmwareFormatOption(format) == option) return format;
    }
    return std::nullopt;
}

FirmwareFormat DetectFirmwareFormat(std::string_view bytes) {
    if (bytes.substr(0, 4) == "\x7F\x45LF") return FirmwareFormat::Elf;
    // The first line with more than blanks on it, as the readers skip the others.
    std::string_view line;
    // Each round takes the text up to the next CR or LF and strips blanks from its end; an empty
    // result moves on to the next line. CR LF yields an empty line between the two, which is
    // passed over likewise. Without a line end, min turns npos into the input's size and the loop
    // ends. Leading blanks stay, so an indented record is not recognized.
    for (std::size_t at = 0; at < bytes.size() && line.empty();) {
        const std::size_t end = std::min(bytes.find_first_of("\r\n", at), bytes.size());
        line = bytes.substr(at, end - at);
        while (!line.empty() && (line.back() == ' ' || line.back() == '\t')) line.remove_suffix(1);
        at = end + 1;
    }
    if (line.empty()) return FirmwareFormat::Binary;
    // The shortest records: ":00000001FF", and "S9030000FC".
    if (line[0] == ':' && RecordLike(line, 1, 10)) return FirmwareFormat::IntelHex;
    // The prefix is two characters, S and the type digit, and eight hexadecimal digits must
    // follow: "S9030000FC" just passes. The size test guards line[1].
    if (line[0] == 'S' && line.size() > 1 && line[1] >= '0' && line[1] <= '9' &&
        RecordLike(line, 2, 8)) {
        return FirmwareFormat::SRecord;
    }
    return FirmwareFormat::Binary;
}

std::string ChunkOrigin(const FirmwareInput& input, const FirmwareChunk& chunk) {
    switch (input.format) {
        case FirmwareFormat::IntelHex:
        case FirmwareFormat::SRecord:
            return "line " + std::to_string(chunk.origin);
        case FirmwareFormat::Elf:
            return "segment " + std::to_string(chunk.origin);
        case FirmwareFormat::Binary:
            break;
    }
    // A raw binary is a single chunk, so there is no line or segment to name.
    return "the input";
}

FirmwareInput ReadRawBinary(std::string_view bytes, std::uint64_t address) {
    FirmwareInput input;
    input.format = FirmwareFormat::Binary;
    input.data.assign(bytes.begin(), bytes.end());
    // Empty input gets no chunk but a problem, so a chunk made here has at least one byte.
    if (!bytes.empty()) input.chunks.push_back({address, 0, bytes.size(), 0});
    if (bytes.empty()) input.problem = "the file is empty";
    return input;
}

FirmwareInput ReadFirmware(std::string_view bytes, FirmwareFormat format,
                           std::uint64_t binaryAddress) {
    switch (format) {
        case FirmwareFormat::IntelHex:
            return ReadIntelHex(bytes);
        case FirmwareFormat::SRecord:
            return ReadSRecord(bytes);
        case FirmwareFormat::Elf:
            return ReadElf(bytes);
        case FirmwareFormat::Binary:
            break;
    }
    // Only this format carries no addresses of its own, so binaryAddress is ignored for the
    // others.
    return ReadRawBinary(bytes, binaryAddress);
}
