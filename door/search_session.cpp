// One Archie search of one node: look-up, connection, optional proxy, login, the set commands and
// find one prompt after the other, capture of the answer, quit. RunSearch starts it; from then on
// the node's transfer window moves it on, one message at a time.
#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "command_lines.h"
#include "configuration.h"
#include "exports.h"
#include "frames.h"
#include "host_commands.h"
#include "search_messages.h"
#include "session_steps.h"
#include "session_table.h"
#include "telnet.h"
#include "text_buffers.h"
#include "winsock_services.h"

enum {
    kReceiveSize = 246,      // one recv per FD_READ; a filtered block fits frame 1200242
    kCtrlC = 3,              // the caller's key that aborts a search
    kLogLineSize = 256,      // "connected to " and a server name
    kMostStaleMessages = 64, // bound of the queue sweep at a search's start
};

// Shows a text the search's way: a line on the caller's screen, or a frame to the GUI client.
static void ShowText(NodeSession DOOR_FAR* session, const char DOOR_FAR* frameCode,
                     const char DOOR_FAR* text) {
    if (session->textMode)
        PrintLine(session->hostWindow, text);
    else
        SendFrame(session->hostWindow, frameCode, text);
}

// Shows the message in lastErrorText as the end of the search and writes it to the host's log.
static void ReportError(NodeSession DOOR_FAR* session) {
    ShowText(session, kFrameSearchEndDigits, lastErrorText);
    HostLog(session->hostWindow, lastErrorText);
}

static void ReportSocketError(NodeSession DOOR_FAR* session, const char DOOR_FAR* format,
                              DoorLong code) {
    wsprintf(lastErrorText, format, SocketErrorName(code));
    ReportError(session);
}

static void CloseSearchSocket(NodeSession DOOR_FAR* session) {
    if (session->socket != INVALID_SOCKET) {
        closesocket(session->socket);
        session->socket = INVALID_SOCKET;
    }
}

static void CancelLookup(NodeSession DOOR_FAR* session) {
    if (session->resolveTask != 0) {
        WSACancelAsyncRequest(session->resolveTask);
        session->resolveTask = 0;
    }
}

// The server has closed the connection: not an error, the caller or client just sees it end.
static void ConnectionClosed(NodeSession DOOR_FAR* session) {
    CloseSearchSocket(session);
    session->finished = 1;
    if (session->textMode)
        PrintLine(session->hostWindow, "connection closed");
    else
        SendFrame(session->hostWindow, kFrameSearchEndDigits, " ");
}

static void SendStep(HWND window, UINT step) {
    SendMessage(window, step, 0, 0);
}

// What a received block says to the search. The rules read the block behind the line it
// continues (the carried tail of earlier blocks, lineTail) and count a pattern when it ends in
// the block: one that lies wholly in the block is found as the block alone shows it, one that a
// block boundary has cut is found in the block that completes it, and none is found twice. All
// patterns are case-sensitive.
struct BlockSigns {
    DoorInt lastLogin;       // "ast " ends in the block: a "Last login" line, not a login question
    DoorInt lastLoginOnLine; // "ast " in the carried start of the line the block continues
    DoorInt loginOnLine;     // "ogin: " ends in the block on that line, before the block's first LF
    DoorInt loginAfterLine;  // "ogin: " ends in the block after its first line feed
    DoorInt passwordPrompt;  // "assword: " ends in the block
    DoorInt archiePrompt;    // the Archie prompt's ">" is in the block (see ReadBlockSigns)
    DoorInt lastLineStart;   // where the text's last line begins: after its last LF, or 0
};

static DoorInt StartsWith(const char DOOR_FAR* text, const char DOOR_FAR* pattern) {
    while (*pattern) {
        if (*text++ != *pattern++)
            return 0;
    }
    return 1;
}

