// Windows and message queues: sent messages nest, posted ones keep their order, DestroyWindow and
// what it drops, PeekMessage's filters, posting across threads, and the wait.
#include "message_log.h"

#include <trovanda_platform.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <deque>
#include <thread>
#include <unistd.h>

namespace {

// Runs the Windows-style window and message calls against a live queue and compares what arrives
// with exact lists. The fixture gives each test one window whose procedure records into a shared
// log; a test posts or sends, pumps or peeks, then takes the log or reads the MSG. A message queue
// belongs to a thread and outlives a single test, so it is emptied before and after each one.
// Tests that start a second thread join it before they end, because it uses the fixture's window
// or log.
constexpr UINT kFirst = WM_USER + 1;

using Log = std::vector<LoggedMessage>;

class WindowMessages : public ::testing::Test {
  protected:
    void SetUp() override {
        PumpWaiting();
        window = log.CreateWindowOfLog();
        ASSERT_NE(window, nullptr);
    }
    void TearDown() override {
        // The reaction may hold references to locals of the test body, which are gone by now. It
        // must be cleared before DestroyWindow, whose messages would otherwise call it.
        log.reaction = nullptr;
        // Some tests destroy the window themselves, so the handle may already be dead here.
        if (IsWindow(window))
            DestroyWindow(window);
        PumpWaiting();
    }
    MessageLog log;
    HWND window = nullptr;
};

// The last field of an expected entry is the nesting depth: kFirst runs at 0, kFirst + 1 sent from
// inside it at 1, and kFirst + 2 sent from inside that at 2. Posted messages are dispatched later
// by the pump, so both are back at depth 0.
TEST_F(WindowMessages, SentMessagesNestPostedOnesWaitInOrder) {
    log.reaction = [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        if (message == kFirst) {
            // Posted before kFirst + 1 is sent, yet it must be missing from the first log: a send
            // calls the procedure directly and does not dispatch what is queued.
            PostMessageA(hwnd, kFirst + 3, 3, 0);
            EXPECT_EQ(SendMessageA(hwnd, kFirst + 1, 1, 0), 0);
            PostMessageA(hwnd, kFirst + 4, 4, 0);
        } else if (message == kFirst + 1) {
            SendMessageA(hwnd, kFirst + 2, 2, 0);
        }
    };
    SendMessageA(window, kFirst, 0, 0);
    Log sent = log.Take();
    Log expectSent = {
        {window, kFirst, 0, 0, 0}, {window, kFirst + 1, 1, 0, 1}, {window, kFirst + 2, 2, 0, 2}};
    EXPECT_EQ(sent, expectSent) << Describe(sent);

    PumpWaiting();
    Log posted = log.Take();
    Log expectPosted = {{window, kFirst + 3, 3, 0, 0}, {window, kFirst + 4, 4, 0, 0}};
    EXPECT_EQ(posted, expectPosted) << Describe(posted);
}

TEST_F(WindowMessages, SendMessageReturnsTheProceduresResult) {
    // A lambda without captures converts to a plain function pointer, which is what lpfnWndProc
    // takes.
    static LRESULT (*const answer)(HWND, UINT, WPARAM, LPARAM) =
        [](HWND hwnd, UINT message, WPARAM wParam, LPARAM lParam) -> LRESULT {
        if (message == kFirst)
            return static_cast<LRESULT>(wParam * 2 + lParam);
        return DefWindowProcA(hwnd, message, wParam, lParam);
    };
    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = answer;
    windowClass.lpszClassName = "AnsweringWindow";
    ASSERT_NE(RegisterClassA(&windowClass), 0);
    EXPECT_EQ(RegisterClassA(&windowClass), 0) << "a class name is registered once";
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_CLASS_ALREADY_EXISTS));
    HWND other =
        CreateWindowA("answeringwindow", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    ASSERT_NE(other, nullptr) << "class names match without regard to case";
    // 20 * 2 + 2 = 42, so both parameters must reach the procedure and its result must come back
    // unchanged.
    EXPECT_EQ(SendMessageA(other, kFirst, 20, 2), 42);
    DestroyWindow(other);
}

