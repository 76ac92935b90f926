// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/UpdateFile.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/WholeFile.h"
#include "engine/FirmwareInput.h"
#include "engine/UpdateFingerprint.h"

namespace {

// Loads an update file, judges it and puts the outcome into words. ExamineUpdateFile fills one
// UpdateFileExamination: the load outcome picks the wording, VerdictProblem words the verdict on a
// loaded image, and ToolchainFileProblem may then replace either. The fingerprint functions only
// format that struct and dereference its image unchecked. Paths pass through char8_t strings
// because a path built from plain char would be read in the system's narrow encoding, which on
// Windows need not be UTF-8.
std::filesystem::path Utf8Path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

std::string VerdictProblem(const UpdateImage& image, const VerifyResult& verified) {
    switch (JudgeUpdateImage(image)) {
        case ImageVerdict::Good:
            return {};
        case ImageVerdict::Empty:
            return image.stop.atEnd
                       ? "holds no byte values"
                       : "holds no byte values: the reading stopped at " + StopPlace(image.stop);
        case ImageVerdict::StoppedEarly:
            return "the reading stopped at " + StopPlace(image.stop) +
                   ", which is no hexadecimal number, with byte values after it";
        case ImageVerdict::BadRecord:
            break;
    }
    // Records are named from one: with verified.records at 3, the message speaks of record 4.
    return "record " + std::to_string(verified.records + 1) + " at offset " +
           std::to_string(verified.badOffset) + " fails its check";
}

// Firmware as a build leaves it is never flashed as it stands: only through pack, whose name
// rule is the family's safeguard. Such a file is named for what it is, with the command that
// makes an update file of it.
std::string ToolchainFileProblem(const std::string& path) {
    std::string bytes;
    std::string why;
    // An unreadable file gives no answer here, so the problem the caller already has stands.
    if (!ReadWhole(path, bytes, why)) return {};
    const FirmwareFormat format = DetectFirmwareFormat(bytes);
    if (format == FirmwareFormat::Binary) return {};
    std::u8string stem = Utf8Path(path).stem().u8string();
    // build/app.hex has the stem app; if HasUpdateFileName refuses that, the command proposes
    // UH1_app.led, without the source's folder.
    std::string name(stem.begin(), stem.end());
    if (!HasUpdateFileName(name)) name = "UH1_" + name;
    const std::string_view kind = FirmwareFormatName(format);
    const char* article = kind.front() == 'E' || kind.front() == 'I' ? "an " : "a ";
    return "this is " + (article + std::string(kind)) +
           " file, not an update file; make one with: travenquoridex-cli pack " + path + " -o " +
           name + ".led";
}

}  // namespace

std::string FileName(const std::string& path) {
    const std::u8string name = Utf8Path(path).filename().u8string();
    return {name.begin(), name.end()};
}

std::string StopPlace(const ReadStop& stop) {
    // Unsigned, so that a byte above 0x7F prints as 128 to 255 and not as a negative number: 0xE9
    // gives "byte 233".
    const unsigned char c = stop.character;
    // Appended piece by piece: GCC 12 at -O3 takes "literal" + std::to_string(...) for an
    // overlapping copy (-Wrestrict, a known false alarm) and the Windows package build stops.
    std::string place = "line ";
    place += std::to_string(stop.line);
    place += ", column ";
    place += std::to_string(stop.column);
    place += " (byte offset ";
    place += std::to_string(stop.offset);
    place += "), at ";
    if (c >= 0x20 && c < 0x7F) {
        place += '\'';
        place += static_cast<char>(c);
        place += '\'';
    } else {
        place += "byte ";
        place += std::to_string(c);
    }
    return place;
}

UpdateFileExamination ExamineUpdateFile(const std::string& path) {
    UpdateFileExamination e;
    // Allocated before loading, so that the image is there on every outcome, even for a file that
    // did not open.
    e.image = std::make_unique<UpdateImage>();
    e.loaded = LoadUpdateImage(path, FileName(path), *e.image);
    switch (e.loaded) {
        case LoadOutcome::Loaded:
            // Only a loaded image is verified and hashed; on the other outcomes imageSha256 stays
            // empty, which the fingerprints show as null or "-".
            e.verified = VerifyUpdateImageDetailed(*e.image);
            e.problem = VerdictProblem(*e.image, e.verified);
            e.imageSha256 = ImageSha256(*e.image);
            break;
        case LoadOutcome::CannotOpen:
            e.problem = "cannot be opened: " + WhyNotOpened(path);
            break;
        case LoadOutcome::WrongName:
            e.problem = "the name does not begin with \"UH1\"";
            break;
        case LoadOutcome::TooLarge:
            e.problem = "holds more than " + std::to_string(kUpdateImageCapacity) + " byte values";
            break;
    }
    if (e.loaded != LoadOutcome::CannotOpen) {
        e.fileSha256 = FileSha256(path);
        // Runs on every outcome but CannotOpen and overrides even an empty problem, so firmware
        // refused for its name is reported with the pack command instead.
        if (std::string toolchain = ToolchainFileProblem(path); !toolchain.empty()) {
            e.problem = std::move(toolchain);
        }
    }
    return e;
}

nlohmann::json FingerprintFields(const UpdateFileExamination& file) {
    const auto orNull = [](const std::string& text) {
        return text.empty() ? nlohmann::json() : nlohmann::json(text);
    };
    // Each inner list is a pair that starts with a string, so the library builds an object and not
    // an array.
    return {{"file_sha256", orNull(file.fileSha256)},
            {"image_sha256", orNull(file.imageSha256)},
            {"bytes", file.image->size},
            {"records", file.verified.records}};
}

std::string FingerprintLines(const UpdateFileExamination& file) {
    const auto shown = [](const std::string& text) { return text.empty() ? "-" : text; };
    return "file sha256   " + shown(file.fileSha256) + "\n" + "image sha256  " +
           shown(file.imageSha256) + "  (" + std::to_string(file.image->size) + " bytes, " +
           std::to_string(file.verified.records) + " records)\n";
}
