// SPDX-License-Identifier: GPL-3.0-or-later
#include "cli/UpdateFile.h"

#include <filesystem>
#include <nlohmann/json.hpp>

#include "cli/WholeFile.h"
#include "engine/UpdateFingerprint.h"

namespace {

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
    return "record " + std::to_string(verified.records + 1) + " at offset " +
           std::to_string(verified.badOffset) + " fails its check";
}

}  // namespace

std::string FileName(const std::string& path) {
    const std::u8string name = Utf8Path(path).filename().u8string();
    return {name.begin(), name.end()};
}

std::string StopPlace(const ReadStop& stop) {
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
    e.image = std::make_unique<UpdateImage>();
    e.loaded = LoadUpdateImage(path, FileName(path), *e.image);
    switch (e.loaded) {
        case LoadOutcome::Loaded:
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
    if (e.loaded != LoadOutcome::CannotOpen) e.fileSha256 = FileSha256(path);
    return e;
}

nlohmann::json FingerprintFields(const UpdateFileExamination& file) {
    const auto orNull = [](const std::string& text) {
        return text.empty() ? nlohmann::json() : nlohmann::json(text);
    };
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
