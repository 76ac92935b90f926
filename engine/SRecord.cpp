// SPDX-License-Identifier: GPL-3.0-or-later
// Motorola S-record: "S" type count address data checksum, where the count covers the address,
// the data and the checksum, and the checksum is the ones' complement of the low byte of the
// sum of count, address and data. S0 header, S1/S2/S3 data with 16/24/32-bit addresses, S5/S6
// the number of data records so far, S7/S8/S9 the start address that ends the file (or, where
// there is none, a count as the last record).
#include "engine/FirmwareInput.h"
#include "engine/HexText.h"

namespace {

using hex_text::Hex;
using hex_text::LinePrefix;

// Bytes of the address field per record type; 0 for S4, which no tool writes.
constexpr std::size_t kAddressBytes[10] = {2, 2, 3, 4, 0, 2, 3, 4, 3, 2};

std::string HeaderText(const std::uint8_t* bytes, std::size_t size) {
    std::string text;
    for (std::size_t i = 0; i < size; ++i) {
        const std::uint8_t c = bytes[i];
        if (c == 0 && i + 1 == size) break;  // a C string's end, as some tools write it
        text.push_back(c >= 0x20 && c < 0x7F ? static_cast<char>(c) : '?');
    }
    return text;
}

}  // namespace

FirmwareInput ReadSRecord(std::string_view text) {
    FirmwareInput input;
    input.format = FirmwareFormat::SRecord;
    bool ended = false;
    std::uint64_t lastLine = 0;
    std::uint64_t dataRecords = 0;
    // srec_cat writes no end record where it knows no start address, but closes with the
    // count: a file that ends on a count that matches is whole.
    bool endsOnCount = false;
    std::vector<std::uint8_t> bytes;
    hex_text::ForEachLine(text, [&](const hex_text::Line& line) {
        lastLine = line.number;
        if (line.text.empty()) return true;
        const std::string at = LinePrefix(line.number);
        endsOnCount = false;
        if (line.text.size() < 2 || line.text[0] != 'S' || line.text[1] < '0' ||
            line.text[1] > '9') {
            input.problem = at + "not an S-record: it does not begin with S0 to S9";
            return false;
        }
        const int type = line.text[1] - '0';
        if (type == 4) {
            input.problem = at + "S4 is no record type";
            return false;
        }
        std::size_t badColumn = 0;
        if (!hex_text::DecodePairs(line.text.substr(2), bytes, badColumn)) {
            input.problem =
                at + "column " + std::to_string(badColumn + 2) + " is not a hexadecimal digit";
            return false;
        }
        const std::size_t addressBytes = kAddressBytes[type];
        if (line.text.size() % 2 != 0 || bytes.size() < addressBytes + 2) {
            input.problem = at + "the record is cut short (" + std::to_string(line.text.size()) +
                            " characters)";
            return false;
        }
        const std::size_t count = bytes[0];
        if (bytes.size() != count + 1) {
            input.problem = at + "the record holds " + std::to_string(bytes.size() - 1) +
                            " bytes after its count, which says " + std::to_string(count);
            return false;
        }
        std::uint8_t sum = 0;
        for (std::size_t i = 0; i + 1 < bytes.size(); ++i) {
            sum = static_cast<std::uint8_t>(sum + bytes[i]);
        }
        const auto expected = static_cast<std::uint8_t>(~sum);
        if (bytes.back() != expected) {
            input.problem = at + "bad checksum: the record says " + Hex(bytes.back()) +
                            ", its bytes need " + Hex(expected);
            return false;
        }
        std::uint64_t address = 0;
        for (std::size_t i = 1; i <= addressBytes; ++i) address = address << 8 | bytes[i];
        const std::size_t dataAt = 1 + addressBytes;
        const std::size_t dataSize = bytes.size() - 1 - dataAt;
        switch (type) {
            case 0:
                input.header = HeaderText(bytes.data() + dataAt, dataSize);
                break;
            case 1:
            case 2:
            case 3:
                ++dataRecords;
                if (dataSize == 0) break;
                input.chunks.push_back({address, input.data.size(), dataSize, line.number});
                input.data.insert(input.data.end(), bytes.begin() + static_cast<long>(dataAt),
                                  bytes.end() - 1);
                break;
            case 5:
            case 6:
                if (dataSize != 0 || address != dataRecords) {
                    input.problem = at + "the file says " + std::to_string(address) +
                                    " data records, " + std::to_string(dataRecords) +
                                    " came before it: records are missing or doubled";
                    return false;
                }
                endsOnCount = true;
                break;
            default:
                ended = true;
                return false;
        }
        return true;
    });
    if (input.problem.empty() && !ended && !endsOnCount) {
        input.problem = lastLine == 0 ? "the file holds no record"
                                      : LinePrefix(lastLine) +
                                            "the file ends without its end record (S7, S8 or "
                                            "S9): cut short?";
    }
    return input;
}
