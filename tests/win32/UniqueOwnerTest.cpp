// SPDX-License-Identifier: GPL-3.0-or-later
// The owner of Win32 handles: what it holds is given back once, however it is moved, reset or
// dropped, and a failure value is no handle.

#include <gtest/gtest.h>
#include <windows.h>

#include <functional>

#include "device/win32/Win32Handle.h"

namespace {

// A kind whose handles are counters: giving one back counts it up.
struct Counter {
    using Type = int*;
    static bool Valid(int* counter) { return counter != nullptr; }
    static void Close(int* counter) { ++*counter; }
};
using Counted = UniqueOwner<Counter>;

struct OwnerCase {
    const char* name;
    // Makes owners of the handles `a` and `b` and does something to them; the row says how
    // often each handle has been given back once those owners are gone.
    std::function<void(int* a, int* b)> run;
    int closedA;
    int closedB;
};

void PrintTo(const OwnerCase& c, std::ostream* os) {
    *os << c.name;
}

class OwnerGivesBackOnce : public testing::TestWithParam<OwnerCase> {};

TEST_P(OwnerGivesBackOnce, WhateverHappensToIt) {
    int a = 0;
    int b = 0;
    GetParam().run(&a, &b);
    EXPECT_EQ(a, GetParam().closedA);
    EXPECT_EQ(b, GetParam().closedB);
}

INSTANTIATE_TEST_SUITE_P(
    Owners, OwnerGivesBackOnce,
    testing::Values(OwnerCase{"Dropped", [](int* a, int*) { Counted owner(a); }, 1, 0},
                    OwnerCase{"MovedOut",
                              [](int* a, int*) {
                                  Counted first(a);
                                  Counted second(std::move(first));
                                  EXPECT_FALSE(first);
                                  EXPECT_EQ(second.get(), a);
                              },
                              1, 0},
                    OwnerCase{"MovedOverAnother",
                              [](int* a, int* b) {
                                  Counted first(a);
                                  Counted second(b);
                                  second = std::move(first);
                                  EXPECT_EQ(*b, 1) << "the one it held goes at once";
                                  EXPECT_EQ(*a, 0);
                              },
                              1, 1},
                    OwnerCase{"MovedOntoItself",
                              [](int* a, int*) {
                                  Counted owner(a);
                                  Counted& same = owner;
                                  owner = std::move(same);
                                  EXPECT_EQ(owner.get(), a);
                              },
                              1, 0},
                    OwnerCase{"ResetToAnother",
                              [](int* a, int* b) {
                                  Counted owner(a);
                                  owner.reset(b);
                                  EXPECT_EQ(*a, 1);
                              },
                              1, 1},
                    OwnerCase{"ResetToNone",
                              [](int* a, int*) {
                                  Counted owner(a);
                                  owner.reset();
                                  EXPECT_FALSE(owner);
                              },
                              1, 0}),
    [](const testing::TestParamInfo<OwnerCase>& info) { return std::string(info.param.name); });

// CreateFile fails with INVALID_HANDLE_VALUE, CreateEvent with null: neither is a handle to
// close, and an owner given one is empty.
TEST(UniqueHandle, AFailureValueIsNoHandle) {
    for (HANDLE failed : {INVALID_HANDLE_VALUE, HANDLE{}}) {
        UniqueHandle owner(failed);
        EXPECT_FALSE(owner);
        EXPECT_EQ(owner.get(), nullptr);
        owner.reset(failed);
        EXPECT_FALSE(owner);
    }
}

// The kernel's own view: the handle is open while owned, closed once the owner has let go.
TEST(UniqueHandle, ClosesTheKernelHandleItHolds) {
    const HANDLE raw = CreateEventW(nullptr, TRUE, FALSE, nullptr);
    ASSERT_NE(raw, nullptr) << GetLastError();
    DWORD flags = 0;
    {
        UniqueHandle owner(raw);
        UniqueHandle moved(std::move(owner));
        EXPECT_TRUE(GetHandleInformation(raw, &flags)) << "closed by the owner it left";
    }
    EXPECT_FALSE(GetHandleInformation(raw, &flags)) << "still open";
}

}  // namespace
