// A window class whose procedure records every message it receives, for message-sequence tables.
#pragma once

#include <windows.h>

#include <functional>
#include <string>
#include <vector>

struct LoggedMessage {
    HWND window;
    UINT message;
    WPARAM wParam;
    LPARAM lParam;
    int depth; // how many procedure calls were under way around this one (0 = outermost)
    bool operator==(const LoggedMessage&) const = default;
};

std::string Describe(const LoggedMessage& entry);
std::string Describe(const std::vector<LoggedMessage>& entries);

// Records the messages of windows of the class "LoggedWindow" (one log at a time).
// WM_GETMINMAXINFO, WM_NCCREATE, WM_CREATE and WM_NCDESTROY are recorded only while `withCreation`
// is set.
class MessageLog {
  public:
    MessageLog();
    ~MessageLog();
    HWND CreateWindowOfLog(HWND parent = nullptr);
    std::vector<LoggedMessage> Take(); // the messages so far, removed from the log
    std::vector<LoggedMessage> Messages() const;
    // Runs inside the procedure for every message, after it is recorded.
    std::function<void(HWND, UINT, WPARAM, LPARAM)> reaction;
    bool withCreation = false;

    static LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

  private:
    std::vector<LoggedMessage> entries_;
    int depth_ = 0;
};

// Dispatches this thread's messages until `done` holds or timeoutMs pass (bounded). Returns done().
bool PumpUntil(const std::function<bool()>& done, int timeoutMs);
// Dispatches whatever is waiting now, without waiting.
void PumpWaiting();
