// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/capture/CaptureFormat.h"

#include <array>
#include <cstdio>
#include <iterator>
#include <nlohmann/json.hpp>
#include <stdexcept>

using nlohmann::json;

namespace {

using Kind = CaptureEvent::Kind;
using Operation = CaptureEvent::Operation;

// Turns a capture into JSON text, one object per line, and back. CaptureHeaderLine and
// CaptureEventLine write the lines; ParseCapture splits a text into lines, takes the first
// non-blank one as the header and hands the others to EventFrom. The small readers below check
// presence and type and throw Problem, which ParseCapture turns into its error text. The name
// tables serve both directions, so a name written is also one that can be read.
struct KindName {
    Kind kind;
    char name[12];
};
// CaptureEventLine uses the kind's value as an index here, so the rows must stand in the order of
// the enum's values; reading searches by name and does not depend on the order.
constexpr KindName kKindNames[] = {
    {Kind::Interfaces, "interfaces"},
    {Kind::Open, "open"},
    {Kind::Out, "out"},
    {Kind::In, "in"},
    {Kind::Arrival, "arrival"},
    {Kind::Removal, "removal"},
    {Kind::Error, "error"},
};

struct OperationName {
    Operation operation;
    char name[8];
};
// Indexed by the operation's value when writing, so the same rule of order holds.
constexpr OperationName kOperationNames[] = {
    {Operation::Open, "open"}, {Operation::Read, "read"}, {Operation::Write, "write"}};

// The kinds ErrorKind tries. A kind left out here could still be written, but its line would be
// refused on reading.
constexpr HidError::Kind kErrorKinds[] = {HidError::Kind::None, HidError::Kind::Unsupported,
                                          HidError::Kind::Gone, HidError::Kind::Access,
                                          HidError::Kind::Other};

const char* AccessName(HidAccess access) {
    return access == HidAccess::Read ? "read" : "write";
}

// Two lower-case digits per byte, high half first: 0xAF becomes "af". Bytes reads this back.
std::string Hex(const std::uint8_t* bytes, std::size_t count) {
    static constexpr char kDigits[] = "0123456789abcdef";
    std::string text;
    text.reserve(count * 2);
    for (std::size_t i = 0; i < count; ++i) {
        text += kDigits[bytes[i] >> 4];
        text += kDigits[bytes[i] & 0x0F];
    }
    return text;
}

// Padded to four upper-case digits: 0x5A becomes "005A".
std::string HexId(std::uint16_t value) {
    std::array<char, 8> text{};
    std::snprintf(text.data(), text.size(), "%04X", value);
    return text.data();
}

// Written in the order of the README's tables, the time and the kind first, for a reader who
// opens the file in an editor.
using ordered = nlohmann::ordered_json;

ordered InterfaceJson(const HidInterfaceInfo& info) {
    return {{"path", info.path},
            {"vid", HexId(info.vendorId)},
            {"pid", HexId(info.productId)},
            {"release", HexId(info.version)},
            {"node", info.node},
            {"serial", info.serial},
            {"product", info.product}};
}

// What is wrong with the line being read; caught by ParseCapture, which adds the line number.
struct Problem : std::runtime_error {
    using std::runtime_error::runtime_error;
};

// The reference points into `object` and is good only as long as that lives. A value that is not
// an object has no fields to find, so it too ends in the "no" message.
const json& Field(const json& object, const char* name) {
    const auto found = object.find(name);
    if (found == object.end()) throw Problem(std::string("no \"") + name + "\"");
    return *found;
}

// The type is tested first because get would throw the library's own exception on a mismatch, and
// ParseCapture catches only Problem.
std::string Text(const json& object, const char* name) {
    const json& value = Field(object, name);
    if (!value.is_string()) throw Problem(std::string("\"") + name + "\" is not a text");
    return value.get<std::string>();
}

// A number written with a fraction, even 1.0, counts as floating point and is refused.
std::int64_t Whole(const json& object, const char* name) {
    const json& value = Field(object, name);
    if (!value.is_number_integer())
        throw Problem(std::string("\"") + name + "\" is not a whole number");
    return value.get<std::int64_t>();
}

int Digit(char c) {
    if (c >= '0' && c <= '9') return c - '0';
    if (c >= 'a' && c <= 'f') return c - 'a' + 10;
    if (c >= 'A' && c <= 'F') return c - 'A' + 10;
    return -1;
}

std::vector<std::uint8_t> Bytes(const json& object, const char* name, std::size_t most) {
    const std::string text = Text(object, name);
    // The even length is what lets the loop below read text[i + 1] without a further test. With
    // `most` at 2, "0102" passes and "010203" is refused.
    if (text.size() % 2 != 0 || text.size() / 2 > most) {
        throw Problem(std::string("\"") + name + "\" is not a report of 1 to " +
                      std::to_string(most) + " bytes in hexadecimal");
    }
    std::vector<std::uint8_t> bytes;
    for (std::size_t i = 0; i < text.size(); i += 2) {
        const int high = Digit(text[i]);
        const int low = Digit(text[i + 1]);
        if (high < 0 || low < 0) throw Problem(std::string("\"") + name + "\" is not hexadecimal");
        // "1f" gives 1 * 16 + 15 = 31.
        bytes.push_back(static_cast<std::uint8_t>(high * 16 + low));
    }
    return bytes;
}

std::uint16_t Id(const json& object, const char* name) {
    const std::string text = Text(object, name);
    // Tested before the conversion: stoul would accept a sign, leading blanks or "0x", and would
    // throw an exception of its own on a text without digits. Four digits reach at most FFFF, so
    // the cast loses nothing.
    if (text.empty() || text.size() > 4 ||
        text.find_first_not_of("0123456789abcdefABCDEF") != std::string::npos) {
        throw Problem(std::string("\"") + name + "\" is not one to four hexadecimal digits");
    }
    return static_cast<std::uint16_t>(std::stoul(text, nullptr, 16));
}

// Finds a row by its exact name and returns a copy of it; one template serves both tables. `what`
// goes into the message alone.
template <typename Row, std::size_t N>
auto Named(const Row (&rows)[N], const std::string& name, const char* what) {
    for (const Row& row : rows) {
        if (name == row.name) return row;
    }
    throw Problem(std::string("unknown ") + what + " \"" + name + "\"");
}

HidAccess Access(const json& object) {
    const std::string name = Text(object, "access");
    if (name == "read") return HidAccess::Read;
    if (name == "write") return HidAccess::Write;
    throw Problem("unknown access \"" + name + "\"");
}

// Compares with the names HidErrorKindName gives, the same call that writes them, so there is no
// second list of names to keep in step.
HidError::Kind ErrorKind(const std::string& name) {
    for (HidError::Kind kind : kErrorKinds) {
        if (name == HidErrorKindName(kind)) return kind;
    }
    throw Problem("unknown error kind \"" + name + "\"");
}

HidInterfaceInfo InterfaceFrom(const json& object) {
    if (!object.is_object()) throw Problem("an interface is not an object");
    // Filled by position, so the order here must follow the members of HidInterfaceInfo. A braced
    // list is evaluated left to right, so the first faulty field is the one reported.
    return {Text(object, "path"),   Id(object, "vid"),    Id(object, "pid"),
            Id(object, "release"),  Text(object, "node"), Text(object, "serial"),
            Text(object, "product")};
}

// Expects an object, which ParseCapture has made sure of. Each kind reads just its own fields: the
// others keep their defaults, and unknown fields in the line are passed over.
CaptureEvent EventFrom(const json& line) {
    CaptureEvent e;
    e.kind = Named(kKindNames, Text(line, "event"), "event").kind;
    e.us = Whole(line, "t");
    if (e.us < 0) throw Problem("\"t\" is before the start");
    switch (e.kind) {
        case Kind::Interfaces: {
            const json& list = Field(line, "interfaces");
            if (!list.is_array()) throw Problem("\"interfaces\" is not a list");
            for (const json& item : list) e.interfaces.push_back(InterfaceFrom(item));
            break;
        }
        case Kind::Open:
            e.path = Text(line, "path");
            e.access = Access(line);
            break;
        case Kind::Out:
            e.path = Text(line, "path");
            e.number = static_cast<std::uint32_t>(Whole(line, "n"));
            e.data = Bytes(line, "data", kReportSize);
            break;
        case Kind::In:
            e.path = Text(line, "path");
            e.data = Bytes(line, "data", kReportSize);
            break;
        case Kind::Arrival:
        case Kind::Removal:
            e.path = Text(line, "path");
            break;
        case Kind::Error:
            e.path = Text(line, "path");
            e.operation = Named(kOperationNames, Text(line, "op"), "operation").operation;
            // A failed open is the one error written with an access; asking for it on a read or
            // write error would refuse lines CaptureEventLine produces.
            if (e.operation == Operation::Open) e.access = Access(line);
            e.error.kind = ErrorKind(Text(line, "kind"));
            e.error.code = static_cast<int>(Whole(line, "code"));
            e.error.text = Text(line, "text");
            e.error.where = Text(line, "where");
            break;
    }
    return e;
}

CaptureHeader HeaderFrom(const json& line) {
    // The order matters: operator[] on a const object requires the key to exist, so contains has
    // to come before it.
    if (!line.is_object() || !line.contains("format") || line["format"] != kCaptureFormatName) {
        throw Problem(
            std::string("not a capture of this tool (its first line names no \"format\": \"") +
            kCaptureFormatName + "\")");
    }
    CaptureHeader h;
    h.version = static_cast<int>(Whole(line, "version"));
    // Checked before the remaining fields, so that a capture of a newer format is reported by its
    // version and not by some field it lacks.
    if (h.version < 1 || h.version > kCaptureFormatVersion) {
        throw Problem("format version " + std::to_string(h.version) + ", this tool reads version " +
                      std::to_string(kCaptureFormatVersion));
    }
    h.tool = Text(line, "tool");
    h.hostOs = Text(line, "host_os");
    h.start = Text(line, "start");
    const json& search = Field(line, "search");
    if (!search.is_object()) throw Problem("\"search\" is not an object");
    h.vendorId = Id(search, "vid");
    h.productId = Id(search, "pid");
    h.path = Text(search, "path");
    h.serial = Text(search, "serial");
    return h;
}

}  // namespace

