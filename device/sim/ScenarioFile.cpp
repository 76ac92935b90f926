#include "device/sim/ScenarioFile.h"

#include <charconv>
#include <sstream>
#include <vector>

namespace {

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

bool ToNumber(const std::string& word, long& out, int base = 10) {
    const char* end = word.data() + word.size();
    auto [ptr, ec] = std::from_chars(word.data(), end, out, base);
    return ec == std::errc() && ptr == end;
}

class LineParser {
  public:
    LineParser(std::vector<std::string> words, ParsedScenario& out)
        : m_w(std::move(words)), m_out(out) {}

    // Empty when the line was understood, else what is wrong with it.
    std::string Parse();

  private:
    bool Number(std::size_t i, long& out, long min, long max, int base = 10) {
        return i < m_w.size() && ToNumber(m_w[i], out, base) && out >= min && out <= max;
    }
    std::string RecordFault(SimRecordFault::Kind kind, std::size_t at, int value);

    std::vector<std::string> m_w;
    ParsedScenario& m_out;
};

std::string LineParser::RecordFault(SimRecordFault::Kind kind, std::size_t at, int value) {
    long record = 0;
    if (at + 1 >= m_w.size() || m_w[at] != "record" || !Number(at + 1, record, 1, 1 << 20)) {
        return "expected 'record R'";
    }
    long first = 1;
    long last = 1;
    std::size_t next = at + 2;
    if (next < m_w.size()) {
        if (m_w[next] != "attempt" || next + 1 >= m_w.size())
            return "expected 'attempt A' or 'attempt A-B'";
        const std::string& range = m_w[next + 1];
        const std::size_t dash = range.find('-');
        if (!ToNumber(range.substr(0, dash), first) ||
            (dash != std::string::npos && !ToNumber(range.substr(dash + 1), last))) {
            return "bad attempt '" + range + "'";
        }
        if (dash == std::string::npos) last = first;
        if (first < 1 || last < first || last > 1000) return "bad attempt range '" + range + "'";
        next += 2;
    }
    if (next != m_w.size()) return "unexpected '" + m_w[next] + "'";
    for (long a = first; a <= last; ++a) {
        m_out.scenario.recordFaults.push_back(
            {static_cast<std::uint32_t>(record), static_cast<std::uint32_t>(a), kind, value});
    }
    return {};
}

std::string LineParser::Parse() {
    SimScenario& s = m_out.scenario;
    const std::string& k = m_w[0];
    long n = 0;
    auto flag = [&](bool& target) -> std::string {
        if (m_w.size() != 1) return "'" + k + "' takes nothing";
        target = true;
        return {};
    };
    auto number = [&](long min, long max, auto apply) -> std::string {
        if (m_w.size() != 2 || !Number(1, n, min, max)) {
            return "'" + k + "' takes a number from " + std::to_string(min) + " to " +
                   std::to_string(max);
        }
        apply(n);
        return {};
    };
    if (k == "update-mode") return flag(s.startInUpdateMode);
    if (k == "reset-always") return flag(s.resetReplyAlways);
    if (k == "silent") return flag(s.silent);
    if (k == "fail-read-open") return flag(s.failReadOpen);
    if (k == "fail-write-open") return flag(s.failWriteOpen);
    if (k == "upper-case-notifications") return flag(s.notifyUpperCasePath);
    if (k == "absent") {
        bool absent = false;
        std::string e = flag(absent);
        s.present = false;
        return e;
    }
    if (k == "never-back") {
        bool never = false;
        std::string e = flag(never);
        s.comesBack = false;
        return e;
    }
    if (k == "latency")
        return number(0, 60000, [&](long v) { s.answerLatencyMs = static_cast<int>(v); });
    if (k == "restart")
        return number(0, 600000, [&](long v) { s.restartMs = static_cast<int>(v); });
    if (k == "complete-after-record") {
        return number(1, 1 << 20,
                      [&](long v) { s.completeAfterRecord = static_cast<std::uint32_t>(v); });
    }
    if (k == "max-restarts") {
        return number(0, 1 << 20, [&](long v) { s.maxRestarts = static_cast<std::uint32_t>(v); });
    }
    if (k == "unplug-after-command") {
        return number(1, 1 << 20,
                      [&](long v) { s.unplugAfterCommand = static_cast<std::uint32_t>(v); });
    }
    if (k == "unplug-after-block") {
        return number(1, 1 << 20,
                      [&](long v) { s.unplugAfterBlock = static_cast<std::uint32_t>(v); });
    }
    if (k == "version-bytes")
        return number(0, 65, [&](long v) { s.versionAnswerBytes = static_cast<std::size_t>(v); });
    if (k == "update-bytes")
        return number(0, 65, [&](long v) { s.updateAnswerBytes = static_cast<std::size_t>(v); });
    if (k == "data-bytes")
        return number(0, 65, [&](long v) { s.dataAnswerBytes = static_cast<std::size_t>(v); });
    if (k == "write-error")
        return number(1, 4095, [&](long v) { s.writeErrorCode = static_cast<int>(v); });
    if (k == "status") {
        if (!Number(1, n, 0, 255)) return "'status' takes a status from 0 to 255";
        return RecordFault(SimRecordFault::Kind::Status, 2, static_cast<int>(n));
    }
    if (k == "silence") return RecordFault(SimRecordFault::Kind::Silence, 1, 0);
    if (k == "short") {
        if (!Number(1, n, 0, 64)) return "'short' takes a byte count from 0 to 64";
        return RecordFault(SimRecordFault::Kind::Short, 2, static_cast<int>(n));
    }
    if (k == "slow") {
        if (!Number(1, n, 0, 60000)) return "'slow' takes milliseconds from 0 to 60000";
        return RecordFault(SimRecordFault::Kind::Slow, 2, static_cast<int>(n));
    }
    if (k == "id" || k == "other") {
        const std::size_t at = k == "id" ? 1 : 2;
        long vid = 0;
        long pid = 0;
        if (m_w.size() != at + 2 || !Number(at, vid, 0, 0xFFFF, 16) ||
            !Number(at + 1, pid, 0, 0xFFFF, 16)) {
            return k == "id" ? "'id' takes VID PID in hexadecimal" : "'other' takes PATH VID PID";
        }
        if (k == "id") {
            s.vendorId = static_cast<std::uint16_t>(vid);
            s.productId = static_cast<std::uint16_t>(pid);
        } else {
            s.before.push_back(
                {m_w[1], static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid)});
        }
        return {};
    }
    if (k == "path") {
        if (m_w.size() != 2) return "'path' takes one path";
        s.path = m_w[1];
        return {};
    }
    if (k == "clock") {
        if (m_w.size() != 2 || (m_w[1] != "virtual" && m_w[1] != "real"))
            return "'clock' takes virtual or real";
        m_out.virtualClock = m_w[1] == "virtual";
        return {};
    }
    return "unknown behaviour '" + k + "'";
}

}  // namespace

std::optional<ParsedScenario> ParseScenario(std::string_view text, std::string& error) {
    ParsedScenario out;
    out.scenario.restartMs = 300;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        ++lineNo;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        line = line.substr(0, line.find('#'));
        std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        const std::string problem = LineParser(std::move(words), out).Parse();
        if (!problem.empty()) {
            error = "line " + std::to_string(lineNo) + ": " + problem;
            return std::nullopt;
        }
    }
    return out;
}