TEST_F(WindowMessages, DestroyWindowSendsDestroyThenDropsQueuedMessages) {
    HWND child = log.CreateWindowOfLog(window);
    ASSERT_NE(child, nullptr);
    PostMessageA(window, kFirst, 1, 0);
    PostMessageA(child, kFirst, 2, 0);
    // With no window given, the message goes to the calling thread's own queue and belongs to
    // neither window destroyed below.
    PostMessageA(nullptr, kFirst, 3, 0); // a thread message survives
    bool wasWindowDuringDestroy = false;
    log.reaction = [&](HWND hwnd, UINT message, WPARAM, LPARAM) {
        // Looks at the handle from inside WM_DESTROY, where it must still count as a window; only
        // after DestroyWindow returns must IsWindow fail.
        if (message == WM_DESTROY && hwnd == window)
            wasWindowDuringDestroy = IsWindow(hwnd) != 0;
    };
    // Switched on after both windows exist, so the list below holds the four destruction messages
    // and none from creation.
    log.withCreation = true;
    EXPECT_TRUE(DestroyWindow(window));
    Log destroyed = log.Take();
    // WM_DESTROY goes to the parent first and WM_NCDESTROY to the child first, so the parent
    // outlasts its child.
    Log expect = {{window, WM_DESTROY, 0, 0, 0},
                  {child, WM_DESTROY, 0, 0, 0},
                  {child, WM_NCDESTROY, 0, 0, 0},
                  {window, WM_NCDESTROY, 0, 0, 0}};
    EXPECT_EQ(destroyed, expect) << Describe(destroyed);
    EXPECT_TRUE(wasWindowDuringDestroy);
    EXPECT_FALSE(IsWindow(window));
    EXPECT_FALSE(IsWindow(child));

    MSG message{};
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.hwnd, nullptr);
    EXPECT_EQ(message.wParam, 3u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "messages of the window go";

    // Clearing the error first proves that the code read below was set by the failing send.
    SetLastError(0);
    EXPECT_EQ(SendMessageA(window, kFirst, 0, 0), 0);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
    EXPECT_FALSE(PostMessageA(window, kFirst, 0, 0));
    EXPECT_FALSE(DestroyWindow(window));
    EXPECT_TRUE(log.Take().empty());
}

// The queue keeps the posting order while it wraps round its room and grows: messages taken from
// the front, others from the middle through a window filter, and a destroyed window's dropped,
// against a plain list of what must still wait.
TEST_F(WindowMessages, PostedOrderHoldsWhileTheQueueWrapsAndGrows) {
    HWND second = log.CreateWindowOfLog();
    std::deque<std::pair<HWND, WPARAM>> waiting;
    WPARAM next = 1;
    auto post = [&](HWND to, int count) {
        for (int i = 0; i < count; ++i) {
            ASSERT_TRUE(PostMessageA(to, kFirst, next, 0));
            waiting.push_back({to, next++});
        }
    };
    // Finds the oldest entry in the list that the filter admits, and expects the queue to hand out
    // that same one. The entry is erased last, because the comparisons still read through its
    // iterator.
    auto take = [&](HWND filter) {
        auto expected = std::find_if(waiting.begin(), waiting.end(), [&](const auto& entry) {
            return filter == nullptr || entry.first == filter;
        });
        ASSERT_NE(expected, waiting.end());
        MSG message{};
        ASSERT_TRUE(PeekMessageA(&message, filter, 0, 0, PM_REMOVE));
        EXPECT_EQ(message.hwnd, expected->first);
        EXPECT_EQ(message.wParam, expected->second);
        waiting.erase(expected);
    };
    // Each round posts five and takes three, so two more stay behind every time: 300 posted, 180
    // taken, 120 waiting after 60 rounds. Taking from the front while adding at the back is what
    // moves the queue round its room.
    for (int round = 0; round < 60; ++round) {
        SCOPED_TRACE(round);
        post(window, 3);
        post(second, 2);
        take(nullptr);
        take(nullptr);
        take(second);
    }
    ASSERT_GT(waiting.size(), 100u);
    DestroyWindow(second);
    // The list drops the same entries the queue should have dropped, so the remaining takes check
    // that the survivors kept their order.
    std::erase_if(waiting, [&](const auto& entry) { return entry.first == second; });
    while (!waiting.empty())
        take(nullptr);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
}

struct PeekCase {
    const char* name;
    int window; // 0 = none, 1 = first window, 2 = second window, -1 = thread messages
    // Both bounds 0 means no filter by number; otherwise both ends are included, as the range
    // kFirst to kFirst + 1 finds messages 1 and 2.
    UINT first;
    UINT last;
    std::vector<WPARAM> expect; // wParam of the messages found, in order (each is removed)
};

