// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/PackCommand.h"

#include <cstdio>
#include <filesystem>
#include <nlohmann/json.hpp>
#include <optional>
#include <system_error>

#include "cli/UpdateFile.h"
#include "cli/WholeFile.h"
#include "engine/FirmwareInput.h"
#include "engine/FirmwareLayout.h"
#include "engine/UpdateImage.h"
#include "engine/UpdateOutcome.h"
#include "engine/UpdatePacker.h"

namespace {

// Turns a firmware file into an update file: the options are checked, the input is read and laid
// out as one image, and that is packed into records, written, read back and reported. The stages
// hand on their failures as a text that is empty on success, and RunPackCommand stops at the first
// one that is not, so a later stage can rely on the earlier ones. Wrong options end with
// kExitUsage, later failures with kExitBadFile. Writing comes after every check of the input, so a
// refused input leaves OUTPUT as it was.
std::filesystem::path Utf8Path(const std::string& path) {
    // A path made from a u8string is read as UTF-8 on every system; from a plain string, Windows
    // would use its code page.
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

// Hexadecimal, "0x" optional, at most `digits` digits.
std::optional<std::uint64_t> HexNumber(std::string text, std::size_t digits) {
    // The prefix goes before the digits are counted, so "0xFF" fits a limit of two. A bare "0x" is
    // too short to be stripped and fails at its 'x'.
    if (text.size() > 2 && text[0] == '0' && (text[1] == 'x' || text[1] == 'X')) text.erase(0, 2);
    // Callers pass at most 16 digits, which just fill the 64 bits, so the shift below drops
    // nothing.
    if (text.empty() || text.size() > digits) return std::nullopt;
    std::uint64_t value = 0;
    for (char c : text) {
        const int d = c >= '0' && c <= '9'   ? c - '0'
                      : c >= 'a' && c <= 'f' ? c - 'a' + 10
                      : c >= 'A' && c <= 'F' ? c - 'A' + 10
                                             : -1;
        if (d < 0) return std::nullopt;
        // "1F" goes from 0 to 1, then to 1 * 16 + 15 = 31.
        value = value << 4 | static_cast<std::uint64_t>(d);
    }
    return value;
}

// What pack's own options say, or the first that is wrong.
struct PackSettings {
    // Unset when --format is not given; the format is then detected from the content.
    std::optional<FirmwareFormat> format;
    LayoutOptions layout;
    std::string wrong;  // "--base: …"
};

PackSettings ReadSettings(const CliOptions& o) {
    PackSettings s;
    if (!o.format.empty()) {
        s.format = FirmwareFormatFromOption(o.format);
        if (!s.format) s.wrong = "--format: " + o.format + " is none of hex, srec, elf, bin";
    }
    if (!o.base.empty()) {
        s.layout.base = HexNumber(o.base, 16);
        if (!s.layout.base) s.wrong = "--base: " + o.base + " is no hexadecimal address";
    }
    if (!o.fill.empty()) {
        const std::optional<std::uint64_t> fill = HexNumber(o.fill, 2);
        if (!fill) s.wrong = "--fill: " + o.fill + " is no hexadecimal byte (00 to FF)";
        // The fallback only keeps the conversion defined after a bad value: `wrong` is set by
        // then, and the caller stops before using the fill.
        s.layout.fill = static_cast<std::uint8_t>(fill.value_or(0xFF));
    }
    if (!o.range.empty()) {
        const std::size_t dash = o.range.find('-');
        const auto start = HexNumber(o.range.substr(0, dash), 16);
        const auto end =
            dash == std::string::npos ? std::nullopt : HexNumber(o.range.substr(dash + 1), 16);
        // Without a dash, `start` is read from the whole text and `end` stays unset, so "1000" is
        // refused. So is "1000-1000", as END must be above START. A second dash lands in END and
        // fails there as a digit.
        if (!start || !end || *end <= *start) {
            s.wrong = "--range: " + o.range +
                      " is not START-END, two hexadecimal addresses with END above START";
        } else {
            s.layout.range = AddressRange{*start, *end};
        }
    }
    // The limit on firmware depends on the record size, so it is worked out here rather than being
    // a constant.
    s.layout.capacity =
        LargestFirmware(kUpdateImageCapacity, static_cast<std::size_t>(o.recordSize));
    return s;
}

// Writes the update file under a name of its own beside OUTPUT, checks it as `check` would,
// and only then puts it in OUTPUT's place, so that OUTPUT is never left half written, and a
// file that would not verify never replaces it.
UpdateFileExamination WriteChecked(const std::string& output, const std::string& text,
                                   const std::vector<std::uint8_t>& records, std::string& why) {
    // In the same folder, so the rename stays within one file system. The suffix leaves the start
    // of the name, "UH1", as it was.
    const std::string partial = output + ".partial";
    UpdateFileExamination written;
    std::error_code error;
    if (!WriteWhole(partial, text.data(), text.size())) {
        why = "cannot write " + output + " (" + FileName(partial) + " first)";
    } else {
        written = ExamineUpdateFile(partial);
        if (!written.problem.empty()) {
            // `image` is read only once `problem` is known to be empty.
            why = "the file written does not verify: " + written.problem;
        } else if (written.image->size != records.size() ||
                   !std::equal(records.begin(), records.end(), written.image->bytes.begin())) {
            why = "the file written reads back other bytes than were packed";
        } else {
            std::filesystem::rename(Utf8Path(partial), Utf8Path(output), error);
            if (error) why = "cannot replace " + output + ": " + error.message();
        }
    }
    // Cleans up after each of the failures above. `error` is reused and its new value ignored,
    // since the rename's message is already in `why`.
    if (!why.empty()) std::filesystem::remove(Utf8Path(partial), error);
    // The rename moved these very bytes: their examination is the file's in its place.
    return written;
}

std::string HexByte(std::uint8_t byte) {
    static constexpr char kDigits[] = "0123456789ABCDEF";
    return {kDigits[byte >> 4], kDigits[byte & 0xF]};
}

}  // namespace

int RunPackCommand(const CliOptions& options, Reporter& reporter) {
    const std::string& output = options.output;
    if (!HasUpdateFileName(FileName(output))) {
        reporter.Error("the output name must begin with \"UH1\" (the updater refuses others): " +
                       output);
        return kExitUsage;
    }
    const PackSettings settings = ReadSettings(options);
    if (!settings.wrong.empty()) {
        reporter.Error(settings.wrong);
        return kExitUsage;
    }
    // For failures of the input or of writing. The result object goes out in JSON mode only; the
    // usage errors above send none.
    const auto refuse = [&](const std::string& why) {
        reporter.Error(why);
        if (reporter.JsonMode()) reporter.Result("bad-file", kExitBadFile);
        return kExitBadFile;
    };
    std::string bytes;
    std::string why;
    if (!ReadWhole(options.file, bytes, why))
        return refuse("cannot read " + options.file + ": " + why);
    const FirmwareFormat format = settings.format.value_or(DetectFirmwareFormat(bytes));
    // An absent --base is passed as 0 here but stays unset in `settings.layout`, so the layout and
    // the report can still tell it from a given 0.
    const FirmwareInput input = ReadFirmware(bytes, format, settings.layout.base.value_or(0));
    const std::string what = options.file + " (" + std::string(FirmwareFormatName(format)) + ")";
    if (!input.problem.empty()) return refuse(what + ": " + input.problem);
    const FirmwareLayout layout = LayOutFirmware(input, settings.layout);
    const auto size = static_cast<std::size_t>(options.recordSize);
    // Tested before the general problem below, so that this message can add the capacity for the
    // chosen record size.
    if (layout.tooLarge) {
        return refuse(what + ": " + layout.problem + " (the image holds " +
                      std::to_string(kUpdateImageCapacity) +
                      " bytes: " + std::to_string(settings.layout.capacity) +
                      " of firmware in records of " + std::to_string(size) + ")");
    }
    if (!layout.problem.empty()) return refuse(what + ": " + layout.problem);

    const std::vector<std::uint8_t> records = PackRecords(layout.image, size);
    // `why` must come in empty: WriteChecked sets it on failure only, and takes any text in it as
    // a reason to delete the partial file.
    const UpdateFileExamination written =
        WriteChecked(output, FormatUpdateText(records), records, why);
    if (!why.empty()) return refuse(why);

    const std::string baseFrom = settings.layout.base               ? "as given"
                                 : format == FirmwareFormat::Binary ? "a raw binary's default"
                                                                    : "the lowest address";
    // The address of the last byte, not the one after it: base 0x1000 with 0x200 bytes gives
    // 0x11FF. This needs an image of at least one byte.
    const std::uint64_t last = layout.base + layout.image.size() - 1;
    if (reporter.JsonMode()) {
        nlohmann::json o = FingerprintFields(written);
        o["type"] = "pack";
        o["input"] = options.file;
        o["format"] = FirmwareFormatOption(format);
        // The key is there for every format, null unless the input is S-records.
        o["header"] =
            format == FirmwareFormat::SRecord ? nlohmann::json(input.header) : nlohmann::json();
        o["base"] = AddressText(layout.base);
        o["base_from"] = baseFrom;
        o["first"] = AddressText(layout.base);
        o["last"] = AddressText(last);
        o["data_bytes"] = layout.dataBytes;
        o["fill_bytes"] = layout.fillBytes;
        o["fill"] = HexByte(settings.layout.fill);
        o["record_size"] = size;
        o["output"] = output;
        reporter.Json(o);
        reporter.Result("ok", kExitOk);
    } else if (!reporter.Quiet()) {
        std::printf("%s: %s", options.file.c_str(),
                    std::string(FirmwareFormatName(format)).c_str());
        if (format == FirmwareFormat::SRecord) std::printf(", header \"%s\"", input.header.c_str());
        // The strings behind these c_str() pointers are temporaries that live until the end of the
        // whole call, so they must stay inside it.
        std::printf("\nimage %s-%s, base %s (%s): %zu bytes of data, %zu of fill (%s)\n",
                    AddressText(layout.base).c_str(), AddressText(last).c_str(),
                    AddressText(layout.base).c_str(), baseFrom.c_str(), layout.dataBytes,
                    layout.fillBytes, HexByte(settings.layout.fill).c_str());
        // The record count comes from the examination of the written file, not from the packing.
        std::printf("%s: %u records of up to %zu data bytes, every checksum good\n", output.c_str(),
                    written.verified.records, size);
        std::fputs(FingerprintLines(written).c_str(), stdout);
    }
    return kExitOk;
}
