// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "engine/FirmwareInput.h"

// Pieces of firmware at addresses turned into one contiguous image, as the device stores it:
// from a base address, gaps filled. Whatever would silently make a wrong image is refused with
// the line or segment that caused it: data below the base, two pieces writing different bytes
// to one address, and an image larger than the update file holds (often a far block such as
// option bytes or a signature, which would otherwise become megabytes of fill).

struct AddressRange {
    std::uint64_t start = 0;
    std::uint64_t end = 0;  // past the last address
};

struct LayoutOptions {
    std::optional<std::uint64_t> base;  // none: the lowest address of the data kept
    std::uint8_t fill = 0xFF;
    std::optional<AddressRange> range;  // keep only the data inside it
    std::size_t capacity = 0;           // the largest image, in bytes
};

struct FirmwareLayout {
    std::string problem;    // empty: `image` holds the firmware
    bool tooLarge = false;  // the refusal is of the image's size
    std::uint64_t base = 0;
    std::vector<std::uint8_t> image;  // image[i] belongs at base + i
    std::uint64_t lowest = 0;         // the data's addresses, the end past the last
    std::uint64_t end = 0;
    std::size_t dataBytes = 0;  // bytes the input gave (each address once)
    std::size_t fillBytes = 0;  // the gaps between them
};

FirmwareLayout LayOutFirmware(const FirmwareInput& input, const LayoutOptions& options);

// "0x08000000".
std::string AddressText(std::uint64_t address);
