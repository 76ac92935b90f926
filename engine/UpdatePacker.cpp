// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/UpdatePacker.h"

#include <algorithm>

// Cuts firmware into checksummed records and prints bytes as hexadecimal text. The two size
// functions do the arithmetic for the packing loop, in which each record adds four bytes of length
// and checksum. Every function that takes dataSize needs it above zero, since it is a divisor or
// the loop's step.
std::size_t PackedSize(std::size_t firmwareSize, std::size_t dataSize) {
    const std::size_t records = (firmwareSize + dataSize - 1) / dataSize;
    return firmwareSize + records * 4;
}

// The inverse of PackedSize: 312 bytes at dataSize 128 hold two whole records of 132, and the
// remaining 48 carry 44 more, giving 300. A rest of four or less has no room for data.
std::size_t LargestFirmware(std::size_t imageSize, std::size_t dataSize) {
    const std::size_t whole = imageSize / (dataSize + 4);
    const std::size_t rest = imageSize % (dataSize + 4);
    return whole * dataSize + (rest > 4 ? rest - 4 : 0);
}

std::vector<std::uint8_t> PackRecords(std::span<const std::uint8_t> firmware,
                                      std::size_t dataSize) {
    std::vector<std::uint8_t> out;
    out.reserve(PackedSize(firmware.size(), dataSize));
    for (std::size_t at = 0; at < firmware.size(); at += dataSize) {
        const std::size_t n = std::min(dataSize, firmware.size() - at);
        const std::size_t length = n + 2;
        out.push_back(static_cast<std::uint8_t>(length >> 8));
        out.push_back(static_cast<std::uint8_t>(length));
        std::uint16_t sum = 0;
        for (std::size_t i = 0; i < n; ++i) {
            out.push_back(firmware[at + i]);
            sum = static_cast<std::uint16_t>(sum + firmware[at + i]);
        }
        // Negation modulo 65536 makes data plus checksum zero: data 01 02 sums to 3, so FFFD is
        // stored as FD FF.
        const auto checksum = static_cast<std::uint16_t>(0u - sum);
        out.push_back(static_cast<std::uint8_t>(checksum));
        out.push_back(static_cast<std::uint8_t>(checksum >> 8));
    }
    return out;
}

std::string FormatUpdateText(std::span<const std::uint8_t> image) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    std::string text;
    text.reserve(image.size() * 3 + 1);
    for (std::size_t i = 0; i < image.size(); ++i) {
        text.push_back(kDigits[image[i] >> 4]);
        text.push_back(kDigits[image[i] & 0x0F]);
        text.push_back((i % 16 == 15 || i + 1 == image.size()) ? '\n' : ' ');
    }
    return text;
}
