// SPDX-License-Identifier: GPL-3.0-or-later
#include "device/HidPlatform.h"

#include <cstddef>

namespace {

// The array in name holds 11 characters and the terminator, which "unsupported" fills exactly; a
// longer name does not compile.
struct KindRow {
    HidError::Kind kind;
    char name[12];
};

// In the enum's order.
constexpr KindRow kKinds[] = {
    {HidError::Kind::None, "none"},   {HidError::Kind::Unsupported, "unsupported"},
    {HidError::Kind::Gone, "gone"},   {HidError::Kind::Access, "access"},
    {HidError::Kind::Other, "other"},
};

// Evaluated at compile time, because HidErrorKindName uses the kind's value as an index into
// kKinds.
constexpr bool InEnumOrder() {
    for (std::size_t i = 0; i < std::size(kKinds); ++i) {
        if (static_cast<std::size_t>(kKinds[i].kind) != i) return false;
    }
    return true;
}
static_assert(InEnumOrder(), "kKinds must list the kinds in the enum's order");

}  // namespace

const char* HidErrorKindName(HidError::Kind kind) {
    const auto index = static_cast<std::size_t>(kind);
    // A value past the table's end gives "other" instead of an out-of-range read.
    return index < std::size(kKinds) ? kKinds[index].name : "other";
}
