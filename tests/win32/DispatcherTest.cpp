// SPDX-License-Identifier: GPL-3.0-or-later
// The dialog thread's loop on Windows: work posted from any thread runs on the thread that
// made the dispatcher, in order; timers; quitting nested loops; and work that stays queued
// while a loop serves only paint messages, as the window does while a command waits.

#include <gtest/gtest.h>
#include <windows.h>

#include <atomic>
#include <thread>
#include <vector>

#include "device/win32/Win32Dispatcher.h"

namespace {

using namespace std::chrono_literals;

TEST(Win32Dispatcher, WorkPostedFromAnotherThreadRunsHereInOrder) {
    Win32Dispatcher dispatcher;
    const DWORD dialogThread = GetCurrentThreadId();
    std::vector<int> order;
    std::vector<DWORD> threads;
    std::thread worker([&] {
        for (int i = 0; i < 500; ++i) {
            dispatcher.Post([&, i] {
                order.push_back(i);
                threads.push_back(GetCurrentThreadId());
            });
        }
    });
    worker.join();
    ASSERT_TRUE(dispatcher.RunUntil([&] { return order.size() == 500; }, 30s));
    for (int i = 0; i < 500; ++i) EXPECT_EQ(order[static_cast<std::size_t>(i)], i);
    for (DWORD id : threads) EXPECT_EQ(id, dialogThread);
}

TEST(Win32Dispatcher, ADelayedCallRunsOnceOnTheDialogThread) {
    Win32Dispatcher dispatcher;
    int calls = 0;
    DWORD thread = 0;
    dispatcher.PostDelayed(20ms, [&] {
        ++calls;
        thread = GetCurrentThreadId();
    });
    ASSERT_TRUE(dispatcher.RunUntil([&] { return calls > 0; }, 30s));
    // A timer that fired stays dead: nothing more comes, however long the loop runs.
    bool marker = false;
    dispatcher.PostDelayed(60ms, [&] { marker = true; });
    ASSERT_TRUE(dispatcher.RunUntil([&] { return marker; }, 30s));
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(thread, GetCurrentThreadId());
}

TEST(Win32Dispatcher, QuitFromAnotherThreadEndsRunWithItsCode) {
    Win32Dispatcher dispatcher;
    std::atomic<bool> running{false};
    dispatcher.Post([&] { running = true; });
    std::thread quitter([&] {
        while (!running) std::this_thread::yield();
        dispatcher.Quit(7);
    });
    EXPECT_EQ(dispatcher.Run(), 7);
    quitter.join();
}

TEST(Win32Dispatcher, QuitEndsTheInnermostRunOnly) {
    Win32Dispatcher dispatcher;
    int inner = -1;
    dispatcher.Post([&] {
        dispatcher.Post([&] { dispatcher.Quit(1); });
        inner = dispatcher.Run();
        dispatcher.Quit(2);
    });
    EXPECT_EQ(dispatcher.Run(), 2);
    EXPECT_EQ(inner, 1);
}

TEST(Win32Dispatcher, PostedWorkWaitsWhileALoopServesOnlyPaint) {
    Win32Dispatcher dispatcher;
    bool posted = false;
    bool delayed = false;
    dispatcher.Post([&] { posted = true; });
    dispatcher.PostDelayed(1ms, [&] { delayed = true; });
    // What the window's KeepAlive does between two looks for an answer, until the timer's
    // message is there to be taken.
    auto servePaint = [] {
        MSG msg;
        while (PeekMessageW(&msg, nullptr, 0, 0, PM_REMOVE | PM_QS_PAINT)) DispatchMessageW(&msg);
    };
    const ULONGLONG giveUp = GetTickCount64() + 30000;
    while ((HIWORD(GetQueueStatus(QS_TIMER)) & QS_TIMER) == 0 && GetTickCount64() < giveUp) {
        servePaint();
        MsgWaitForMultipleObjects(0, nullptr, FALSE, 10, QS_TIMER);
    }
    ASSERT_NE(HIWORD(GetQueueStatus(QS_TIMER)) & QS_TIMER, 0) << "the timer never came due";
    servePaint();
    EXPECT_FALSE(posted);
    EXPECT_FALSE(delayed);
    ASSERT_TRUE(dispatcher.RunUntil([&] { return posted && delayed; }, 30s));
}

TEST(Win32Dispatcher, ProcessEventsReturnsWhenNothingComes) {
    Win32Dispatcher dispatcher;
    // Would hang, and so fail by the suite's time limit, if the wait ignored its bound.
    dispatcher.ProcessEvents(10ms);
    bool ran = false;
    dispatcher.Post([&] { ran = true; });
    dispatcher.ProcessEvents(0ms);
    EXPECT_TRUE(ran);
}

}  // namespace
