// SPDX-License-Identifier: GPL-3.0-or-later
#include <map>
#include <memory>
#include <nlohmann/json.hpp>

#include "engine/FileOpen.h"
#include "history/HistoryFile.h"

// Reads the history's text line by line into one record per attempt id. ReadHistory loads the
// whole file into memory and hands it to ParseHistory, which collects a warning for each line it
// cannot use and goes on. Failures to open or read are reported in the returned contents, with
// opened left false.
HistoryContents ParseHistory(const std::string& text) {
    HistoryContents contents;
    contents.opened = true;
    std::map<std::string, std::size_t> byId;
    std::size_t number = 0;
    std::size_t start = 0;
    while (start < text.size()) {
        std::size_t end = text.find('\n', start);
        // A last line without its line end is still parsed; start then passes the end of the text
        // and the loop stops.
        if (end == std::string::npos) end = text.size();
        const std::string_view line(text.data() + start, end - start);
        start = end + 1;
        // Counted before blank lines are skipped, so the number in a warning matches the line in
        // an editor.
        ++number;
        if (line.find_first_not_of(" \t\r") == std::string_view::npos) continue;
        std::string why;
        std::optional<HistoryRecord> record;
        // The false turns off exceptions: bad text gives a discarded value instead.
        const nlohmann::json object = nlohmann::json::parse(line, nullptr, false);
        if (object.is_discarded()) {
            why = "not JSON (a line cut short, or written by something else)";
        } else {
            record = HistoryRecordFromJson(object, why);
        }
        if (!record) {
            contents.warnings.push_back("line " + std::to_string(number) + ": " + why +
                                        ", skipped");
            continue;
        }
        // The map keeps the index of an attempt's first record. Lines with ids A, B, A give two
        // records, A then B, with A's content from the third line.
        const auto [at, fresh] = byId.emplace(record->id, contents.records.size());
        if (fresh) {
            contents.records.push_back(std::move(*record));
        } else {
            contents.records[at->second] = std::move(*record);
        }
    }
    return contents;
}

HistoryContents ReadHistory(const std::string& path) {
    struct Close {
        void operator()(std::FILE* file) const { std::fclose(file); }
    };
    const std::unique_ptr<std::FILE, Close> file(OpenFileForReading(path));
    // On Linux a folder can be opened for reading as a stream, so a successful open is not enough.
    if (!file || IsDirectoryStream(file.get())) {
        const FileNotOpened why = WhyFileNotOpened(path);
        HistoryContents contents;
        contents.missing = why.kind == FileNotOpened::Kind::Missing;
        contents.error = why.reason;
        return contents;
    }
    std::string text;
    char buffer[65536];
    for (;;) {
        const std::size_t got = std::fread(buffer, 1, sizeof buffer, file.get());
        text.append(buffer, got);
        // A short read means the end or an error; ferror below tells which, and after an error the
        // partial text is dropped.
        if (got < sizeof buffer) break;
    }
    if (std::ferror(file.get())) {
        HistoryContents contents;
        contents.error = "it cannot be read";
        return contents;
    }
    return ParseHistory(text);
}