// One pass over text (the carried tail, blockStart bytes, then the block) finds every pattern:
// the relay runs this on every block of the answer.
//
// The Archie prompt: behind the last "rchie" a ">" comes before any line feed, and nothing from
// the start of that line to the ">" is a blank. A prompt is the first thing on its line ("archie>
// ", "FUNET-archie> ", with or without the echo of a command after it), while the same letters
// inside a line of text are not a prompt: the answer's "# Search type: sub, Domain: de:archie>."
// or a listed file named "x.archie>y". A line starts after a line feed, or where the server
// writes again after a line of the door's (ForgetLineTail). A line whose start was lost
// (lineStartLost) has run too long to be a prompt's.
static void ReadBlockSigns(const char DOOR_FAR* text, DoorInt blockStart, DoorInt lineStartLost,
                           BlockSigns DOOR_FAR* signs) {
    signs->lastLogin = 0;
    signs->lastLoginOnLine = 0;
    signs->loginOnLine = 0;
    signs->loginAfterLine = 0;
    signs->passwordPrompt = 0;
    signs->archiePrompt = 0;
    signs->lastLineStart = 0;
    const char DOOR_FAR* block = text + blockStart;
    const char DOOR_FAR* lastArchie = 0;
    DoorInt blankOnLine = lineStartLost; // a blank between the line's start and here
    DoorInt blankBeforeArchie = 1;
    DoorInt blockLineEnded = 0; // the block's first line feed lies behind
    for (const char DOOR_FAR* at = text; *at; ++at) {
        switch (*at) {
        case '\n':
            blankOnLine = 0;
            signs->lastLineStart = (DoorInt)(at - text) + 1;
            if (at >= block)
                blockLineEnded = 1;
            break;
        case ' ':
        case '\t':
            blankOnLine = 1;
            break;
        case 'a':
            if (StartsWith(at, "ast ")) {
                if (at + 4 > block)
                    signs->lastLogin = 1;
                else
                    signs->lastLoginOnLine = 1;
            }
            if (at + 9 > block && StartsWith(at, "assword: "))
                signs->passwordPrompt = 1;
            break;
        case 'o':
            if (at + 6 > block && StartsWith(at, "ogin: ")) {
                if (blockLineEnded)
                    signs->loginAfterLine = 1;
                else
                    signs->loginOnLine = 1;
            }
            break;
        case 'r':
            if (StartsWith(at, "rchie")) {
                lastArchie = at;
                blankBeforeArchie = blankOnLine;
            }
            break;
        default:
            break;
        }
    }
    if (lastArchie == 0 || blankBeforeArchie)
        return;
    for (const char DOOR_FAR* after = lastArchie + 5; *after; ++after) {
        if (*after == '>') {
            signs->archiePrompt = after >= block; // one in the tail was seen with its own block
            return;
        }
        if (*after == '\n' || *after == ' ' || *after == '\t')
            return;
    }
}

// The login question of the block: "ogin: " where no "ast " marks a "Last login" line. A
// "Last login" line cut by the block boundary is still that line: an "ast " in its carried start
// counts for an "ogin: " on the same line.
static DoorInt AsksForLogin(const BlockSigns DOOR_FAR* signs) {
    if (signs->lastLogin)
        return 0;
    return signs->loginAfterLine || (signs->loginOnLine && !signs->lastLoginOnLine);
}

// The login ends at the first Archie prompt, which runs the first command step. Only until then
// are "ogin: " and "assword: " questions: after it the server echoes the door's own commands and
// lists names the door did not choose.
static DoorInt InLogin(const NodeSession DOOR_FAR* session) {
    return session->nextStep == MSG_SET_DOMAIN;
}

// Carries the line the text ends in over to the next block: the text after its last line feed,
// or the whole line so far when the block had none, cut to the last kLineTailSize - 1 bytes and
// marked when its start no longer fits.
static void CarryLineTail(NodeSession DOOR_FAR* session, const char DOOR_FAR* text, DoorInt length,
                          DoorInt lastLineStart) {
    DoorInt cut = lastLineStart == 0 ? session->lineTailCut : 0;
    DoorInt start = lastLineStart;
    if (length - start > kLineTailSize - 1) {
        start = length - (kLineTailSize - 1);
        cut = 1;
    }
    CopyBytes(session->lineTail, text + start, length - start);
    session->lineTail[length - start] = 0;
    session->lineTailCut = cut;
}

