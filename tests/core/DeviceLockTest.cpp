// SPDX-License-Identifier: GPL-3.0-or-later
// The device lock's names and its rules within one process: one holder per path, the holder
// told, nothing left once it goes. Across processes: CliLockTest.

#include <gtest/gtest.h>

#include <ostream>
#include <set>
#include <string>
#include <variant>

#include "device/DeviceLock.h"

namespace {

// Checks how a device path becomes a lock name and who may hold the lock on a path. The name is a
// fixed prefix plus the lower-cased path with risky bytes percent-escaped, and a very long one is
// cut and ended with a hash. The lock tests take locks with TryLockDevice and ask DeviceLockHolder
// who has them. A lock lasts as long as the object inside the result, so the scopes and
// assignments in those tests decide when it is released.
struct KeyCase {
    const char* name;
    std::string path;
    std::string key;
};

// GoogleTest finds this by its name and argument type and prints the case's name in failures
// instead of the raw bytes of the struct.
void PrintTo(const KeyCase& c, std::ostream* out) {
    *out << c.name;
}

class DeviceLockKeyTest : public testing::TestWithParam<KeyCase> {};

TEST_P(DeviceLockKeyTest, EscapesEveryByteThatCouldMoveTheName) {
    EXPECT_EQ(DeviceLockKey(GetParam().path), GetParam().key);
}

// Dots stay as they are, because without a plain slash they cannot lead out of a folder:
// "../../etc/passwd" becomes "..%2F..%2Fetc%2Fpasswd", a single file name. Escapes work byte by
// byte, so the two bytes of one UTF-8 letter give two escapes. The case names become part of the
// test names, so they must be unique and free of blanks and punctuation.
INSTANTIATE_TEST_SUITE_P(
    Paths, DeviceLockKeyTest,
    testing::Values(
        KeyCase{"UsbPortPath", "usb-1-1.4:1.0", "travenquoridex-usb-1-1.4%3A1.0"},
        KeyCase{"SimulatedDevice", "usb-sim-1-1:1.0", "travenquoridex-usb-sim-1-1%3A1.0"},
        KeyCase{"ParentFolder", "../../etc/passwd", "travenquoridex-..%2F..%2Fetc%2Fpasswd"},
        KeyCase{"OnlyDots", "..", "travenquoridex-.."},
        KeyCase{"AbsolutePath", "/dev/hidraw0", "travenquoridex-%2Fdev%2Fhidraw0"},
        KeyCase{"WindowsInterfacePath", "\\\\?\\hid#vid_f7e1&pid_7d1e#7&1a2b&0&0000#{4d1e55b2}",
                "travenquoridex-%5C%5C%3F%5Chid%23vid_f7e1%26pid_7d1e%237%261a2b%260%260000%23%"
                "7B4d1e55b2%7D"},
        KeyCase{"CaseFoldedAsTheToolComparesPaths", "USB-SIM-1-1:1.0",
                "travenquoridex-usb-sim-1-1%3A1.0"},
        KeyCase{"BlankPercentAndTilde", "a b%c~", "travenquoridex-a%20b%25c%7E"},
        KeyCase{"Utf8AndControlBytes", "\xC3\xA9\n", "travenquoridex-%C3%A9%0A"},
        KeyCase{"Empty", "", "travenquoridex-"}),
    [](const testing::TestParamInfo<KeyCase>& info) { return info.param.name; });

TEST(DeviceLockKeyLong, BoundedKeepsItsStartAndTellsPathsApart) {
    const std::string start = "usb-1-1.4.4.4.4.4:1.0/";
    std::set<std::string> keys;
    for (char last : {'a', 'b'}) {
        // Two lengths times two last letters give four paths with the same long beginning. Only
        // the hash can keep their names apart.
        for (std::size_t length : {300u, 4096u}) {
            const std::string path = start + std::string(length, ':') + last;
            const std::string key = DeviceLockKey(path);
            EXPECT_LE(key.size(), 180u) << "room for a file name and a Windows object name";
            EXPECT_EQ(key.rfind("travenquoridex-usb-1-1.4.4.4.4.4%3A1.0%2F%3A", 0), 0u) << key;
            // A tilde in the path itself would be written %7E, so a plain one can only mark the
            // cut. Up to it the name runs in groups of three after the port number: %3A, 1.0, %2F,
            // then %3A over and over. That is why the distance checked below must divide by three.
            const std::size_t tilde = key.find('~');
            ASSERT_NE(tilde, std::string::npos) << key;
            // The cut falls between escapes, never inside one.
            EXPECT_EQ((tilde - std::string("travenquoridex-usb-1-1.4.4.4.4.4").size()) % 3, 0u)
                << key;
            EXPECT_EQ(key.size() - tilde - 1, 16u) << "a hash of the whole path: " << key;
            EXPECT_EQ(key.find_first_of("/\\"), std::string::npos) << key;
            keys.insert(key);
        }
    }
    EXPECT_EQ(keys.size(), 4u) << "paths that differ only past the cut keep apart";
}

bool Taken(const DeviceLockResult& result) {
    return std::holds_alternative<DeviceLock>(result);
}

// Turns a result into text for failure messages. The last line relies on failure being the one
// alternative left after the two checks.
std::string Describe(const DeviceLockResult& result) {
    if (Taken(result)) return "taken";
    if (const auto* busy = std::get_if<DeviceLockBusy>(&result)) {
        return "busy, held by " + std::to_string(busy->holderPid);
    }
    return "failed: " + std::get<DeviceLockFailure>(result).reason;
}

TEST(DeviceLockRules, OneHolderPerPathTillItGoes) {
    const std::string path = "usb-lock-rules:1.0";
    EXPECT_EQ(DeviceLockHolder(path), std::nullopt) << "nobody holds a lock never taken";
    {
        DeviceLockResult first = TryLockDevice(path);
        ASSERT_TRUE(Taken(first)) << Describe(first);
        EXPECT_EQ(DeviceLockHolder(path), CurrentProcessId());

        // A second taker in this very process is refused like one in another process: two
        // dialogs of one program must not share a device either.
        for (const std::string& same : {path, std::string("USB-LOCK-RULES:1.0")}) {
            // The upper-case spelling is refused too, since both spellings fold to the same lock
            // name.
            const DeviceLockResult second = TryLockDevice(same);
            const auto* busy = std::get_if<DeviceLockBusy>(&second);
            ASSERT_NE(busy, nullptr) << same << ": " << Describe(second);
            EXPECT_EQ(busy->holderPid, CurrentProcessId()) << same;
        }
        const DeviceLockResult other = TryLockDevice("usb-lock-rules:1.1");
        EXPECT_TRUE(Taken(other)) << "another device has its own lock: " << Describe(other);
        // The refused results have been destroyed by now, and that must not have released the
        // first lock.
        EXPECT_EQ(DeviceLockHolder(path), CurrentProcessId()) << "a refusal takes nothing";
    }
    EXPECT_EQ(DeviceLockHolder(path), std::nullopt) << "released when the lock goes";
    const DeviceLockResult again = TryLockDevice(path);
    EXPECT_TRUE(Taken(again)) << Describe(again);
}

TEST(DeviceLockRules, MovedLockStaysHeldUntilItsLastOwnerGoes) {
    const std::string path = "usb-lock-moved:1.0";
    DeviceLockResult taken = TryLockDevice(path);
    ASSERT_TRUE(Taken(taken)) << Describe(taken);
    std::optional<DeviceLock> kept;
    // Moving the lock out does not change which alternative the result holds: it still contains a
    // DeviceLock, now an empty one, whose destructor runs at the next assignment.
    kept.emplace(std::move(std::get<DeviceLock>(taken)));
    taken = DeviceLockBusy{};  // the moved-from lock goes: it must not let go of the lock
    EXPECT_EQ(DeviceLockHolder(path), CurrentProcessId());
    EXPECT_FALSE(Taken(TryLockDevice(path)));
    kept.reset();
    EXPECT_EQ(DeviceLockHolder(path), std::nullopt);
}

}  // namespace
