// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/sim/ScenarioFile.h"

#include <charconv>
#include <sstream>
#include <vector>

// The words of one line, and what reading them does to the scenario.
class ScenarioLine {
  public:
    // `words` must hold at least the keyword: Keyword() reads m_w[0] unchecked, and ParseScenario
    // skips lines without words. `out` is kept by reference, so what a line sets lands in the
    // caller's result at once, and `out` must outlive this object.
    ScenarioLine(std::vector<std::string> words, ParsedScenario& out)
        : m_w(std::move(words)), m_out(out) {}

    const std::string& Keyword() const { return m_w[0]; }
    // The device the line describes: the last one a "device" line began, else the first.
    SimScenario& Scenario() {
        // The reference points into a vector that the next "device" line may reallocate, so
        // callers fetch it anew for each change and do not keep it across lines.
        return m_out.moreDevices.empty() ? m_out.scenario : m_out.moreDevices.back();
    }
    ParsedScenario& Parsed() { return m_out; }
    std::size_t Size() const { return m_w.size(); }
    const std::string& Word(std::size_t i) const { return m_w[i]; }

    // The keyword alone: sets `target`.
    std::string Flag(bool& target, bool value = true) {
        // A further word refuses the line before `target` is touched. `value` is false for
        // keywords that switch something off, such as "absent" clearing `present`.
        if (m_w.size() != 1) return "'" + Keyword() + "' takes nothing";
        target = value;
        return {};
    }
    // The keyword and one number in [min, max].
    template <typename T, typename Apply>
    std::string Number(long min, long max, Apply apply) {
        long n = 0;
        // The count must be exactly two, so "latency 2 3" is refused as well as "latency". `apply`
        // runs only once the range holds, so each caller must give a range that fits its T, or the
        // cast below would change the number.
        if (m_w.size() != 2 || !NumberAt(1, n, min, max)) {
            return "'" + Keyword() + "' takes a number from " + std::to_string(min) + " to " +
                   std::to_string(max);
        }
        apply(static_cast<T>(n));
        return {};
    }
    bool NumberAt(std::size_t i, long& out, long min, long max, int base = 10) const {
        // The index is checked first, so a caller may ask for a word the line does not have and
        // simply get false. A number that is out of range has already been written to `out` by
        // then, so `out` counts only when this returns true.
        return i < m_w.size() && ToNumber(m_w[i], out, base) && out >= min && out <= max;
    }
    // "record R [attempt A[-B]]" from word `at` on: one fault per attempt.
    std::string RecordFault(SimRecordFault::Kind kind, std::size_t at, int value);

    static bool ToNumber(const std::string& word, long& out, int base = 10) {
        const char* end = word.data() + word.size();
        auto [ptr, ec] = std::from_chars(word.data(), end, out, base);
        // The whole word must be used up: "12x" stops at the x and fails, as does "0x46d" in base
        // 16, because from_chars knows no prefix. An empty word, a leading plus and a number too
        // large for long fail too. A minus sign is accepted, so ranges are left to the caller.
        return ec == std::errc() && ptr == end;
    }

  private:
    std::vector<std::string> m_w;
    ParsedScenario& m_out;
};

std::string ScenarioLine::RecordFault(SimRecordFault::Kind kind, std::size_t at, int value) {
    long record = 0;
    // The size test comes first because m_w[at] is read right after it. In "status 32 record 2"
    // `at` is 2 and the record number is word 3; in "silence record 3" `at` is 1.
    if (at + 1 >= m_w.size() || m_w[at] != "record" || !NumberAt(at + 1, record, 1, 1 << 20)) {
        return "expected 'record R'";
    }
    // Without an "attempt" part the fault applies to attempt 1 alone.
    long first = 1;
    long last = 1;
    std::size_t next = at + 2;
    if (next < m_w.size()) {
        if (m_w[next] != "attempt" || next + 1 >= m_w.size())
            return "expected 'attempt A' or 'attempt A-B'";
        const std::string& range = m_w[next + 1];
        const std::size_t dash = range.find('-');
        // Without a dash substr takes the whole word, so "2" parses as `first`. "1-3" splits into
        // 1 and 3, while "-3" and "1-" leave an empty half, which ToNumber refuses. "1--3" splits
        // at its first dash into 1 and -3 and falls to the range test below.
        if (!ToNumber(range.substr(0, dash), first) ||
            (dash != std::string::npos && !ToNumber(range.substr(dash + 1), last))) {
            return "bad attempt '" + range + "'";
        }
        // `last` still holds its default of 1 here; left so, "attempt 5" would look like the
        // backward range 5 to 1 and be refused.
        if (dash == std::string::npos) last = first;
        // The upper limit also bounds the list, since each attempt in the range gets an entry of
        // its own.
        if (first < 1 || last < first || last > 1000) return "bad attempt range '" + range + "'";
        next += 2;
    }
    // `next` is the first word not yet read, so anything left over is an error: in "silence record
    // 3 attempt 1-3 x" it is 5, the x.
    if (next != m_w.size()) return "unexpected '" + m_w[next] + "'";
    // All words have been checked by now, so a bad line adds no faults. "silence record 3 attempt
    // 1-3" adds three entries for record 3, with attempts 1, 2 and 3.
    for (long a = first; a <= last; ++a) {
        Scenario().recordFaults.push_back(
            {static_cast<std::uint32_t>(record), static_cast<std::uint32_t>(a), kind, value});
    }
    return {};
}

