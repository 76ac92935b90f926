// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/AttemptId.h"

#include <cstdint>
#include <random>

#include "engine/Sha256.h"

// Draws four 32-bit words from std::random_device, splits each into four bytes, low byte first,
// and returns the 16 bytes as hexadecimal text.
std::string NewAttemptId() {
    std::random_device random;
    std::uint8_t bits[16];
    for (std::size_t i = 0; i < sizeof bits; i += 4) {
        const std::uint32_t word = random();
        for (std::size_t k = 0; k < 4; ++k)
            bits[i + k] = static_cast<std::uint8_t>(word >> (8 * k));
    }
    return HexDigits(bits);
}