std::string CaptureHeaderLine(const CaptureHeader& h) {
    const ordered search = {{"vid", HexId(h.vendorId)},
                            {"pid", HexId(h.productId)},
                            {"path", h.path},
                            {"serial", h.serial}};
    return ordered{{"format", kCaptureFormatName}, {"version", h.version}, {"tool", h.tool},
                   {"host_os", h.hostOs},          {"start", h.start},     {"search", search}}
        .dump(-1, ' ', false, ordered::error_handler_t::replace);
}

std::string CaptureEventLine(const CaptureEvent& e) {
    ordered line = {{"t", e.us}, {"event", kKindNames[static_cast<std::size_t>(e.kind)].name}};
    // The counterpart of the switch in EventFrom: a field added or renamed in one has to change in
    // the other, or captures written here will not read back.
    switch (e.kind) {
        case Kind::Interfaces: {
            ordered list = ordered::array();
            for (const HidInterfaceInfo& info : e.interfaces) list.push_back(InterfaceJson(info));
            line["interfaces"] = std::move(list);
            break;
        }
        case Kind::Open:
            line["path"] = e.path;
            line["access"] = AccessName(e.access);
            break;
        case Kind::Out:
            line["n"] = e.number;
            line["path"] = e.path;
            line["data"] = Hex(e.data.data(), e.data.size());
            break;
        case Kind::In:
            line["path"] = e.path;
            line["data"] = Hex(e.data.data(), e.data.size());
            break;
        case Kind::Arrival:
        case Kind::Removal:
            line["path"] = e.path;
            break;
        case Kind::Error:
            line["op"] = kOperationNames[static_cast<std::size_t>(e.operation)].name;
            line["path"] = e.path;
            if (e.operation == Operation::Open) line["access"] = AccessName(e.access);
            line["kind"] = HidErrorKindName(e.error.kind);
            line["code"] = e.error.code;
            line["text"] = e.error.text;
            line["where"] = e.error.where;
            break;
    }
    // A platform's text in another encoding must not make the whole capture unwritable.
    return line.dump(-1, ' ', false, ordered::error_handler_t::replace);
}

