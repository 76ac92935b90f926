// SPDX-License-Identifier: GPL-3.0-or-later
// The yardstick a user would hold the tool against: the plainest program that can write an
// update file into the device with hidapi. One thread, no hot-plug, no log: write a block,
// block in the read for its answer, write the next. It sends the same reports as the tool
// (the version query, the update request, every record in blocks of 62 bytes) to a device
// that is already in its update mode, and gives up at the first refusal or silence.
//
//   tq_bench_stop_and_wait VID PID FILE      (IDs in hexadecimal; exit status 0: every record
//                                             acknowledged)

#include <hidapi/hidapi.h>

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string>

#include "engine/CommandReport.h"
#include "engine/UpdateImage.h"

namespace {

// Long enough for any answer of a working device: the tool's own window is about 3.9 s.
constexpr int kAnswerWaitMs = 4000;

struct Closer {
    void operator()(hid_device* d) const { hid_close(d); }
};
using Device = std::unique_ptr<hid_device, Closer>;

struct Library {
    Library() { hid_init(); }
    ~Library() { hid_exit(); }
};

// Writes one framed report and waits for its answer; the answer without a report ID (hidraw
// leaves it out for a device that does not number its reports).
bool Exchange(hid_device* device, const std::uint8_t* payload, std::size_t length, bool isData,
              std::uint8_t (&answer)[kReportSize - 1]) {
    Report report{};
    FrameReport(report, {payload, length}, isData);
    if (hid_write(device, report.data(), report.size()) < 0) return false;
    // Cleared as the tool clears its own, so that no byte of the last answer can pass for part
    // of this one. It also keeps the comparison even on the emulated kernel, which copies an
    // answer back into the reader's buffer only where the buffer holds other bytes: without it
    // the loop's reads, whose answers repeat, would skip that copy and the tool's would not.
    std::memset(answer, 0, sizeof answer);
    return hid_read_timeout(device, answer, sizeof answer, kAnswerWaitMs) > 0;
}

Device OpenFirst(std::uint16_t vendorId, std::uint16_t productId) {
    hid_device_info* list = hid_enumerate(vendorId, productId);
    Device device(list != nullptr ? hid_open_path(list->path) : nullptr);
    hid_free_enumeration(list);
    return device;
}

}  // namespace

int main(int argc, char** argv) {
    if (argc != 4) {
        std::fprintf(stderr, "usage: %s VID PID FILE\n", argv[0]);
        return 64;
    }
    const std::string file = argv[3];
    auto image = std::make_unique<UpdateImage>();
    const std::string name = file.substr(file.find_last_of('/') + 1);
    if (LoadUpdateImage(file, name, *image) != LoadOutcome::Loaded || !VerifyUpdateImage(*image)) {
        std::fprintf(stderr, "%s: not an update file\n", file.c_str());
        return 65;
    }
    const Library library;
    const Device device = OpenFirst(static_cast<std::uint16_t>(std::strtoul(argv[1], nullptr, 16)),
                                    static_cast<std::uint16_t>(std::strtoul(argv[2], nullptr, 16)));
    if (!device) {
        std::fprintf(stderr, "no device\n");
        return 69;
    }
    std::uint8_t answer[kReportSize - 1] = {};
    if (!Exchange(device.get(), g_GetVersionCommand, kCommandLength, false, answer) ||
        !Exchange(device.get(), g_UpdateCommand, kCommandLength, false, answer) ||
        std::memcmp(&answer[kReplyOffset - 1], g_UpdateReply, kUpdateReplyLength) != 0) {
        std::fprintf(stderr, "the device did not open its update mode\n");
        return 70;
    }
    for (std::uint32_t position = 0; position < image->size;) {
        const std::uint32_t recordSize = RecordSizeAt(*image, position);
        for (std::uint32_t sent = 0; sent < recordSize;) {
            const std::uint32_t block = std::min<std::uint32_t>(kMaxPayload, recordSize - sent);
            if (!Exchange(device.get(), &image->bytes[position + sent], block, true, answer)) {
                std::fprintf(stderr, "no answer at byte %u\n", position + sent);
                return 70;
            }
            sent += block;
        }
        if (answer[kStatusOffset - 1] != UPDATE_STATUS_RECORD_OK) {
            std::fprintf(stderr, "record at byte %u refused: status %u\n", position,
                         answer[kStatusOffset - 1]);
            return 71;
        }
        position += recordSize;
    }
    return 0;
}
