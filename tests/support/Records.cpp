// SPDX-License-Identifier: GPL-3.0-or-later
#include "tests/support/Records.h"

#include <algorithm>

#include "engine/UpdatePacker.h"
#include "tests/support/Files.h"

namespace testing_support {

// Makes update images and checks what a device holds against them, record by record. Both sides of
// the check go through SplitRecords, which cuts at the length each record begins with.
std::vector<std::uint8_t> ThreeRecordImage(std::size_t firstRecordData) {
    std::vector<std::uint8_t> image;
    for (std::size_t data : {firstRecordData, std::size_t{120}, std::size_t{126}}) {
        const auto record = PackRecords(Firmware(data, static_cast<std::uint32_t>(data)), data);
        image.insert(image.end(), record.begin(), record.end());
    }
    return image;
}

std::vector<std::vector<std::uint8_t>> SplitRecords(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t at = 0; at + 2 <= bytes.size();) {
        // Two length bytes, high one first, not counting themselves: 0x00 0x3E gives 62 + 2 = 64.
        const std::size_t size = ((bytes[at] << 8) | bytes[at + 1]) + 2u;
        // A length reaching past the end is cut to what is there, and the step by the full size
        // then ends the loop.
        const std::size_t end = std::min(at + size, bytes.size());
        records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at += size;
    }
    return records;
}

int RepeatsOfFileRecords(const std::vector<std::uint8_t>& held,
                         const std::vector<std::uint8_t>& image) {
    const auto file = SplitRecords(image);
    std::size_t next = 0;
    int repeats = 0;
    for (const auto& record : SplitRecords(held)) {
        // `next` is the file record expected, so next - 1 is the last one matched: held A A B
        // against A B gives 1.
        if (next > 0 && record == file[next - 1]) {
            ++repeats;
            continue;
        }
        if (next >= file.size() || record != file[next]) return -1;
        ++next;
    }
    return repeats;
}

}  // namespace testing_support