// A line the door sends ends the line in progress: what the server writes after it begins a new
// one, even where it echoes nothing and starts with no line feed ("login: " and then "archie> ").
static void ForgetLineTail(NodeSession DOOR_FAR* session) {
    session->lineTail[0] = 0;
    session->lineTailCut = 0;
}

// The common rule of the command steps: nothing goes out once the search has ended; a command
// that cannot be sent ends it; a sent command waits for the next prompt.
static void SendCommandStep(NodeSession DOOR_FAR* session, HWND window, const char DOOR_FAR* line,
                            DoorInt nextStep) {
    if (session->finished) {
        SendStep(window, MSG_FINISH);
        return;
    }
    if (!SendText(session->socket, line)) {
        session->finished = 1;
        SendStep(window, MSG_FINISH);
        return;
    }
    ForgetLineTail(session);
    session->nextStep = nextStep;
}

static void SendSettingStep(NodeSession DOOR_FAR* session, HWND window,
                            const char DOOR_FAR* command, const char DOOR_FAR* value,
                            DoorInt nextStep) {
    char line[kCommandLineSize];
    BuildCommandLine(line, kCommandLineSize, command, value, "\r\n");
    SendCommandStep(session, window, line, nextStep);
}

// Text mode: the answer goes into the node's results file. A file that cannot be made is reported
// now and its name forgotten, so that the end of the search offers no download of a file that
// does not exist. GUI mode: the answer goes to the client as frames.
static void StartCapture(NodeSession DOOR_FAR* session) {
    if (!session->textMode) {
        session->resultsFile = 0;
        return;
    }
    wsprintf(session->resultsFileName, "TRV|NODE#|%d.txt", (int)session->settings.searchCounter);
    HostExpandMacros(session->hostWindow, session->resultsFileName);
    session->resultsFileName[kResultsFileNameSize - 1] = 0;
    session->resultsFile = _open(session->resultsFileName,
                                 _O_RDWR | _O_BINARY | _O_CREAT | _O_TRUNC, _S_IREAD | _S_IWRITE);
    if (session->resultsFile != -1) {
        session->ownsResultsFile = 1;
        return;
    }
    CopyText(lastErrorText, "Could not create the results file ", kLastErrorTextSize);
    AppendText(lastErrorText, session->resultsFileName, kLastErrorTextSize);
    PrintLine(session->hostWindow, lastErrorText);
    HostLog(session->hostWindow, lastErrorText);
    session->resultsFileName[0] = 0;
}

// Closes the results file if this search opened one: GUI mode's mark 0 is no file, and a slot
// that a GUI search left holding it must not close the host's descriptor 0.
static void CloseResultsFile(NodeSession DOOR_FAR* session) {
    if (session->ownsResultsFile) {
        _close(session->resultsFile);
        session->ownsResultsFile = 0;
    }
    session->resultsFile = -1;
}

// A results file that takes less than the whole block (a full disk, a failed write) holds a cut
// answer: the capture stops, the caller and the host log are told, and the file is deleted and its
// name forgotten, so that the end of the search offers no download of it. The search goes on to
// its quit.
static void WriteResults(NodeSession DOOR_FAR* session, const char DOOR_FAR* text, DoorInt length) {
    if (_write(session->resultsFile, text, (unsigned)length) == length)
        return;
    CloseResultsFile(session);
    _unlink(session->resultsFileName);
    CopyText(lastErrorText, "Could not write the results file ", kLastErrorTextSize);
    AppendText(lastErrorText, session->resultsFileName, kLastErrorTextSize);
    PrintLine(session->hostWindow, "");
    PrintLine(session->hostWindow, lastErrorText);
    HostLog(session->hostWindow, lastErrorText);
    session->resultsFileName[0] = 0;
}

