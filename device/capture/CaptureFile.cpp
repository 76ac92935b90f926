// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/capture/CaptureFile.h"

#include <array>
#include <cstdio>
#include <filesystem>

namespace {

// Writes a capture as lines of text: Create puts down the header line and hands out a shared
// object if that worked, and Append then adds one line per event. The clock, the output count and
// the failure flag live in that object. Paths pass through a u8string, because std::filesystem
// would read a plain std::string in the platform's own encoding.
std::filesystem::path Utf8Path(const std::string& path) {
    return std::filesystem::path(std::u8string(path.begin(), path.end()));
}

}  // namespace

std::shared_ptr<CaptureFile> CaptureFile::Create(const std::string& path,
                                                 const CaptureHeader& header, std::string& error) {
    std::ofstream out(Utf8Path(path), std::ios::binary | std::ios::trunc);
    out << CaptureHeaderLine(header) << '\n';
    out.flush();
    // A stream that failed to open ignores the writes and stays failed, so this one test covers
    // the open, the header and the flush.
    if (!out) {
        error = "cannot write the capture " + path;
        return nullptr;
    }
    return std::shared_ptr<CaptureFile>(new CaptureFile(path, std::move(out)));
}

CaptureFile::CaptureFile(std::string path, std::ofstream out)
    : m_path(std::move(path)), m_start(std::chrono::steady_clock::now()), m_out(std::move(out)) {}

void CaptureFile::Append(CaptureEvent event) {
    std::lock_guard lock(m_mutex);
    if (m_failed) return;
    // Stamped under the lock: a later line never carries an earlier time.
    event.us = std::chrono::duration_cast<std::chrono::microseconds>(
                   std::chrono::steady_clock::now() - m_start)
                   .count();
    // Counted before use, so the first output report is number 1.
    if (event.kind == CaptureEvent::Kind::Out) event.number = ++m_outputs;
    m_out << CaptureEventLine(event) << '\n';
    m_out.flush();
    m_failed = !m_out;
}

bool CaptureFile::Failed() const {
    std::lock_guard lock(m_mutex);
    return m_failed;
}

std::string CaptureFile::UtcNow() {
    using namespace std::chrono;
    // Cut to whole seconds, then split at midnight: 90061 s after the epoch is day 1 with 3661 s
    // left, 1970-01-02T01:01:01Z.
    const auto now = floor<seconds>(system_clock::now());
    const auto day = floor<days>(now);
    const year_month_day date{day};
    const hh_mm_ss time{now - day};
    std::array<char, 32> text{};
    std::snprintf(text.data(), text.size(), "%04d-%02u-%02uT%02d:%02d:%02dZ",
                  static_cast<int>(date.year()), static_cast<unsigned>(date.month()),
                  static_cast<unsigned>(date.day()), static_cast<int>(time.hours().count()),
                  static_cast<int>(time.minutes().count()),
                  static_cast<int>(time.seconds().count()));
    return text.data();
}
