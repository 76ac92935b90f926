// SPDX-License-Identifier: GPL-3.0-or-later
// tq_history_writer PATH TAG COUNT SIZE: appends COUNT records to the history at PATH, each
// with an id that starts with TAG and a last line of SIZE copies of TAG's first letter. The
// suites start several at once to see that their lines never mix. Exit status 1 when a line
// could not be written.

#include <cstdio>
#include <cstdlib>
#include <string>

#include "history/HistoryFile.h"
#include "history/HistoryRecord.h"

int main(int argc, char** argv) {
    if (argc != 5) {
        std::fprintf(stderr, "usage: tq_history_writer PATH TAG COUNT SIZE\n");
        return 2;
    }
    const std::string path = argv[1];
    const std::string tag = argv[2];
    const int count = std::atoi(argv[3]);
    const auto size = static_cast<std::size_t>(std::atol(argv[4]));
    HistoryRecord record;
    record.start = "2026-12-17T08:00:00.000Z";
    record.file = "UH1_" + tag + ".led";
    record.lastLine = std::string(size, tag.at(0));
    for (int i = 0; i < count; ++i) {
        record.id = tag + "-" + std::to_string(i);
        std::string error;
        if (!AppendHistoryLine(path, HistoryRecordLine(record), error)) {
            std::fprintf(stderr, "%s\n", error.c_str());
            return 1;
        }
    }
    return 0;
}