static void SendFindStep(NodeSession DOOR_FAR* session, HWND window) {
    if (session->finished) {
        SendStep(window, MSG_FINISH);
        return;
    }
    StartCapture(session);
    char line[kCommandLineSize];
    BuildCommandLine(line, kCommandLineSize, "find ", session->settings.findText, "\r\n");
    SendCommandStep(session, window, line, MSG_FINISH);
}

static const char* MethodKeyword(DoorInt method) {
    return (method >= 0 && method < kMethodCount) ? kMethodKeywords[method] : kMethodKeywords[0];
}

static const char* SortKeyword(DoorInt sortOrder) {
    return (sortOrder >= 0 && sortOrder < kSortOrderCount) ? kSortKeywords[sortOrder]
                                                           : kSortKeywords[0];
}

// Tells the proxy which Archie server to connect to: "ProxyPrefix server" and CR LF, in one send.
static void SendProxyTarget(NodeSession DOOR_FAR* session) {
    char prefix[kShortTextSize + 1];
    prefix[0] = 0;
    if (doorConfig.proxyPrefix[0] != 0) {
        CopyText(prefix, doorConfig.proxyPrefix, kShortTextSize + 1);
        AppendText(prefix, " ", kShortTextSize + 1);
    }
    char line[kCommandLineSize];
    BuildCommandLine(line, kCommandLineSize, prefix, session->settings.server, "\r\n");
    SendText(session->socket, line);
}

static void WriteTrace(const char DOOR_FAR* text, DoorInt length) {
    _write(traceLog, "<--\r\n", 5);
    _write(traceLog, text, (unsigned)length);
    _write(traceLog, "---\r\n", 5);
}

// One FD_READ: one recv, the telnet filter, then the text goes to its readers and moves the
// search on.
static void ReceiveBlock(NodeSession DOOR_FAR* session, HWND window) {
    // The block is received behind the line it continues, so that the rules read both as one.
    char text[kLineTailSize - 1 + kReceiveSize + 1];
    DoorInt tailLength = 0;
    while (tailLength < kLineTailSize - 1 && session->lineTail[tailLength])
        ++tailLength;
    CopyBytes(text, session->lineTail, tailLength);
    char DOOR_FAR* block = text + tailLength;
    int received = recv(session->socket, block, kReceiveSize, 0);
    if (received == SOCKET_ERROR) {
        DoorLong error = WSAGetLastError();
        if (error == WSAEWOULDBLOCK)
            return; // nothing to read after all; a later FD_READ brings it
        CloseSearchSocket(session);
        session->finished = 1;
        ReportSocketError(session, "Error %s from the recv() function", error);
        return;
    }
    if (received == 0) {
        ConnectionClosed(session);
        return;
    }
    DoorInt length = TelnetReceive(&session->telnet, block, received);
    if (length <= 0)
        return;
    block[length] = 0;

    // The proxy's own blocks are its business: neither shown, captured nor traced.
    if (session->proxyLoginPending) {
        if (FindText(block, doorConfig.proxyPrompt) != 0) {
            SendProxyTarget(session);
            session->proxyLoginPending = 0;
        }
        return;
    }

    if (session->textMode)
        PrintText(session->hostWindow, block);
    if (session->resultsFile != -1) {
        if (session->textMode)
            WriteResults(session, block, length);
        else
            SendFrame(session->hostWindow, kFrameResultTextDigits, block);
    }
    if (traceLog != -1)
        WriteTrace(block, length);

    BlockSigns signs;
    ReadBlockSigns(text, tailLength, session->lineTailCut, &signs);
    CarryLineTail(session, text, tailLength + length, signs.lastLineStart);
    if (InLogin(session) && AsksForLogin(&signs)) {
        ForgetLineTail(session);
        if (!SendText(session->socket, "archie\r\n"))
            session->finished = 1;
    }
    if (InLogin(session) && signs.passwordPrompt) {
        ForgetLineTail(session);
        if (!SendText(session->socket, "\r\n")) {
            session->finished = 1;
            SendStep(window, MSG_FINISH);
            return;
        }
    }
    if (session->finished) {
        SendStep(window, MSG_FINISH);
        return;
    }
    if (signs.archiePrompt && session->nextStep != 0)
        SendStep(window, (UINT)session->nextStep);
}