TEST_F(WindowMessages, PeekMessageFilters) {
    HWND second = log.CreateWindowOfLog();
    const std::vector<PeekCase> cases = {
        {"everything", 0, 0, 0, {1, 2, 3, 4}},
        {"first window", 1, 0, 0, {1, 3}},
        {"second window", 2, 0, 0, {2}},
        {"thread messages", -1, 0, 0, {4}},
        {"one number", 0, kFirst + 1, kFirst + 1, {2}},
        {"range", 0, kFirst, kFirst + 1, {1, 2}},
        {"window and range", 1, kFirst + 2, kFirst + 9, {3}},
        {"reversed range selects nothing", 0, kFirst + 3, kFirst + 1, {}},
        {"nothing in range", 0, WM_USER + 100, WM_USER + 200, {}},
    };
    for (const PeekCase& c : cases) {
        SCOPED_TRACE(c.name);
        PostMessageA(window, kFirst, 1, 0);
        PostMessageA(second, kFirst + 1, 2, 0);
        PostMessageA(window, kFirst + 2, 3, 0);
        PostMessageA(nullptr, kFirst + 3, 4, 0);
        // A null filter takes window and thread messages alike, while -1 takes just those posted
        // without a window.
        HWND filter = c.window == 1    ? window
                      : c.window == 2  ? second
                      : c.window == -1 ? reinterpret_cast<HWND>(static_cast<intptr_t>(-1))
                                       : nullptr;
        std::vector<WPARAM> found;
        MSG message;
        // At most four messages can match, so the bound matters only if removal fails; the loop
        // then ends instead of running forever.
        for (int i = 0; i < 10; ++i) {
            MSG peeked{};
            if (!PeekMessageA(&peeked, filter, c.first, c.last, PM_NOREMOVE))
                break;
            ASSERT_TRUE(PeekMessageA(&message, filter, c.first, c.last, PM_REMOVE));
            EXPECT_EQ(message.wParam, peeked.wParam) << "PM_NOREMOVE leaves the same message first";
            found.push_back(message.wParam);
        }
        EXPECT_EQ(found, c.expect);
        // A filtered case leaves the others queued, such as 1, 3 and 4 after "second window", and
        // they would show up in the next case.
        while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
        }
    }
    DestroyWindow(second);
    SetLastError(0);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, second, 0, 0, PM_REMOVE));
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowMessages, QuitComesAfterPostedMessages) {
    PostMessageA(window, kFirst, 1, 0);
    // Requested between the two posts, yet both posted messages must come out first: the quit
    // waits until nothing posted is left to return.
    PostQuitMessage(7);
    PostMessageA(window, kFirst, 2, 0);
    MSG message;
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.wParam, 1u);
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    EXPECT_EQ(message.wParam, 2u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, WM_USER, WM_USER + 100, PM_REMOVE))
        << "a range without WM_QUIT leaves the quit request";
    // GetMessageA returns 0 for WM_QUIT, so a false result here means the quit arrived, not that
    // the call failed.
    EXPECT_FALSE(GetMessageA(&message, window, 0, 0)) << "a window filter does not";
    EXPECT_EQ(message.message, static_cast<UINT>(WM_QUIT));
    EXPECT_EQ(message.wParam, 7u);
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));

    SetLastError(0);
    // A bad window filter gives -1, which is neither the 0 of a quit nor an ordinary message,
    // though it still counts as true in a plain condition.
    EXPECT_EQ(GetMessageA(&message, reinterpret_cast<HWND>(static_cast<uintptr_t>(60000)), 0, 0),
              -1);
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_INVALID_WINDOW_HANDLE));
}

TEST_F(WindowMessages, PostFromAnotherThreadWakesGetMessage) {
    std::thread poster([this] {
        // The delay gives the main thread time to be blocked in GetMessageA, so that the post has
        // to wake it.
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
        EXPECT_TRUE(PostMessageA(window, kFirst, 99, 0));
    });
    MSG message{};
    ASSERT_TRUE(GetMessageA(&message, nullptr, 0, 0));
    poster.join();
    EXPECT_EQ(message.hwnd, window);
    EXPECT_EQ(message.wParam, 99u);
}

