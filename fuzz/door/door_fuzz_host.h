// A small host for the door's libFuzzer targets, on the fuzzer's own thread: a node window that
// answers the host commands (no caller: no key ever waits, the carrier is never lost), one GUI
// session of the door opened with POWERBBS_DLLGUI, and an Archie server of the fuzzer's own on
// a loopback port that sends the bytes it is given in the blocks it is given.
//
// Every search goes to that loopback server: before the frame that starts a search the session's
// server is set to it, so no fuzzed name or address is ever looked up or connected to, and the
// layer's look-ups answer "not found" without asking anyone.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

#include "build_profile.h"
#include "door_platform.h"
#include "loopback_server.h"

namespace door_fuzz {

class FuzzHost {
  public:
    static FuzzHost& Get();

    // Hands the door one client frame; its text lies in a heap block of exactly its size.
    void Frame(DoorLong code, const std::string& text);

    // Starts a search with the given find text and serves it: the blocks go to the door one
    // send at a time, then the server closes. Aborts when the door does not end the search.
    void Search(const std::string& findText, const std::vector<std::string>& blocks);

    // The frames the door sent since the last call.
    std::vector<std::string> TakeFrames();

  private:
    FuzzHost();
    void Pump(int waitMs);
    void ReopenWhenEnded();
    static LRESULT WINAPI NodeProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);

    HWND window_ = 0;
    LoopbackServer server_;
    bool searchEnded_ = false;
    bool endRequested_ = false;
    std::vector<std::string> frames_;
};

} // namespace door_fuzz