namespace {

using Kind = SimRecordFault::Kind;

// A record fault whose keyword is followed by a value in [min, max] before "record R".
std::string ValuedFault(ScenarioLine& l, Kind kind, long min, long max, const char* what) {
    long n = 0;
    // `what` is the complete message for a missing or bad value; faults in the words after it get
    // RecordFault's own messages. Callers keep `max` within int for the cast below.
    if (!l.NumberAt(1, n, min, max)) return what;
    return l.RecordFault(kind, 2, static_cast<int>(n));
}

std::string Identity(ScenarioLine& l) {
    // "id" and "other" share this reader. The numbers start at word 1 for "id" and at word 2 for
    // "other", whose word 1 is the path, so the line must have 3 or 4 words, which is `at` + 2.
    const bool own = l.Keyword() == "id";
    const std::size_t at = own ? 1 : 2;
    long vid = 0;
    long pid = 0;
    // Both are read in base 16 without a prefix and held to 0xFFFF, so the casts to 16 bits below
    // lose nothing.
    if (l.Size() != at + 2 || !l.NumberAt(at, vid, 0, 0xFFFF, 16) ||
        !l.NumberAt(at + 1, pid, 0, 0xFFFF, 16)) {
        return own ? "'id' takes VID PID in hexadecimal" : "'other' takes PATH VID PID";
    }
    if (own) {
        l.Scenario().vendorId = static_cast<std::uint16_t>(vid);
        l.Scenario().productId = static_cast<std::uint16_t>(pid);
    } else {
        // Each "other" line adds one more interface to the device being described, in the order of
        // the lines; an "id" line replaces the IDs instead.
        l.Scenario().before.push_back(
            {l.Word(1), static_cast<std::uint16_t>(vid), static_cast<std::uint16_t>(pid)});
    }
    return {};
}

// The keyword alone, or with the errno value that the open fails with.
std::string OpenFailure(ScenarioLine& l, bool& target) {
    long code = 0;
    // A device has a single openErrorCode for both kinds of open. After "fail-read-open 13" and
    // "fail-write-open 16" both opens are marked to fail and the code is 16; a line without a
    // number leaves the code as it was.
    if (l.Size() == 2 && l.NumberAt(1, code, 1, 4095)) {
        l.Scenario().openErrorCode = static_cast<int>(code);
    } else if (l.Size() != 1) {
        return "'" + l.Keyword() + "' takes nothing or an errno value from 1 to 4095";
    }
    // Reached only when the line was understood, so a bad code leaves the open working.
    target = true;
    return {};
}

using U32 = std::uint32_t;
using Size = std::size_t;

// ParseScenario looks a line's first word up here and hands the entry's behaviour to Apply, so a
// new keyword needs an entry here and a case there. The ranges are enforced in Apply and the
// defaults are set elsewhere; the texts here only describe them and must be changed along with
// them.
constexpr ScenarioKeyword kKeywords[] = {
    {Behaviour::UpdateMode, "update-mode", "update-mode",
     "starts in its update mode (no restart first)", "update-mode"},
    {Behaviour::ResetAlways, "reset-always", "reset-always",
     "answers every update request with the reset reply", "reset-always"},
    {Behaviour::Silent, "silent", "silent", "answers nothing at all", "silent"},
    {Behaviour::Absent, "absent", "absent", "not plugged in when the tool starts", "absent"},
    {Behaviour::Latency, "latency", "latency MS", "every answer comes MS milliseconds late",
     "latency 2"},
    {Behaviour::Restart, "restart", "restart MS", "the restart takes MS milliseconds (default 300)",
     "restart 1500"},
    {Behaviour::RestartDelay, "restart-delay", "restart-delay MS",
     "after its completion status (119) the device waits MS milliseconds before it restarts "
     "(default 0)",
     "restart-delay 1000"},
    {Behaviour::NeverBack, "never-back", "never-back",
     "the device does not come back from its restart", "never-back"},
    {Behaviour::MaxRestarts, "max-restarts", "max-restarts N",
     "it comes back from N restarts, not from more", "max-restarts 2"},
    {Behaviour::CompleteAfterRecord, "complete-after-record", "complete-after-record R",
     "answers 119 (complete) to record R", "complete-after-record 9"},
    {Behaviour::Status, "status", "status N record R [attempt A[-B]]",
     "answers status N to those attempts of record R", "status 32 record 2"},
    {Behaviour::Silence, "silence", "silence record R [attempt A[-B]]",
     "does not answer those attempts", "silence record 3 attempt 1-3"},
    {Behaviour::Short, "short", "short BYTES record R [attempt A[-B]]",
     "answers them with only BYTES bytes", "short 3 record 4"},
    {Behaviour::Slow, "slow", "slow MS record R [attempt A[-B]]",
     "answers them MS milliseconds late", "slow 300 record 5 attempt 2"},
    {Behaviour::UnplugAfterBlock, "unplug-after-block", "unplug-after-block K",
     "goes away right after taking data block K", "unplug-after-block 40"},
    {Behaviour::UnplugAfterCommand, "unplug-after-command", "unplug-after-command K",
     "goes away right after command report K (the tool's first search sends command 1)",
     "unplug-after-command 2"},
    {Behaviour::VersionBytes, "version-bytes", "version-bytes N",
     "answers the version query with N bytes (default 65)", "version-bytes 23"},
    {Behaviour::UpdateBytes, "update-bytes", "update-bytes N",
     "answers the update request with N bytes (default 65)", "update-bytes 1"},
    {Behaviour::DataBytes, "data-bytes", "data-bytes N",
     "answers data blocks with N bytes (default 65)", "data-bytes 5"},
    {Behaviour::FailReadOpen, "fail-read-open", "fail-read-open [CODE]",
     "opening the device for reading fails, with this errno value (default: no permission)",
     "fail-read-open"},
    {Behaviour::FailWriteOpen, "fail-write-open", "fail-write-open [CODE]",
     "opening the device for writing fails, with this errno value (default: no permission)",
     "fail-write-open 16"},
    {Behaviour::WriteError, "write-error", "write-error CODE",
     "every write fails with this errno value", "write-error 5"},
    {Behaviour::Other, "other", "other PATH VID PID",
     "another HID interface, listed before the device", "other usb-9:1.0 046d c077"},
    {Behaviour::Id, "id", "id VID PID", "the device's own vendor and product ID", "id 1234 ABCD"},
    {Behaviour::Path, "path", "path PATH", "the device's interface path", "path usb-3-2:1.0"},
    {Behaviour::UpperCaseNotifications, "upper-case-notifications", "upper-case-notifications",
     "arrivals and removals spell the path in capitals", "upper-case-notifications"},
    {Behaviour::Clock, "clock", "clock MODE",
     "MODE virtual: time passes only as the tool looks for answers (fast tests); real: it "
     "passes as on the wall clock",
     "clock virtual"},
    {Behaviour::Device, "device", "device PATH",
     "another device at PATH; the lines after it describe that one", "device usb-sim-1-2:1.0"},
    {Behaviour::Serial, "serial", "serial TEXT", "the device's serial number string",
     "serial TQ-000123"},
    {Behaviour::Product, "product", "product TEXT...", "the device's product string",
     "product TRAVENQUORIDEX UH1"},
    {Behaviour::Plug, "plug", "plug MS [serial TEXT]",
     "plugged in MS ms after the start; with a serial, a new unit", "plug 2000 serial TQ-0002"},
    {Behaviour::Unplug, "unplug", "unplug MS", "pulled out MS ms after the start", "unplug 1500"},
};

// What reading a line of `behaviour` does: empty when understood, else what is wrong.
std::string Apply(Behaviour behaviour, ScenarioLine& l) {
    // There is no default label, so a compiler can warn when a Behaviour has no case. Each case
    // returns on its own; none falls through to the next.
    switch (behaviour) {
        case Behaviour::UpdateMode:
            return l.Flag(l.Scenario().startInUpdateMode);
        case Behaviour::ResetAlways:
            return l.Flag(l.Scenario().resetReplyAlways);
        case Behaviour::Silent:
            return l.Flag(l.Scenario().silent);
        case Behaviour::Absent:
            return l.Flag(l.Scenario().present, false);
        case Behaviour::Latency:
            // The lambdas capture `l` by reference, which is sound because Number calls them
            // before it returns.
            return l.Number<int>(0, 60000, [&](int v) { l.Scenario().answerLatencyMs = v; });
        case Behaviour::Restart:
            return l.Number<int>(0, 600000, [&](int v) { l.Scenario().restartMs = v; });
        case Behaviour::RestartDelay:
            return l.Number<int>(0, 600000, [&](int v) { l.Scenario().restartDelayMs = v; });
        case Behaviour::NeverBack:
            return l.Flag(l.Scenario().comesBack, false);
        case Behaviour::MaxRestarts:
            // Zero is allowed here, unlike for the record, block and command numbers, which count
            // from 1.
            return l.Number<U32>(0, 1 << 20, [&](U32 v) { l.Scenario().maxRestarts = v; });
        case Behaviour::CompleteAfterRecord:
            return l.Number<U32>(1, 1 << 20, [&](U32 v) { l.Scenario().completeAfterRecord = v; });
        case Behaviour::Status:
            // The value is word 1 and "record" word 2: "status 32 record 2" becomes a fault for
            // record 2, attempt 1, with value 32.
            return ValuedFault(l, Kind::Status, 0, 255, "'status' takes a status from 0 to 255");
        case Behaviour::Silence:
            // This fault carries no value of its own, so "record" is already word 1 and the 0
            // merely fills the field.
            return l.RecordFault(Kind::Silence, 1, 0);
        case Behaviour::Short:
            return ValuedFault(l, Kind::Short, 0, 64, "'short' takes a byte count from 0 to 64");
        case Behaviour::Slow:
            return ValuedFault(l, Kind::Slow, 0, 60000,
                               "'slow' takes milliseconds from 0 to 60000");
        case Behaviour::UnplugAfterBlock:
            return l.Number<U32>(1, 1 << 20, [&](U32 v) { l.Scenario().unplugAfterBlock = v; });
        case Behaviour::UnplugAfterCommand:
            return l.Number<U32>(1, 1 << 20, [&](U32 v) { l.Scenario().unplugAfterCommand = v; });
        case Behaviour::VersionBytes:
            return l.Number<Size>(0, 65, [&](Size v) { l.Scenario().versionAnswerBytes = v; });
        case Behaviour::UpdateBytes:
            return l.Number<Size>(0, 65, [&](Size v) { l.Scenario().updateAnswerBytes = v; });
        case Behaviour::DataBytes:
            return l.Number<Size>(0, 65, [&](Size v) { l.Scenario().dataAnswerBytes = v; });
        case Behaviour::FailReadOpen:
            return OpenFailure(l, l.Scenario().failReadOpen);
        case Behaviour::FailWriteOpen:
            return OpenFailure(l, l.Scenario().failWriteOpen);
        case Behaviour::WriteError:
            return l.Number<int>(1, 4095, [&](int v) { l.Scenario().writeErrorCode = v; });
        case Behaviour::Other:
            return Identity(l);
        case Behaviour::Id:
            return Identity(l);
        case Behaviour::Path: {
            if (l.Size() != 2) return "'path' takes one path";
            // Whether another device already has this path is checked once the whole text is read,
            // since a later line may still change it.
            l.Scenario().path = l.Word(1);
            return {};
        }
        case Behaviour::UpperCaseNotifications:
            return l.Flag(l.Scenario().notifyUpperCasePath);
        case Behaviour::Clock: {
            if (l.Size() != 2 || (l.Word(1) != "virtual" && l.Word(1) != "real"))
                return "'clock' takes virtual or real";
            // This belongs to the whole scenario, not to the device being described, so it may
            // stand after a "device" line. With several "clock" lines the last one counts.
            l.Parsed().virtualClock = l.Word(1) == "virtual";
            return {};
        }
        case Behaviour::Device: {
            if (l.Size() != 2) return "'device' takes one path";
            SimScenario next;
            // The new device starts from SimScenario's own defaults and takes nothing from the
            // devices before it. The 300 repeats what ParseScenario sets for the first device; the
            // two must stay the same.
            next.restartMs = 300;
            next.path = l.Word(1);
            // From here on Scenario() returns this entry, so the following lines describe it. No
            // line can go back to an earlier device.
            l.Parsed().moreDevices.push_back(std::move(next));
            return {};
        }
        case Behaviour::Serial:
            if (l.Size() != 2) return "'serial' takes one word";
            l.Scenario().serial = l.Word(1);
            return {};
        case Behaviour::Plug: {
            long ms = 0;
            // Only 2 or 4 words pass, and word 2 is looked at only when there are 4, so "plug 2000
            // serial" is refused. The limit is 24 hours in milliseconds, which fits an int.
            if (!l.NumberAt(1, ms, 0, 86400000) ||
                !(l.Size() == 2 || (l.Size() == 4 && l.Word(2) == "serial"))) {
                return "'plug' takes milliseconds from 0 to 86400000, then perhaps 'serial TEXT'";
            }
            l.Scenario().plugEvents.push_back(
                {static_cast<int>(ms), true, l.Size() == 4 ? l.Word(3) : std::string()});
            return {};
        }
        case Behaviour::Unplug:
            // Pulling out goes into the same list as plugging in, marked false. Entries stay in
            // the order of the lines; nothing here sorts them by time.
            return l.Number<int>(0, 86400000, [&](int v) {
                l.Scenario().plugEvents.push_back({v, false, {}});
            });
        case Behaviour::Product: {
            if (l.Size() < 2) return "'product' takes a text";
            std::string text = l.Word(1);
            // The line was split at white space, so the text is put together again with single
            // spaces: several spaces between two words become one.
            for (std::size_t i = 2; i < l.Size(); ++i) text += " " + l.Word(i);
            l.Scenario().product = std::move(text);
            return {};
        }
    }
    // Reached only by a value that has no case above.
    return "unknown behaviour";
}

std::vector<std::string> Words(std::string_view line) {
    std::vector<std::string> words;
    // Extraction splits at any white space, so tabs work as separators and the carriage return of
    // a CRLF line ending is dropped. A blank line gives an empty list.
    std::istringstream in{std::string(line)};
    for (std::string w; in >> w;) words.push_back(w);
    return words;
}

}  // namespace

