// SPDX-License-Identifier: GPL-3.0-or-later
#include "history/HistoryRecord.h"

#include <cstdio>
#include <nlohmann/json.hpp>

namespace {

// Writes an update attempt as one JSON line and rebuilds the record from a parsed JSON object.
// Writing turns empty optionals into null. Reading runs one field reader after another over the
// same object, and the first that fails stops the run and leaves its reason in `why`. Both
// directions spell the keys out separately, so a renamed or added field must change in both.
template <typename T>
nlohmann::ordered_json OrNull(const std::optional<T>& value) {
    return value ? nlohmann::ordered_json(*value) : nlohmann::ordered_json();
}

// IDs as list shows them: four upper-case hexadecimal digits.
nlohmann::ordered_json HexOrNull(const std::optional<std::uint16_t>& value) {
    if (!value) return nullptr;
    char text[8];
    // Zeros on the left are kept, so 0x483 becomes "0483". A 16-bit value needs at most four
    // digits, which fit the buffer with their terminator.
    std::snprintf(text, sizeof text, "%04X", static_cast<unsigned>(*value));
    return text;
}

// Field readers: each says which field is wrong, and leaves the target alone when it is
// absent or null.
struct Reader {
    // Both members are references, so a Reader must not outlive the object or the string. The
    // const methods can still write `why`, because only the reference is const.
    const nlohmann::json& object;
    std::string& why;

    bool Text(const char* name, std::string& target, bool required) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) {
            if (required) why = std::string("no \"") + name + "\"";
            return !required;
        }
        if (!it->is_string()) return Wrong(name);
        target = it->get<std::string>();
        return true;
    }
    bool Text(const char* name, std::optional<std::string>& target) const {
        std::string value;
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return true;
        // The absent and null cases are settled above, so only a value of another type fails here.
        // Reading into a local keeps the optional empty in that case.
        if (!Text(name, value, true)) return false;
        target = std::move(value);
        return true;
    }
    bool Hex(const char* name, std::optional<std::uint16_t>& target) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return true;
        if (!it->is_string()) return Wrong(name);
        const std::string text = it->get<std::string>();
        // One to four digits cannot exceed FFFF, so the cast below loses nothing and std::stoul
        // has no reason to throw. The digit test also refuses signs, spaces and "0x", which
        // std::stoul would accept.
        if (text.empty() || text.size() > 4 ||
            text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos)
            return Wrong(name);
        target = static_cast<std::uint16_t>(std::stoul(text, nullptr, 16));
        return true;
    }
    bool Count(const char* name, std::uint32_t& target) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return true;
        // The parser stores a whole number without a minus sign as unsigned, so 5 passes while -5
        // and 5.0 are refused.
        if (!it->is_number_unsigned()) return Wrong(name);
        const auto value = it->get<std::uint64_t>();
        // Compared as 64 bits: 4294967296 is refused here, where a plain cast would turn it into
        // 0.
        if (value > UINT32_MAX) return Wrong(name);
        target = static_cast<std::uint32_t>(value);
        return true;
    }
    bool Process(const char* name, std::optional<std::uint32_t>& target) const {
        std::uint32_t value = 0;
        const auto it = object.find(name);
        // Count also returns true for an absent field, so without this test a missing process
        // would be stored as 0 instead of staying empty.
        if (it == object.end() || it->is_null()) return true;
        if (!Count(name, value)) return false;
        target = value;
        return true;
    }
    bool Status(const char* name, std::optional<int>& target) const {
        const auto it = object.find(name);
        if (it == object.end() || it->is_null()) return true;
        if (!it->is_number_integer()) return Wrong(name);
        const auto value = it->get<std::int64_t>();
        if (value < -1000000 || value > 1000000) return Wrong(name);
        target = static_cast<int>(value);
        return true;
    }
    bool Wrong(const char* name) const {
        // Returning false lets a reader report and fail in one statement. Values out of range and
        // malformed hexadecimal text get this message too.
        why = std::string("\"") + name + "\" has the wrong type";
        return false;
    }
};

}  // namespace

std::string HistoryRecordLine(const HistoryRecord& r) {
    // The order is the documented one: a person reading the file sees the same order as the
    // README's table.
    nlohmann::ordered_json o;
    // ordered_json keeps keys in the order they are first assigned, so moving a line here moves
    // the field in the output.
    o["id"] = r.id;
    o["start"] = r.start;
    o["end"] = OrNull(r.end);
    o["host"] = r.host;
    o["user"] = r.user;
    o["process"] = OrNull(r.process);
    o["tool"] = r.tool;
    o["device"] = OrNull(r.device);
    o["vid"] = HexOrNull(r.vid);
    o["pid"] = HexOrNull(r.pid);
    o["release"] = HexOrNull(r.release);
    o["serial"] = OrNull(r.serial);
    o["file"] = r.file;
    o["file_sha256"] = OrNull(r.fileSha256);
    o["image_sha256"] = OrNull(r.imageSha256);
    o["bytes"] = r.bytes;
    o["records"] = r.records;
    o["resent"] = r.resent;
    o["restarts"] = r.restarts;
    o["outcome"] = OrNull(r.outcome);
    o["exit"] = OrNull(r.exit);
    o["last_line"] = OrNull(r.lastLine);
    // An indent of -1 puts everything on one line, and a line break inside a value is escaped, so
    // a record cannot spread over two lines. The false leaves non-ASCII text as UTF-8.
    return o.dump(-1, ' ', false, nlohmann::ordered_json::error_handler_t::replace);
}

std::optional<HistoryRecord> HistoryRecordFromJson(const nlohmann::json& object, std::string& why) {
    if (!object.is_object()) {
        why = "not a JSON object";
        return std::nullopt;
    }
    HistoryRecord r;
    const Reader read{object, why};
    // The && chain stops at the first bad field, so `why` names that one alone. Only "id" and
    // "start" must be present; other absent fields keep the defaults of `r`, and unknown keys are
    // ignored.
    const bool ok = read.Text("id", r.id, true) && read.Text("start", r.start, true) &&
                    read.Text("end", r.end) && read.Text("host", r.host, false) &&
                    read.Text("user", r.user, false) && read.Process("process", r.process) &&
                    read.Text("tool", r.tool, false) && read.Text("device", r.device) &&
                    read.Hex("vid", r.vid) && read.Hex("pid", r.pid) &&
                    read.Hex("release", r.release) && read.Text("serial", r.serial) &&
                    read.Text("file", r.file, false) && read.Text("file_sha256", r.fileSha256) &&
                    read.Text("image_sha256", r.imageSha256) && read.Count("bytes", r.bytes) &&
                    read.Count("records", r.records) && read.Count("resent", r.resent) &&
                    read.Count("restarts", r.restarts) && read.Text("outcome", r.outcome) &&
                    read.Status("exit", r.exit) && read.Text("last_line", r.lastLine);
    if (!ok) return std::nullopt;
    // The required check accepts an empty string, but the id is what ties an attempt's two lines
    // together.
    if (r.id.empty()) {
        why = "an empty \"id\"";
        return std::nullopt;
    }
    return r;
}
