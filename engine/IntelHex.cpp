// SPDX-License-Identifier: GPL-3.0-or-later
// Intel HEX: ":" count(1) offset(2) type(1) data(count) checksum(1), the bytes summing to 0.
// Types 00 data, 01 end of file, 02 extended segment address (paragraph << 4), 03 start
// segment address, 04 extended linear address (upper 16 bits), 05 start linear address.
#include "engine/FirmwareInput.h"
#include "engine/HexText.h"

namespace {

using hex_text::Hex;
using hex_text::LinePrefix;

// The data length each address or start record must have; -1: any.
int FixedLength(std::uint8_t type) {
    // -1 leaves the length open, while -2 marks a type outside 00 to 05; the caller must test for
    // -2 first, because its length comparison skips negative values.
    switch (type) {
        case 0x00:
            return -1;
        case 0x01:
            return 0;
        case 0x02:
        case 0x04:
            return 2;
        case 0x03:
        case 0x05:
            return 4;
        default:
            return -2;
    }
}

}  // namespace

// Reads line by line until the callback returns false, which happens both on a refusal and at the
// end record; only `problem` tells them apart. Chunks gathered before a refusal stay in the
// result, so check `problem` before using them.
FirmwareInput ReadIntelHex(std::string_view text) {
    FirmwareInput input;
    input.format = FirmwareFormat::IntelHex;
    std::uint64_t upper = 0;  // from the last type 02 or 04 record
    bool ended = false;
    std::uint64_t lastLine = 0;
    std::vector<std::uint8_t> bytes;
    hex_text::ForEachLine(text, [&](const hex_text::Line& line) {
        lastLine = line.number;
        // A blank line is skipped but still counts in `lastLine`, so a file of blank lines is
        // reported as ending early, not as holding no record.
        if (line.text.empty()) return true;
        const std::string at = LinePrefix(line.number);
        if (line.text.front() != ':') {
            input.problem = at + "not an Intel HEX record: it does not begin with ':'";
            return false;
        }
        std::size_t badColumn = 0;
        if (!hex_text::DecodePairs(line.text.substr(1), bytes, badColumn)) {
            // DecodePairs counts from after the colon: a bad character right behind it is 1 there
            // and column 2 of the line.
            input.problem =
                at + "column " + std::to_string(badColumn + 1) + " is not a hexadecimal digit";
            return false;
        }
        // A colon plus whole pairs has an odd length; DecodePairs ignores a lone last digit, so it
        // is caught here. Five bytes are the least a record needs, which keeps the fixed indexes
        // and `size() - 5` below in range.
        if (line.text.size() % 2 == 0 || bytes.size() < 5) {
            input.problem = at + "the record is cut short (" + std::to_string(line.text.size()) +
                            " characters)";
            return false;
        }
        const std::size_t count = bytes[0];
        if (bytes.size() != count + 5) {
            input.problem = at + "the record holds " + std::to_string(bytes.size() - 5) +
                            " data bytes, its count says " + std::to_string(count);
            return false;
        }
        std::uint8_t sum = 0;
        for (std::uint8_t b : bytes) sum = static_cast<std::uint8_t>(sum + b);
        if (sum != 0) {
            // Takes the excess off the stored checksum: with a sum of 0x03 and a stored 0x10, the
            // record needs 0x0D.
            const auto expected = static_cast<std::uint8_t>(bytes.back() - sum);
            input.problem = at + "bad checksum: the record says " + Hex(bytes.back()) +
                            ", its bytes need " + Hex(expected);
            return false;
        }
        const std::uint8_t type = bytes[3];
        const int length = FixedLength(type);
        if (length == -2) {
            input.problem = at + "unknown record type " + Hex(type);
            return false;
        }
        if (length >= 0 && static_cast<std::size_t>(length) != count) {
            input.problem = at + "a type " + Hex(type) + " record holds " + std::to_string(length) +
                            " data bytes, not " + std::to_string(count);
            return false;
        }
        switch (type) {
            case 0x00: {
                const std::uint64_t offset = static_cast<std::uint64_t>(bytes[1]) << 8 | bytes[2];
                if (count == 0) break;
                // The chunk notes where its bytes will start in `data`, so it must be pushed
                // before the insert. With `upper` 0x08000000 and offset 0x0100 its address is
                // 0x08000100.
                input.chunks.push_back({upper + offset, input.data.size(), count, line.number});
                input.data.insert(input.data.end(), bytes.begin() + 4, bytes.end() - 1);
                break;
            }
            case 0x01:
                ended = true;
                // Stops without a problem, so lines after the end record are never looked at.
                return false;
            case 0x02:
                // Replaces the whole of `upper`, as type 04 does: 0x1000 here gives 0x10000, there
                // 0x10000000.
                upper = (static_cast<std::uint64_t>(bytes[4]) << 8 | bytes[5]) << 4;
                break;
            case 0x04:
                upper = (static_cast<std::uint64_t>(bytes[4]) << 8 | bytes[5]) << 16;
                break;
            default:
                break;  // a start address says where to run, not what to store
        }
        return true;
    });
    if (input.problem.empty() && !ended) {
        input.problem =
            lastLine == 0
                ? "the file holds no record"
                : LinePrefix(lastLine) +
                      "the file ends without its end-of-file record (type 01): cut short?";
    }
    return input;
}