std::span<const ScenarioKeyword> ScenarioKeywords() {
    // The table has static storage, so the span stays valid for the whole run.
    return kKeywords;
}

// Reads the text line by line and stops at the first problem, which goes to `error` with its line
// number; the half-filled result is then dropped. Rules that concern several lines are checked
// after the loop and name no line. On success `error` is left as the caller passed it.
std::optional<ParsedScenario> ParseScenario(std::string_view text, std::string& error) {
    ParsedScenario out;
    out.scenario.restartMs = 300;
    std::size_t lineNo = 0;
    while (!text.empty()) {
        // Counted before blank and comment lines are skipped, so the number in a message matches
        // the line in the text.
        ++lineNo;
        const std::size_t end = text.find('\n');
        std::string_view line = text.substr(0, end);
        // A last line without a newline gives npos: substr above then took all that was left, and
        // the empty view set here ends the loop.
        text = end == std::string_view::npos ? std::string_view{} : text.substr(end + 1);
        // A # starts a comment wherever it stands, even inside a word: "serial A#1" sets the
        // serial to "A". Without one, find gives npos and the line stays whole.
        line = line.substr(0, line.find('#'));
        std::vector<std::string> words = Words(line);
        if (words.empty()) continue;
        // A copy, because the next line moves the words away and the keyword is still needed for
        // the message and the lookup.
        const std::string keyword = words[0];
        ScenarioLine parsed(std::move(words), out);
        // This stands only if no entry matches; otherwise Apply's answer replaces it, and an empty
        // one means the line was understood.
        std::string problem = "unknown behaviour '" + keyword + "'";
        for (const ScenarioKeyword& k : kKeywords) {
            if (keyword == k.keyword) {
                problem = Apply(k.behaviour, parsed);
                break;
            }
        }
        if (!problem.empty()) {
            error = "line " + std::to_string(lineNo) + ": " + problem;
            return std::nullopt;
        }
    }
    // The virtual clock moves only when the host waits on one device's answer; the others'
    // would never come.
    if (out.virtualClock && !out.moreDevices.empty()) {
        // This waits for the end of the text because the "clock" and "device" lines may come in
        // either order.
        error = "'clock virtual' serves one device only";
        return std::nullopt;
    }
    // Each path is compared with all those before it, the first device's included, even when no
    // "path" line set that one. The comparison is exact, so paths that differ only in case pass as
    // two devices, and interfaces from "other" lines are not compared.
    std::vector<std::string> paths{out.scenario.path};
    for (const SimScenario& d : out.moreDevices) {
        for (const std::string& seen : paths) {
            if (seen == d.path) {
                error = "two devices at " + d.path;
                return std::nullopt;
            }
        }
        paths.push_back(d.path);
    }
    return out;
}
