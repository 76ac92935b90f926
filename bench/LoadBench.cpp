// SPDX-License-Identifier: GPL-3.0-or-later
// Loading and verifying the largest update file, and taking its two fingerprints, against
// merely reading its bytes.
// Prints "name: value" lines.

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <memory>
#include <string>
#include <vector>

#include "engine/UpdateFingerprint.h"
#include "engine/UpdateImage.h"
#include "engine/UpdatePacker.h"

namespace {

// Times loading and verifying a generated update file, hashing it, and plainly reading its bytes
// as the baseline. main writes the file before any benchmark runs, and all of them reach it
// through g_path. The reporter keeps each time in seconds and derives the throughput and the ratio
// to plain reading from them at the end. It also measures the file's size then, so the file may be
// removed only after the run.
std::string g_path;

void WriteLargestFile() {
    // 2048 records of 60 bytes are 122880 bytes of firmware; packed, each record takes 64 bytes,
    // which gives the 131072 below.
    std::vector<std::uint8_t> firmware(2048 * 60);
    std::uint32_t seed = 1;
    for (auto& b : firmware) {
        // The unsigned product wraps at 32 bits, and the fixed seed gives the same bytes on every
        // run. The first step yields 1103527590, whose bits 16 to 23 are 0xC6.
        seed = seed * 1103515245u + 12345u;
        b = static_cast<std::uint8_t>(seed >> 16);
    }
    const auto image = PackRecords(firmware, 60);  // exactly 131072 bytes
    g_path = "/tmp/UH1_bench_largest.led";
    // The temporary stream is flushed and closed at the end of this statement, so the file is
    // complete before it is read.
    std::ofstream(g_path, std::ios::binary) << FormatUpdateText(image);
}

void LoadAndVerify(benchmark::State& state) {
    auto image = std::make_unique<UpdateImage>();
    for (auto _ : state) {
        if (LoadUpdateImage(g_path, "UH1_bench_largest.led", *image) != LoadOutcome::Loaded ||
            !VerifyUpdateImage(*image)) {
            state.SkipWithError("the file did not load");
        }
        benchmark::DoNotOptimize(image->size);
    }
}
BENCHMARK(LoadAndVerify)->Unit(benchmark::kMicrosecond);

// What check and update add to every run: the file's digest, and the image's.
void Fingerprints(benchmark::State& state) {
    auto image = std::make_unique<UpdateImage>();
    // Loaded once outside the timed loop, so the image digest is measured without the cost of
    // parsing.
    LoadUpdateImage(g_path, "UH1_bench_largest.led", *image);
    for (auto _ : state) {
        const std::string file = FileSha256(g_path);
        const std::string bytes = ImageSha256(*image);
        if (file.empty() || bytes.empty()) state.SkipWithError("no digest");
        benchmark::DoNotOptimize(file.data());
    }
}
BENCHMARK(Fingerprints)->Unit(benchmark::kMicrosecond);

void ReadBytesOnly(benchmark::State& state) {
    std::vector<char> buffer(1 << 20);
    for (auto _ : state) {
        // Opening and closing are timed too, since the load it is compared with also starts from a
        // path.
        std::FILE* f = std::fopen(g_path.c_str(), "rb");
        std::size_t total = 0;
        for (std::size_t n; (n = std::fread(buffer.data(), 1, buffer.size(), f)) > 0;) total += n;
        std::fclose(f);
        benchmark::DoNotOptimize(total);
    }
}
BENCHMARK(ReadBytesOnly)->Unit(benchmark::kMicrosecond);

class LineReporter : public benchmark::BenchmarkReporter {
  public:
    bool ReportContext(const Context&) override { return true; }
    void ReportRuns(const std::vector<Run>& runs) override {
        // All three benchmarks report microseconds, so 2500 becomes 0.0025 s and is printed as
        // 2.500 ms.
        for (const Run& r : runs) seconds_[r.benchmark_name()] = r.GetAdjustedRealTime() * 1e-6;
    }
    void Finalize() override {
        const double load = seconds_["LoadAndVerify"];
        const double read = seconds_["ReadBytesOnly"];
        std::ifstream in(g_path, std::ios::binary | std::ios::ate);
        // Opened at its end, the stream's position is the file size. Throughput thus counts bytes
        // of the update file, not of the image: 400,000 bytes in 0.002 s would be 200 MB/s.
        const double megabytes = static_cast<double>(in.tellg()) / 1e6;
        std::printf("load_verify_largest_file_ms: %.3f\n", load * 1e3);
        std::printf("load_verify_throughput_MB_per_s: %.1f\n", megabytes / load);
        std::printf("read_bytes_only_ms: %.3f\n", read * 1e3);
        std::printf("load_verify_ratio_to_reading: %.2f\n", load / read);
        std::printf("fingerprints_largest_file_ms: %.3f\n", seconds_["Fingerprints"] * 1e3);
    }

  private:
    std::map<std::string, double> seconds_;
};

}  // namespace

int main(int argc, char** argv) {
    WriteLargestFile();
    benchmark::Initialize(&argc, argv);
    LineReporter reporter;
    benchmark::RunSpecifiedBenchmarks(&reporter);
    std::remove(g_path.c_str());
    return 0;
}
