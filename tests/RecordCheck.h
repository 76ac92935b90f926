#pragma once

#include <cstdint>
#include <vector>

// Reading what a simulated device holds back as records, to hold it against the file.
namespace testing_support {

// The records of an image, each cut by its own length field (the last may be cut short).
inline std::vector<std::vector<std::uint8_t>> SplitRecords(const std::vector<std::uint8_t>& bytes) {
    std::vector<std::vector<std::uint8_t>> records;
    for (std::size_t at = 0; at + 2 <= bytes.size();) {
        const std::size_t size = ((bytes[at] << 8) | bytes[at + 1]) + 2u;
        const std::size_t end = std::min(at + size, bytes.size());
        records.emplace_back(bytes.begin() + static_cast<std::ptrdiff_t>(at),
                             bytes.begin() + static_cast<std::ptrdiff_t>(end));
        at += size;
    }
    return records;
}

// Whether each record the device holds is the file's next record, or the one before once
// more (a record sent again after its answer was lost); counts the repeats. -1: a record
// that is not the file's, or one too many.
inline int RepeatsOfFileRecords(const std::vector<std::uint8_t>& held,
                                const std::vector<std::uint8_t>& image) {
    const auto file = SplitRecords(image);
    std::size_t next = 0;
    int repeats = 0;
    for (const auto& record : SplitRecords(held)) {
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
