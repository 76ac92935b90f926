// SPDX-License-Identifier: GPL-3.0-or-later
#pragma once

#include <chrono>
#include <cstdint>
#include <nlohmann/json_fwd.hpp>
#include <optional>
#include <string>

#include "dialog/LogEntry.h"

// Everything travenquoridex-cli tells its user: log lines on stdout as they are written,
// progress on stderr (a bar on a terminal, a line each tenth otherwise), errors on stderr;
// or, with --json, one JSON object a line on stdout for every log line, progress step and
// the result. Texts are UTF-8.
class Reporter {
  public:
    Reporter(bool json, bool quiet);
    virtual ~Reporter() = default;

    virtual void LogEntry(const ::LogEntry& entry);
    virtual void Progress(std::uint32_t accepted, std::uint32_t total);
    // The run's end; with --json a "result" object that holds `more`'s fields too.
    void Result(const char* outcome, int exitCode);
    virtual void Result(const char* outcome, int exitCode, const nlohmann::json& more);
    // A problem to tell the user, on stderr; with --json also as an "error" object holding
    // `details` (an object) beside the text.
    void Error(const std::string& text);
    virtual void Error(const std::string& text, const nlohmann::json& details);
    virtual void Json(const nlohmann::json& object);
    // What the program is doing while nothing else shows it (a wait), on stderr; not with
    // --quiet.
    void Note(const std::string& text);
    bool JsonMode() const { return m_json; }
    // Whether any Error has been told yet: a failing run tells its reason once.
    bool ErrorReported() const { return m_errorReported; }
    bool Quiet() const { return m_quiet; }

  protected:
    void EndBar();
    void NoteError() { m_errorReported = true; }

  private:
    bool m_json;
    bool m_quiet;
    bool m_terminal;
    bool m_barShown = false;
    bool m_errorReported = false;
    int m_lastTenth = -1;
    std::optional<std::chrono::steady_clock::time_point> m_started;
};