static void ConnectionMade(NodeSession DOOR_FAR* session) {
    if (!session->textMode)
        SendFrame(session->hostWindow, kFrameProgressDigits, "logging in");
    char line[kLogLineSize];
    CopyText(line, "connected to ", kLogLineSize);
    AppendText(line, session->settings.server, kLogLineSize);
    HostLog(session->hostWindow, line);
}

static void ConnectionFailed(NodeSession DOOR_FAR* session, DoorLong error) {
    CloseSearchSocket(session);
    session->finished = 1;
    ReportSocketError(session, "Error %s occurred while connecting socket", error);
}

static void HandleSocketEvent(NodeSession DOOR_FAR* session, HWND window, WPARAM wParam,
                              LPARAM lParam) {
    // A notification posted for a socket that is no longer the node's (closed by a finished
    // search, or by a new search that replaced it) belongs to nothing: it is dropped.
    if (session->socket == INVALID_SOCKET || (SOCKET)wParam != session->socket)
        return;
    WSAAsyncSelect(session->socket, window, MSG_SOCKET_EVENT, 0);
    DoorLong event = WSAGETSELECTEVENT(lParam);
    DoorLong error = WSAGETSELECTERROR(lParam);
    if (event == FD_CONNECT) {
        if (error == 0)
            ConnectionMade(session);
        else
            ConnectionFailed(session, error);
    } else if (event == FD_READ) {
        ReceiveBlock(session, window);
    } else if (event == FD_CLOSE) {
        ConnectionClosed(session);
    }
    if (session->socket != INVALID_SOCKET)
        WSAAsyncSelect(session->socket, window, MSG_SOCKET_EVENT, FD_READ | FD_CLOSE);
}

static void HandleLookupDone(NodeSession DOOR_FAR* session, HWND window, WPARAM wParam,
                             LPARAM lParam) {
    // Only the answer to the look-up the node is waiting for counts; a cancelled or replaced
    // look-up must not connect a search that has ended or overwrite a newer search's socket.
    if (session->resolveTask == 0 || (HANDLE)wParam != session->resolveTask)
        return;
    session->resolveTask = 0;
    DoorLong error = WSAGETASYNCERROR(lParam);
    const struct hostent DOOR_FAR* entry = (const struct hostent DOOR_FAR*)session->hostEntryBuffer;
    if (error == 0 && (entry->h_addr_list == 0 || entry->h_addr_list[0] == 0))
        error = WSANO_DATA;
    if (error != 0) {
        session->finished = 1;
        ReportSocketError(session, "Error %s while resolving address", error);
        return;
    }
    CopyBytes((char DOOR_FAR*)&session->serverAddress.sin_addr, entry->h_addr_list[0], 4);
    SendStep(window, MSG_CONNECT);
}

static void Connect(NodeSession DOOR_FAR* session, HWND window) {
    session->resolveTask = 0;
    if (session->finished)
        return; // the search ended while its address was being found
    CloseSearchSocket(session);
    session->socket = socket(AF_INET, SOCK_STREAM, IPPROTO_TCP);
    if (session->socket == INVALID_SOCKET) {
        DoorLong error = WSAGetLastError();
        session->finished = 1;
        ReportSocketError(session, "Error %s occurred while creating socket", error);
        return;
    }
    SetOutOfBandInline(session->socket);
    session->serverAddress.sin_family = AF_INET;
    session->serverAddress.sin_port =
        session->proxyLoginPending ? doorConfig.proxyPort : session->serverPort;
    ShowText(session, kFrameProgressDigits, "connecting");
    WSAAsyncSelect(session->socket, window, MSG_SOCKET_EVENT, FD_READ | FD_CONNECT | FD_CLOSE);
    if (connect(session->socket, (const struct sockaddr DOOR_FAR*)&session->serverAddress,
                sizeof session->serverAddress) != SOCKET_ERROR)
        return;
    // A connect that fails at once (an address or port no connection can have) posts no
    // FD_CONNECT: without this the search would wait for ever. WSAEWOULDBLOCK alone means the
    // connection is under way (in Windows Sockets 1.1 WSAEINPROGRESS is another blocking call).
    DoorLong error = WSAGetLastError();
    if (error != WSAEWOULDBLOCK)
        ConnectionFailed(session, error);
}

