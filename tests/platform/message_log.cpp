/*
 * Records window messages for tests and runs the thread's queue under a time limit. The window
 * procedure is static, so it finds the current log through one shared pointer that the constructor
 * sets and the destructor clears; without a log, messages just get default handling. A test
 * creates a window, pumps until its condition holds, then reads the entries or takes them out.
 */
#include "message_log.h"

#include <trovanda_platform.h>

#include <chrono>
#include <cstdio>
#include <mutex>

namespace {
MessageLog* activeLog = nullptr;
const char kClassName[] = "LoggedWindow";
} // namespace

std::string Describe(const LoggedMessage& entry) {
    char text[128];
    snprintf(text, sizeof text, "{hwnd %lu msg %u w %lu l 0x%lx depth %d}",
             (unsigned long)(uintptr_t)entry.window, entry.message, (unsigned long)entry.wParam,
             (unsigned long)entry.lParam, entry.depth);
    return text;
}

std::string Describe(const std::vector<LoggedMessage>& entries) {
    std::string text;
    for (const auto& entry : entries)
        text += Describe(entry) + "\n";
    return text;
}

MessageLog::MessageLog() {
    static std::once_flag registered;
    std::call_once(registered, [] {
        WNDCLASSA windowClass{};
        windowClass.lpfnWndProc = &MessageLog::Procedure;
        windowClass.lpszClassName = kClassName;
        RegisterClassA(&windowClass);
    });
    activeLog = this;
}

MessageLog::~MessageLog() {
    activeLog = nullptr;
}

HWND MessageLog::CreateWindowOfLog(HWND parent) {
    return CreateWindowA(kClassName, "log", parent ? WS_CHILD : 0, 0, 0, 10, 10, parent, nullptr,
                         nullptr, nullptr);
}

std::vector<LoggedMessage> MessageLog::Take() {
    std::vector<LoggedMessage> taken;
    // Swapping with an empty vector hands over the entries and clears the log in one step.
    taken.swap(entries_);
    return taken;
}

std::vector<LoggedMessage> MessageLog::Messages() const {
    return entries_;
}

LRESULT CALLBACK MessageLog::Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    MessageLog* log = activeLog;
    if (!log)
        return DefWindowProcA(window, message, wParam, lParam);
    bool creation = message == WM_GETMINMAXINFO || message == WM_NCCREATE || message == WM_CREATE ||
                    message == WM_NCDESTROY;
    // The filter affects recording only; the reaction still runs for creation messages.
    if (!creation || log->withCreation)
        log->entries_.push_back({window, message, wParam, lParam, log->depth_});
    // A message sent from within the reaction is logged one level deeper. Default handling comes
    // after the decrement, so messages it sends carry the same depth as this one.
    ++log->depth_;
    if (log->reaction)
        log->reaction(window, message, wParam, lParam);
    --log->depth_;
    return DefWindowProcA(window, message, wParam, lParam);
}

bool PumpUntil(const std::function<bool()>& done, int timeoutMs) {
    auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    for (;;) {
        MSG message;
        // The condition is tested before each message, so those behind the deciding one stay in
        // the queue.
        while (!done() && PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
            DispatchMessageA(&message);
        if (done())
            return true;
        auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
            deadline - std::chrono::steady_clock::now());
        if (left.count() <= 0)
            return false;
        // Waits no longer than the time left, then looks at the queue again.
        PlatformWaitForMessage(static_cast<int>(left.count()));
    }
}

void PumpWaiting() {
    MSG message;
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
}
