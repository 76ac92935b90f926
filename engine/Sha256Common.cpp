// SPDX-License-Identifier: GPL-3.0-or-later
#include "engine/Sha256.h"

// An empty result means that hashing failed; empty input still gives a full digest.
std::string Sha256Hex(std::span<const std::uint8_t> bytes) {
    Sha256 hash;
    hash.Update(bytes);
    return hash.FinishHex();
}

std::string HexDigits(std::span<const std::uint8_t> bytes) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(bytes.size() * 2);
    for (const std::uint8_t b : bytes) {
        // High half first, so 0x0A becomes "0a".
        text += kDigits[b >> 4];
        text += kDigits[b & 0x0F];
    }
    return text;
}
