/*
 * Runs one session between a board's socket and the client plug-in, driven by messages to a host
 * window. Connect leaves a non-blocking socket whose events reach WindowProc and then SocketEvent;
 * Receive puts the bytes through reader_, answers option requests, opens the client once the board
 * offers its GUI option and hands it the frames. The client's own frames arrive as WM_COMMAND and
 * leave through Send, pending_ and Flush. Finish records the first outcome, ends the client and
 * closes the socket, and the handlers test done() to stop there. After Connect nothing moves
 * unless the owner runs a message loop.
 */
#include "board_session.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "frame_codes.h"
#include "host_command_ids.h"
#include "host_platform.h"
#include "resource_ids.h"
#include "term_platform.h"
#include "terminal_messages.h"

namespace trovanda::term {

namespace {

constexpr UINT kSocketMessage = WM_USER + 1;
constexpr int32_t kSessionTag = 1;
constexpr int kResultList = TROVAN2_RESULT_LIST;
constexpr char kWindowClass[] = "TrovandaTerminalHost";

// WindowProc is a static callback without an object pointer and finds its session here.
BoardSession* current = nullptr; // one session per process

// Each CR and LF inside the text becomes its own space, so the refusal fits on one line:
// "\r\nBusy\r\nCall later\r\n" gives "Busy  Call later", with two spaces. Text of blanks alone
// gives an empty string, which SocketEvent takes as no refusal.
std::string Trimmed(const std::string& text) {
    size_t first = text.find_first_not_of(" \r\n\t");
    if (first == std::string::npos)
        return std::string();
    size_t last = text.find_last_not_of(" \r\n\t");
    std::string out = text.substr(first, last - first + 1);
    for (char& c : out)
        if (c == '\r' || c == '\n')
            c = ' ';
    return out;
}

} // namespace

BoardSession::BoardSession(const host::DoorPlugin& client) : client_(client) {
    current = this;
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = WindowProc;
    windowClass.hInstance = host::HostInstance();
    windowClass.lpszClassName = kWindowClass;
    RegisterClassA(&windowClass);
    // Messages sent during creation come while hostWindow_ is still null, so WindowProc passes
    // them to DefWindowProcA.
    hostWindow_ = CreateWindowExA(0, kWindowClass, "trovanda-term", WS_OVERLAPPED, 0, 0, 10, 10,
                                  nullptr, nullptr, host::HostInstance(), nullptr);
}

BoardSession::~BoardSession() {
    // The client ends first, while the host window it was opened with still exists. After Finish
    // this does nothing, because clientEnded_ is set.
    EndClient();
    if (socket_ != INVALID_SOCKET)
        closesocket(socket_);
    if (winsockStarted_)
        WSACleanup();
    if (hostWindow_)
        DestroyWindow(hostWindow_);
    current = nullptr;
}

// A failure leaves outcome_ at Running and releases nothing here; the destructor closes what
// socket_ and winsockStarted_ say was obtained.
bool BoardSession::Connect(const std::string& address, uint16_t port) {
    boardName_ = address + ":" + std::to_string(port);
    WSADATA data;
    if (WSAStartup(MAKEWORD(1, 1), &data) != 0) {
        message_ = "Windows Sockets could not be started";
        return false;
    }
    winsockStarted_ = true;
    // Numbers only (and the loopback name): the terminal looks up no names.
    std::string numbers = address == "localhost" ? "127.0.0.1" : address;
    unsigned long host = inet_addr(numbers.c_str());
    if (host == INADDR_NONE) {
        message_ = "give the board's address in numbers (e.g. 127.0.0.1), not " + address;
        return false;
    }
    socket_ = socket(AF_INET, SOCK_STREAM, 0);
    if (socket_ == INVALID_SOCKET) {
        message_ = "no socket (error " + std::to_string(WSAGetLastError()) + ")";
        return false;
    }
    sockaddr_in board = {};
    board.sin_family = AF_INET;
    board.sin_port = htons(port);
    board.sin_addr.s_addr = host;
    if (connect(socket_, reinterpret_cast<sockaddr*>(&board), sizeof board) != 0) {
        message_ = "cannot reach a board at " + boardName_ + " (error " +
                   std::to_string(WSAGetLastError()) + ")";
        return false;
    }
    // connect above still blocks; this call makes the socket non-blocking, which the recv and send
    // loops rely on to return when there is nothing to read or no room.
    if (WSAAsyncSelect(socket_, hostWindow_, kSocketMessage, FD_READ | FD_WRITE | FD_CLOSE) != 0) {
        message_ = "no socket notifications (error " + std::to_string(WSAGetLastError()) + ")";
        return false;
    }
    return true;
}

LRESULT CALLBACK BoardSession::WindowProc(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (current != nullptr && window == current->hostWindow_) {
        if (message == kSocketMessage) {
            // Notifications queued before Finish closed the socket can still arrive; socket_ is
            // INVALID_SOCKET by then, so they no longer match and are dropped.
            if (static_cast<SOCKET>(wParam) == current->socket_)
                current->SocketEvent(WSAGETSELECTEVENT(lParam), WSAGETSELECTERROR(lParam));
            return 0;
        }
        if (message == WM_COMMAND) {
            if (wParam == kHostSendFrame)
                current->FrameFromClient(reinterpret_cast<const char*>(lParam));
            return 0; // the client asks for nothing else of its terminal
        }
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

void BoardSession::SocketEvent(int event, int error) {
    if (done())
        return;
    if (event == FD_WRITE) {
        Flush();
        return;
    }
    // FD_CLOSE reads too, before judging the ending: the last bytes may hold the refusal text or
    // the end message, and an end message sets its own outcome.
    Receive();
    if (event == FD_CLOSE && !done()) {
        (void)error;
        std::string text = Trimmed(boardText_);
        if (!clientOpened_ && !text.empty())
            Finish(Outcome::Refused, "the board turned the call away: " + text);
        else if (!clientOpened_)
            Finish(Outcome::NotABoard, boardName_ + " closed the connection without offering "
                                                    "the Trovanda GUI protocol");
        else
            Finish(Outcome::Lost, "the board went away");
    }
}

void BoardSession::Receive() {
    char buffer[8192];
    // At most 64 reads of 8192 bytes, 512 KiB, for one notification, so a busy board cannot hold
    // up the client's windows. Data left over brings another FD_READ, since recv re-arms it.
    for (int i = 0; i < 64 && !done(); ++i) {
        int got = recv(socket_, buffer, sizeof buffer, 0);
        // Covers an empty non-blocking socket as well as a closed or failed one; the ending itself
        // is judged on FD_CLOSE.
        if (got <= 0)
            break;
        reader_.Receive(std::string_view(buffer, static_cast<size_t>(got)));
        for (const GuiStreamReader::Negotiation& asked : reader_.negotiations()) {
            // Only the board's GUI option is agreed; every other request refused.
            std::string answer = AnswerAsGuiCaller(asked);
            if (answer.empty())
                continue;
            // The answer goes into pending_ before the client opens, so frames the client sends
            // while opening follow the agreement on the wire.
            Send(answer);
            if (asked.verb == kTelnetDo && asked.option == kGuiOption)
                OpenClient();
        }
        reader_.negotiations().clear();
        boardText_ += reader_.text();
        reader_.text().clear();
        // Keeps the newest 4096 bytes: at 5000, the first 904 go.
        if (boardText_.size() > 4096)
            boardText_.erase(0, boardText_.size() - 4096);
        std::vector<GuiMessage> messages = std::move(reader_.messages());
        reader_.messages().clear();
        for (const GuiMessage& message : messages) {
            // An end message stops the batch, so frames decoded after it never reach the client.
            if (done())
                break;
            if (message.kind == kGuiEndKind) {
                if (message.text.empty())
                    Finish(Outcome::Ended, "the board ended the session");
                else
                    Finish(Outcome::EndedWithReason, message.text);
            } else if (clientOpened_ && !clientEnded_) {
                std::vector<char> text(message.text.begin(), message.text.end());
                text.push_back(0);
                client_.Frame(hostWindow_, message.code, message.text, kSessionTag);
            }
        }
        // Checked after the loop, so messages decoded ahead of the malformed one are still
        // delivered.
        if (!reader_.error().empty() && !done())
            Finish(Outcome::Failed, "the board sent a malformed message: " + reader_.error());
    }
}

void BoardSession::Send(const std::string& bytes) {
    if (done())
        return;
    pending_ += bytes;
    Flush();
    // Measured after Flush, so only bytes the socket would not take count: 262144 may wait, one
    // more ends the session.
    if (pending_.size() > kMostUnsentBytes)
        Finish(Outcome::Failed, "the board does not read what the terminal sends (" +
                                    std::to_string(pending_.size()) +
                                    " bytes waiting); the session is ended");
}

void BoardSession::Flush() {
    while (!pending_.empty() && socket_ != INVALID_SOCKET) {
        int sent = send(socket_, pending_.data(), static_cast<int>(pending_.size()), 0);
        if (sent <= 0)
            return; // FD_WRITE comes when there is room again
        // send may take only part: of 1000 bytes with 600 taken, the last 400 stay at the front,
        // in order.
        pending_.erase(0, static_cast<size_t>(sent));
    }
}

void BoardSession::FrameFromClient(const char* frame) {
    if (frame == nullptr || done())
        return;
    // The closing frame comes from the search window's WM_DESTROY, while its list still stands.
    DoorLong code = 0;
    const char* text = nullptr;
    if (SplitFrame(frame, static_cast<DoorLong>(std::strlen(frame)), &code, &text) &&
        code == kRequestWindowClosing)
        lastEntries_ = ResultEntries();
    NoteFrameToBoard(frame);
    Send(EncodeGuiFrame(frame));
}

void BoardSession::OpenClient() {
    if (clientOpened_)
        return;
    // Set before the call, so a repeated offer from the board cannot open the client twice.
    clientOpened_ = true;
    host::GuiCodeRange codes;
    client_.DllGui(hostWindow_, codes, kSessionTag);
}

std::vector<std::string> BoardSession::ResultEntries() const {
    std::vector<std::string> entries;
    HWND search = FindSearchWindow();
    HWND list = search ? GetDlgItem(search, kResultList) : nullptr;
    if (!list)
        return entries;
    // A failed count is negative, so the loop runs no times and the result is empty.
    int count = static_cast<int>(SendMessageA(list, LB_GETCOUNT, 0, 0));
    for (int i = 0; i < count; ++i) {
        LRESULT length = SendMessageA(list, LB_GETTEXTLEN, i, 0);
        if (length < 0)
            continue;
        // The length leaves out the terminating null, hence one byte more: a 5-character entry
        // needs 6.
        std::vector<char> text(static_cast<size_t>(length) + 1, 0);
        SendMessageA(list, LB_GETTEXT, i, reinterpret_cast<LPARAM>(text.data()));
        entries.emplace_back(text.data());
    }
    return entries;
}

void BoardSession::EndClient() {
    if (!clientOpened_ || clientEnded_)
        return;
    // Read here because under Finish done() already holds, and FrameFromClient would drop the
    // closing frame before copying the list.
    if (FindSearchWindow() != nullptr)
        lastEntries_ = ResultEntries();
    clientEnded_ = true;
    client_.End(hostWindow_);
}

void BoardSession::Finish(Outcome outcome, const std::string& message) {
    if (done())
        return;
    // Set before EndClient, so frames the client sends while ending are dropped and a nested
    // Finish cannot replace this outcome.
    outcome_ = outcome;
    message_ = message;
    EndClient();
    if (socket_ != INVALID_SOCKET) {
        closesocket(socket_);
        socket_ = INVALID_SOCKET;
    }
    pending_.clear();
}

void BoardSession::OfferTimeUp() {
    // Once the client is open or the session over, a late timer changes nothing.
    if (!clientOpened_ && !done())
        Finish(Outcome::NotABoard, boardName_ + " did not offer the Trovanda GUI protocol: it "
                                                "is not a Trovanda board");
}

void BoardSession::Quit() {
    Finish(Outcome::Ended, "the caller quit");
}

} // namespace trovanda::term