TEST_F(WindowMessages, WindowOfAnotherThreadReceivesOnItsOwnQueue) {
    HWND foreign = nullptr;
    std::thread owner([&] { foreign = log.CreateWindowOfLog(); });
    owner.join();
    // The owner thread has ended: its windows went with it.
    EXPECT_FALSE(IsWindow(foreign));

    std::atomic<bool> posted{false};
    std::atomic<HWND> theirs{nullptr};
    std::atomic<bool> received{false};
    std::thread other([&] {
        theirs = log.CreateWindowOfLog();
        // Holding back until the post is done keeps the thread, and with it the window, alive
        // while the main thread posts.
        while (!posted)
            std::this_thread::yield();
        MSG message{};
        if (GetMessageA(&message, nullptr, 0, 0) && message.wParam == 5)
            received = true;
    });
    while (!theirs)
        std::this_thread::yield();
    EXPECT_TRUE(PostMessageA(theirs, kFirst, 5, 0));
    posted = true;
    other.join();
    EXPECT_TRUE(received);
    MSG message;
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) << "not on this thread's queue";
}

TEST_F(WindowMessages, HandlesFitSixteenBitsAndAreNotReusedAtOnce) {
    uintptr_t previous = reinterpret_cast<uintptr_t>(window);
    for (int i = 0; i < 200; ++i) {
        HWND next = log.CreateWindowOfLog();
        uintptr_t number = reinterpret_cast<uintptr_t>(next);
        ASSERT_GE(number, 1u);
        ASSERT_LE(number, 65535u);
        // Each window is destroyed before the next is created, so its number is free again; the
        // next window must still get a different one.
        ASSERT_NE(number, previous);
        DestroyWindow(next);
        previous = number;
    }
}

TEST_F(WindowMessages, WaitForMessageEndsOnMessageWatchedDescriptorOrTimeout) {
    auto elapsedMs = [](auto start) {
        return std::chrono::duration_cast<std::chrono::milliseconds>(
                   std::chrono::steady_clock::now() - start)
            .count();
    };
    auto start = std::chrono::steady_clock::now();
    EXPECT_EQ(PlatformWaitForMessage(100), 0);
    // The wait returns 0 both for a timeout and for a watched descriptor, so the elapsed time
    // tells them apart. The limit is a little under 100 to allow for timer rounding.
    EXPECT_GE(elapsedMs(start), 90);

    int pipeEnds[2];
    ASSERT_EQ(pipe(pipeEnds), 0);
    ASSERT_EQ(PlatformWatchDescriptor(pipeEnds[0]), 1);
    std::thread writer([&] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        EXPECT_EQ(write(pipeEnds[1], "x", 1), 1);
    });
    start = std::chrono::steady_clock::now();
    EXPECT_EQ(PlatformWaitForMessage(5000), 0);
    EXPECT_LT(elapsedMs(start), 4000);
    writer.join();
    PlatformUnwatchDescriptor(pipeEnds[0]);
    start = std::chrono::steady_clock::now();
    // The byte written above was never read, so the pipe is still readable; running the full time
    // shows that the watch really ended.
    EXPECT_EQ(PlatformWaitForMessage(50), 0) << "an unwatched descriptor no longer wakes";
    EXPECT_GE(elapsedMs(start), 40);
    close(pipeEnds[0]);
    close(pipeEnds[1]);

    std::thread poster([this] {
        std::this_thread::sleep_for(std::chrono::milliseconds(30));
        PostMessageA(window, kFirst, 0, 0);
    });
    // -1 sets no time limit, and 1 reports a waiting message. The message stays queued and is
    // pumped in TearDown.
    EXPECT_EQ(PlatformWaitForMessage(-1), 1);
    poster.join();
}

TEST_F(WindowMessages, DefaultProcedureKeepsTheWindowText) {
    char text[16] = "sentinel";
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, sizeof text, reinterpret_cast<LPARAM>(text)), 3);
    EXPECT_STREQ(text, "log");
    SendMessageA(window, WM_SETTEXT, 0, reinterpret_cast<LPARAM>("a longer title"));
    EXPECT_EQ(SendMessageA(window, WM_GETTEXTLENGTH, 0, 0), 14);
    // The size counts the closing zero, so 5 leaves room for four characters, "a lo", and the
    // result is the number copied without the zero.
    EXPECT_EQ(SendMessageA(window, WM_GETTEXT, 5, reinterpret_cast<LPARAM>(text)), 4);
    EXPECT_STREQ(text, "a lo");
    SendMessageA(window, WM_CLOSE, 0, 0);
    EXPECT_FALSE(IsWindow(window)) << "WM_CLOSE reaching DefWindowProc destroys the window";
}

} // namespace
