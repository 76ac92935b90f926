// SPDX-License-Identifier: GPL-3.0-or-later
// The history as a production line grows it: reading 10,000 attempts (20,000 lines), and
// appending one line under the lock to a file that holds them. Prints "name: value" lines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <filesystem>
#include <map>
#include <string>

#include "history/HistoryFile.h"
#include "history/HistoryRecord.h"

namespace {

// Times reading a history of 10,000 attempts and appending one line to it. main writes the file
// first, and both benchmarks find it through g_path. They run in the order they are registered, so
// the read sees the file before the append has made it longer. The reporter collects the times and
// prints them once both are done; then main removes the file.
constexpr int kAttempts = 10000;
std::string g_path;

HistoryRecord Attempt(int i, bool ended) {
    HistoryRecord r;
    char id[33];
    // 32 hex digits padded with zeros, plus the terminator, fill the 33 chars: attempt 255 becomes
    // thirty zeros and "ff". An attempt's start and end lines share this id.
    std::snprintf(id, sizeof id, "%032x", i);
    r.id = id;
    r.start = "2026-12-17T08:00:00.000Z";
    r.host = "bench-3";
    r.user = "operator";
    r.tool = "travenquoridex-cli 1.0.0";
    r.device = "usb-1-1.4:1.0";
    r.vid = 0xF7E1;
    r.pid = 0x7D1E;
    r.release = 0x0100;
    r.serial = "TQ-" + std::to_string(i);
    r.file = "/srv/firmware/UH1_firmware.led";
    r.fileSha256 = std::string(64, 'd');
    r.imageSha256 = std::string(64, '2');
    r.bytes = 34956;
    r.records = 547;
    if (ended) {
        r.end = "2026-12-17T08:00:07.400Z";
        r.outcome = "succeeded";
        r.exit = 0;
        r.lastLine = "The Target updates successfully!";
    }
    return r;
}

void WriteHistory() {
    g_path = (std::filesystem::temp_directory_path() / "tq-bench-history.jsonl").string();
    std::FILE* f = std::fopen(g_path.c_str(), "wb");
    for (int i = 0; i < kAttempts; ++i) {
        std::fprintf(f, "%s\n%s\n", HistoryRecordLine(Attempt(i, false)).c_str(),
                     HistoryRecordLine(Attempt(i, true)).c_str());
    }
    std::fclose(f);
}

void ReadTenThousandAttempts(benchmark::State& state) {
    for (auto _ : state) {
        const HistoryContents contents = ReadHistory(g_path);
        // The 20,000 lines must come back as 10,000 records, one for the two lines of each
        // attempt.
        if (contents.records.size() != kAttempts) state.SkipWithError("records lost");
        benchmark::DoNotOptimize(contents.records.data());
    }
}
BENCHMARK(ReadTenThousandAttempts)->Unit(benchmark::kMillisecond);

void AppendOneLine(benchmark::State& state) {
    // Written attempts end at 9999, so index 10000 gives an id none of them has. Each pass appends
    // this same line, and the file keeps growing.
    const std::string line = HistoryRecordLine(Attempt(kAttempts, true));
    std::string error;
    for (auto _ : state) {
        if (!AppendHistoryLine(g_path, line, error)) state.SkipWithError(error.c_str());
    }
}
BENCHMARK(AppendOneLine)->Unit(benchmark::kMicrosecond);

class LineReporter : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        // The time comes in the unit its benchmark was registered with: milliseconds for the read,
        // microseconds for the append. Finalize therefore prints both without scaling.
        for (const Run& r : runs) seconds_[r.benchmark_name()] = r.GetAdjustedRealTime();
    }
    void Finalize() override {
        std::printf("history_read_10000_attempts_ms: %.1f\n", seconds_["ReadTenThousandAttempts"]);
        std::printf("history_append_one_line_us: %.1f\n", seconds_["AppendOneLine"]);
    }

  private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    WriteHistory();
    benchmark::Initialize(&argc, argv);
    LineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::remove(g_path.c_str());
    return 0;
}