static void FinishSearch(NodeSession DOOR_FAR* session) {
    CancelLookup(session); // a look-up that answers later must not connect an ended search
    CloseResultsFile(session);
    DoorInt wasRunning = !session->finished;
    if (wasRunning)
        SendText(session->socket, "quit\n");
    CloseSearchSocket(session);
    if (wasRunning)
        session->nextStep = 0; // the mark of a search that ended with its quit
    session->finished = 1;
    SendFrame(session->hostWindow, kFrameSearchEndDigits, " ");
}

static void HandleDestroy(NodeSession DOOR_FAR* session) {
    session->transferWindow = 0;
    CancelLookup(session);
    CloseSearchSocket(session);
}

LRESULT WINAPI TransferProc(DoorWindow window, DoorMessage message, DoorWParam wParam,
                            LPARAM lParam) {
    DoorInt slot = window != 0 ? FindSessionByTransferWindow(window) : -1;
    if (slot >= 0) {
        NodeSession DOOR_FAR* session = &SessionTable[slot];
        SearchSettings DOOR_FAR* settings = &session->settings;
        switch (message) {
        case WM_DESTROY:
            HandleDestroy(session);
            break;
        case MSG_SOCKET_EVENT:
            HandleSocketEvent(session, window, wParam, lParam);
            break;
        case MSG_LOOKUP_DONE:
            HandleLookupDone(session, window, wParam, lParam);
            break;
        case MSG_CONNECT:
            Connect(session, window);
            break;
        case MSG_SET_DOMAIN:
            if (settings->domain[0] == 0)
                SendStep(window, MSG_SET_PATH);
            else
                SendSettingStep(session, window, "set match_domain ", settings->domain,
                                MSG_SET_PATH);
            break;
        case MSG_SET_PATH:
            if (settings->path[0] == 0)
                SendStep(window, MSG_SET_SEARCH);
            else
                SendSettingStep(session, window, "set match_path ", settings->path, MSG_SET_SEARCH);
            break;
        case MSG_SET_SEARCH:
            SendSettingStep(session, window, "set search ", MethodKeyword(settings->method),
                            MSG_SET_SORT);
            break;
        case MSG_SET_SORT:
            SendSettingStep(session, window, "set sortby ", SortKeyword(settings->sortOrder),
                            MSG_UNSET_PAGER);
            break;
        case MSG_UNSET_PAGER:
            SendCommandStep(session, window, "unset pager\r\n", MSG_FIND);
            break;
        case MSG_FIND:
            SendFindStep(session, window);
            break;
        case MSG_FINISH:
            FinishSearch(session);
            break;
        default:
            break;
        }
    }
    return DefWindowProc(window, message, wParam, lParam);
}

// Name and port of the first connection: the proxy, or the Archie server. The port is read from a
// copy, so that server keeps its ":port" for the menu and the node's next search.
static void ChooseTarget(NodeSession DOOR_FAR* session, char DOOR_FAR* name) {
    if (doorConfig.proxyAddress[0] != 0) {
        session->proxyLoginPending = 1;
        CopyText(name, doorConfig.proxyAddress, kServerSize);
        return;
    }
    session->proxyLoginPending = 0;
    CopyText(name, session->settings.server, kServerSize);
    DoorLong port = CutPortFromName(name);
    session->serverPort = htons((u_short)(port & 0xFFFF));
}

// Text mode: the search runs while the door waits here; Ctrl-C or the loss of the caller ends it.
static void WaitForSearch(NodeSession DOOR_FAR* session) {
    HWND hostWindow = session->hostWindow;
    while (!session->finished) {
        HostYield(hostWindow);
        if (HostCarrierLost(hostWindow))
            session->finished = 1;
        if (HostKeyWaiting(hostWindow) && HostReadKey(hostWindow) == kCtrlC) {
            session->finished = 1;
            SendStep(session->transferWindow, MSG_FINISH);
            PrintLine(hostWindow, "");
        }
    }
}

