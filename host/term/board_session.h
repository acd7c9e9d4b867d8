// The graphical terminal's side of a GUI session: one connection to a board, the client plug-in
// loaded by file name, and the frames carried both ways. The board's frames go to the client's
// POWERBBS_FRAME; the client's HostSendFrame goes to the board, both in the board's GUI protocol
// (gui_protocol.h). The connection is a Windows Sockets socket whose notifications
// (WSAAsyncSelect) come to the terminal's host window, so one message loop serves the board and
// the client's windows alike.
#pragma once

#include <windows.h>
#include <winsock.h>

#include <cstdint>
#include <string>

#include "door_plugin.h"
#include "gui_protocol.h"

namespace trovanda::term {

// What may wait to be sent to a board beyond what the socket holds: far more than the terminal
// sends a board that reads (frames of a few hundred bytes, answers of three), little enough that
// a board asking without end and reading nothing cannot grow the terminal. Past it the session
// ends: the board does not read.
constexpr size_t kMostUnsentBytes = 256 * 1024;

class BoardSession {
  public:
    // How the session ended, for the exit message and status.
    enum class Outcome { Running, Ended, EndedWithReason, Refused, NotABoard, Lost, Failed };

    explicit BoardSession(const host::DoorPlugin& client);
    ~BoardSession();
    BoardSession(const BoardSession&) = delete;
    BoardSession& operator=(const BoardSession&) = delete;

    // Starts Windows Sockets and connects to address (dotted numbers or "localhost") and port;
    // the client is opened once the board has offered its GUI protocol. False with message().
    bool Connect(const std::string& address, uint16_t port);
    // The board has not offered the GUI protocol in time: it is no Trovanda board.
    void OfferTimeUp();
    // The terminal is quitting (a signal, the last window gone): ends the client's session.
    void Quit();

    Outcome outcome() const { return outcome_; }
    bool done() const { return outcome_ != Outcome::Running; }
    bool opened() const { return clientOpened_; }
    // What to tell the caller at the end.
    const std::string& message() const { return message_; }
    HWND hostWindow() const { return hostWindow_; }
    // The entries of the client's result list (the search window's list box), as they stand.
    std::vector<std::string> ResultEntries() const;
    // The entries kept from the last time the search window existed (it is gone at the end).
    const std::vector<std::string>& lastEntries() const { return lastEntries_; }

  private:
    static LRESULT CALLBACK WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
    void SocketEvent(int event, int error);
    void Receive();
    void Flush();
    void Send(const std::string& bytes);
    void FrameFromClient(const char* frame);
    void OpenClient();
    void EndClient();
    void Finish(Outcome outcome, const std::string& message);

    const host::DoorPlugin& client_;
    HWND hostWindow_ = nullptr;
    SOCKET socket_ = INVALID_SOCKET;
    bool winsockStarted_ = false;
    bool clientOpened_ = false;
    bool clientEnded_ = false;
    std::string pending_; // bytes for the board that did not go yet, at most kMostUnsentBytes
    GuiStreamReader reader_;
    std::string boardText_; // plain text from the board (its refusal)
    Outcome outcome_ = Outcome::Running;
    std::string message_;
    std::string boardName_;
    std::vector<std::string> lastEntries_;
};

} // namespace trovanda::term
