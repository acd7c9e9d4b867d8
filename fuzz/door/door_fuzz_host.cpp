/*
 * Drives the door as its host would, on one thread, so the door's work moves on only inside calls
 * to it and while messages are pumped. The window procedure answers host commands and records
 * frames and flags, which the pumping loops and the reopening step read afterwards. A search
 * points the session at the loopback server, hands over the find frame, then alternates between
 * serving blocks and pumping until the end frame arrives. Unmet expectations abort the process,
 * which the fuzzer reports as a crash.
 */
#include "door_fuzz_host.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <memory>

#include "exports.h"
#include "frame_codes.h"
#include "host_commands.h"
#include "library_main.h"
#include "session_table.h"
#include "text_buffers.h"
#include "trovanda_platform.h"

namespace door_fuzz {

namespace {

void Fail(const char* what) {
    std::fprintf(stderr, "door fuzz host: %s\n", what);
    std::abort();
}

// NodeProc is static and gets no object, so it reaches the host here. Get() would not do: the
// constructor already causes window messages while Get()'s static is still being initialised.
FuzzHost* theHost = nullptr;

} // namespace

FuzzHost& FuzzHost::Get() {
    static FuzzHost* host = new FuzzHost;
    return *host;
}

FuzzHost::FuzzHost() {
    theHost = this;
    char directory[] = "/tmp/trovanda-door-fuzz-XXXXXX";
    if (!mkdtemp(directory))
        Fail("no temporary Windows directory");
    PlatformSetWindowsDirectory(directory); // no TROVAN.INI: the defaults
    PlatformSetFaults(kFaultLookupAnswer);
    LibMain(reinterpret_cast<HINSTANCE>(1), 1, nullptr); // as the host's load of the door

    WNDCLASSA windowClass{};
    windowClass.lpfnWndProc = NodeProc;
    windowClass.lpszClassName = "TrovandaFuzzNode";
    RegisterClassA(&windowClass);
    window_ = CreateWindowExA(0, "TrovandaFuzzNode", "node", 0, 0, 0, 0, 0, 0, 0, 0, nullptr);
    if (!window_)
        Fail("no node window");

    DoorLong first = 0, last = 0;
    POWERBBS_DLLGUI(window_, &first, &last, 1);
    if (FindSessionByHostWindow(window_) < 0)
        Fail("the door opened no session");
    TakeFrames();
}

LRESULT WINAPI FuzzHost::NodeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message != WM_COMMAND || theHost == nullptr)
        return DefWindowProcA(window, message, wParam, lParam);
    char* buffer = reinterpret_cast<char*>(lParam);
    switch (static_cast<int>(wParam)) {
    case kHostSendFrame: {
        std::string frame(buffer);
        if (frame.size() > kFrameBufferSize - 1)
            Fail("a frame longer than its buffer");
        // Only the start is compared, so whatever follows the digits in the frame does not matter.
        if (frame.rfind(kFrameSearchEndDigits, 0) == 0)
            theHost->searchEnded_ = true;
        theHost->frames_.push_back(std::move(frame));
        break;
    }
    case kHostCarrierLost:
    case kHostKeyWaiting:
    case kHostAskYesNo:
        std::strcpy(buffer, "N");
        break;
    case kHostInputLine:
    case kHostGetHotKey:
        buffer[0] = 0;
        break;
    case kHostReadKey:
        buffer[0] = 3;
        buffer[1] = 0;
        break;
    case kHostYield:
        theHost->Pump(0);
        break;
    // Only noted, because this runs inside a call from the door; ReopenWhenEnded ends the session
    // once that call has returned.
    case kHostEndGui:
        theHost->endRequested_ = true;
        break;
    default:
        break;
    }
    return 0;
}

void FuzzHost::Pump(int waitMs) {
    if (waitMs > 0)
        PlatformWaitForMessage(waitMs);
    MSG message;
    // The bound keeps messages that post further messages from holding the loop forever.
    for (int i = 0; i < 1000 && PeekMessageA(&message, 0, 0, 0, PM_REMOVE); ++i)
        DispatchMessageA(&message);
}

void FuzzHost::ReopenWhenEnded() {
    Pump(0);
    if (!endRequested_)
        return;
    // Cleared before the session is ended, so a request made during the end or the reopening is
    // kept for the next call.
    endRequested_ = false;
    POWERBBS_END(window_, 0);
    Pump(0);
    DoorLong first = 0, last = 0;
    POWERBBS_DLLGUI(window_, &first, &last, 1);
    if (FindSessionByHostWindow(window_) < 0)
        Fail("the door opened no session after an end");
}

void FuzzHost::Frame(DoorLong code, const std::string& text) {
    std::unique_ptr<char[]> copy(new char[text.size() + 1]);
    std::memcpy(copy.get(), text.c_str(), text.size() + 1);
    // A find frame must not bypass Search, which sets the loopback address; with no blocks the
    // server closes without sending a byte.
    if (code == kRequestFindText) {
        Search(text, {});
        return;
    }
    POWERBBS_FRAME(window_, code, copy.get(), 1);
    ReopenWhenEnded();
}

void FuzzHost::Search(const std::string& findText, const std::vector<std::string>& blocks) {
    ReopenWhenEnded();
    server_.DropWaiting(); // a connection of an earlier search that ended before accepting it
    // Looked up after the reopening, which may have given the window another slot.
    const DoorInt slot = FindSessionByHostWindow(window_);
    char server[32];
    std::snprintf(server, sizeof server, "127.0.0.1:%u", server_.port());
    CopyText(SessionTable[slot].settings.server, server, kServerSize);
    // Cleared before the frame is handed over, since the door may send the end frame within that
    // very call.
    searchEnded_ = false;
    std::unique_ptr<char[]> copy(new char[findText.size() + 1]);
    std::memcpy(copy.get(), findText.c_str(), findText.size() + 1);
    POWERBBS_FRAME(window_, kRequestFindText, copy.get(), 1);

    using Clock = std::chrono::steady_clock;
    // One deadline covers connecting, sending and closing together.
    const auto limit = Clock::now() + std::chrono::seconds(10);
    while (!server_.Connected() && !searchEnded_ && Clock::now() < limit) {
        if (!server_.AcceptWaiting())
            Pump(5);
    }
    if (server_.Connected()) {
        for (const std::string& block : blocks) {
            if (!server_.Send(block))
                break;
            // Pumping between sends lets the door read a block before the next is sent, so the
            // cuts are not simply merged in the socket.
            Pump(1);
            server_.DrainInput();
            if (searchEnded_)
                break;
        }
        server_.CloseSending();
        while (!searchEnded_ && Clock::now() < limit) {
            Pump(5);
            server_.DrainInput();
        }
    }
    while (!searchEnded_ && Clock::now() < limit)
        Pump(5);
    if (!searchEnded_) {
        for (const std::string& frame : frames_)
            std::fprintf(stderr, "frame: %s\n", frame.c_str());
        Fail(server_.Connected() ? "the door did not end the search"
                                 : "the door did not end the search (never connected)");
    }
    server_.Close();
    Pump(0);
}

std::vector<std::string> FuzzHost::TakeFrames() {
    std::vector<std::string> taken;
    taken.swap(frames_);
    return taken;
}

} // namespace door_fuzz