// Text mode, after the search: the download of the captured answer, for a search that ended with
// its quit and whose results file exists; the file is deleted either way.
static void OfferResults(NodeSession DOOR_FAR* session) {
    HWND hostWindow = session->hostWindow;
    CloseResultsFile(session);
    if (session->nextStep != 0 || session->resultsFileName[0] == 0) {
        HostPause(hostWindow);
    } else {
        PrintLine(hostWindow, "");
        PrintText(hostWindow, doorConfig.getByZ);
        if (HostAskYesNo(hostWindow))
            HostSendFile(hostWindow, session->resultsFileName);
        PrintLine(hostWindow, "");
    }
    if (session->resultsFileName[0] != 0)
        _unlink(session->resultsFileName);
}

// Notifications that a closed socket or a cancelled look-up of an earlier search had already
// queued are dropped before the new search begins: its socket may well get the old one's number,
// and would take an old FD_CLOSE or FD_CONNECT for its own.
static void DropQueuedNotifications(HWND window) {
    if (window == 0)
        return;
    MSG message;
    for (DoorInt i = 0; i < kMostStaleMessages; ++i) {
        if (!PeekMessage(&message, window, MSG_SOCKET_EVENT, MSG_LOOKUP_DONE, PM_REMOVE))
            break;
    }
}

// Releases what a search holds: its look-up, its socket, and a results file it opened, which is
// deleted.
static void ReleaseSearch(NodeSession DOOR_FAR* session) {
    CancelLookup(session);
    CloseSearchSocket(session);
    DoorInt hadResultsFile = session->ownsResultsFile;
    CloseResultsFile(session);
    if (hadResultsFile && session->resultsFileName[0] != 0)
        _unlink(session->resultsFileName);
    session->resultsFileName[0] = 0;
}

void ClearSearchState(NodeSession DOOR_FAR* session) {
    ReleaseSearch(session);
    session->proxyLoginPending = 0;
    session->nextStep = 0;
    session->finished = 0;
    ForgetLineTail(session);
}

void RunSearch(NodeSession DOOR_FAR* session) {
    HWND hostWindow = session->hostWindow;

    ReleaseSearch(session); // what a previous search left; nothing is captured before find
    DropQueuedNotifications(session->transferWindow);

    if (session->textMode) {
        ShowScreenHeader(hostWindow);
        PrintText(hostWindow, "Server: ");
        PrintLine(hostWindow, session->settings.server);
        PrintLine(hostWindow, "<ctrl-c> = disconnect");
    }
    if (doorConfig.dialUp[0] != 0) {
        ShowText(session, kFrameProgressDigits, doorConfig.pleaseWait);
        HostDialUp(hostWindow, doorConfig.dialUp);
    }

    char name[kServerSize];
    ChooseTarget(session, name);
    TelnetReset(&session->telnet);
    ForgetLineTail(session);
    session->finished = 0;
    session->nextStep = MSG_SET_DOMAIN;

    session->serverAddress.sin_addr.s_addr = inet_addr(name);
    if (session->serverAddress.sin_addr.s_addr != INADDR_NONE) {
        SendStep(session->transferWindow, MSG_CONNECT);
    } else {
        CopyText(lastErrorText, "looking up host name", kLastErrorTextSize);
        ShowText(session, kFrameProgressDigits, lastErrorText);
        session->resolveTask = WSAAsyncGetHostByName(session->transferWindow, MSG_LOOKUP_DONE, name,
                                                     session->hostEntryBuffer, kHostEntrySize);
        if (session->resolveTask == 0) {
            DoorLong error = WSAGetLastError();
            session->finished = 1;
            ReportSocketError(session, "Error %s while resolving address", error);
        }
    }

    if (session->textMode) {
        WaitForSearch(session);
        OfferResults(session);
    }
    AdvanceSearchCounter(&session->settings);
}