// All or nothing: the first bad line gives up the whole capture, with no events returned. `error`
// is set only on failure.
std::optional<Capture> ParseCapture(std::string_view text, std::string& error) {
    Capture capture;
    std::size_t number = 0;
    std::size_t start = 0;
    bool header = false;
    try {
        while (start < text.size()) {
            std::size_t end = text.find('\n', start);
            // The last line may lack its line break. In "a\nb" the second search finds none, so
            // the end becomes 3 and the next start 4, which ends the loop.
            if (end == std::string_view::npos) end = text.size();
            std::string_view line = text.substr(start, end - start);
            start = end + 1;
            // Counted before blank lines are skipped, so the number in a message is the one an
            // editor shows.
            ++number;
            // Takes off the carriage return of a text saved with CRLF line ends.
            if (!line.empty() && line.back() == '\r') line.remove_suffix(1);
            if (line.find_first_not_of(" \t") == std::string_view::npos) continue;
            // With exceptions turned off a syntax error comes back as a discarded value, which the
            // next test turns into a Problem.
            const json object = json::parse(line, nullptr, false);
            if (object.is_discarded() || !object.is_object()) {
                throw Problem(header ? "not a JSON object (a line cut short?)"
                                     : "not a capture of this tool (not a JSON object)");
            }
            if (!header) {
                capture.header = HeaderFrom(object);
                header = true;
                continue;
            }
            capture.events.push_back(EventFrom(object));
        }
    } catch (const Problem& problem) {
        error = "line " + std::to_string(number) + ": " + problem.what();
        return std::nullopt;
    }
    // Reached without a header when the text is empty or holds just blank lines. A header with no
    // events after it is a valid capture.
    if (!header) {
        error = "the capture is empty";
        return std::nullopt;
    }
    return capture;
}
