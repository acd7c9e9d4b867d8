// One Archie search of one node, in the order it runs:
//
//   look-up     RunSearch: a dotted address is used at once, a name is looked up (MSG_LOOKUP_DONE)
//   connect     MSG_CONNECT: socket and connect; FD_CONNECT logs "connected to" the server
//   login       ReceiveBlock: through a proxy, the target line at its prompt; then "archie" at the
//               login question and an empty line at the password question
//   set ...     kCommandSteps, one row per Archie prompt: set match_domain, set match_path,
//               set search, set sortby, unset pager
//   find        the last row: the capture starts and "find" goes out
//   relay       every block to the caller's screen, the capture (results file or frames), the trace
//   quit        MSG_FINISH at the prompt after the answer: "quit", and the end of the search
//   afterwards  text mode: the download question (OfferResults); GUI mode: the end frame was all
//
// RunSearch starts it; from then on the node's transfer window moves it on, one message at a time:
// Windows Sockets posts its notifications there, and each step sends the next one to it. Every end
// of a search, whatever its reason, goes through EndSearch.
#include "search_session.h"

#include <io.h>

#include "command_steps.h"
#include "frames.h"
#include "host_commands.h"
#include "prompt_signs.h"
#include "results_capture.h"
#include "search_connection.h"
#include "search_end.h"
#include "search_messages.h"
#include "session_table.h"
#include "telnet.h"
#include "text_search.h"
#include "winsock_services.h"

enum {
    kMostStaleMessages = 64, // bound of the queue sweep at a search's start
};

static void WriteTrace(const char DOOR_FAR* text, DoorInt length) {
    _write(traceLog, "<--\r\n", 5);
    _write(traceLog, text, (unsigned)length);
    _write(traceLog, "---\r\n", 5);
}

// The caller's screen (text mode), the capture once find has started it (the results file, or a
// frame to the client), and the trace log.
static void RelayBlock(NodeSession DOOR_FAR* session, const char DOOR_FAR* block, DoorInt length) {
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
}

// One FD_READ: the text goes to its readers, then moves the search on: the login answers, and at
// an Archie prompt the step in nextStep.
static void ReceiveBlock(NodeSession DOOR_FAR* session, HWND window) {
    char text[kLineTailSize - 1 + kReceiveSize + 1];
    DoorInt tailLength = PutLineTail(session, text);
    char DOOR_FAR* block = text + tailLength;
    DoorInt length = ReceiveText(session, block);
    if (length == 0)
        return;
    // The proxy's own blocks are its business: neither shown, captured nor traced.
    if (session->proxyLoginPending) {
        AnswerProxy(session, block);
        return;
    }
    RelayBlock(session, block, length);

    BlockSigns signs;
    ReadBlockSigns(text, tailLength, session->lineTailStart, &signs);
    CarryLineTail(session, text, tailLength + length, signs.lastLineStart);
    DoorInt answered = !InLogin(session) || AnswerLogin(session, &signs);
    if (!answered || session->finished) {
        EndSearch(session, kEndStopped);
        return;
    }
    if (signs.archiePrompt && session->nextStep != 0)
        SendStep(window, (UINT)session->nextStep);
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
        EndSearch(session, kEndServerClosed);
    }
    if (session->socket != INVALID_SOCKET)
        WSAAsyncSelect(session->socket, window, MSG_SOCKET_EVENT, FD_READ | FD_CLOSE);
}

LRESULT WINAPI TransferProc(DoorWindow window, DoorMessage message, DoorWParam wParam,
                            LPARAM lParam) {
    DoorInt slot = window != 0 ? FindSessionByTransferWindow(window) : -1;
    if (slot < 0)
        return DefWindowProc(window, message, wParam, lParam);
    NodeSession DOOR_FAR* session = &SessionTable[slot];
    if (message == MSG_SOCKET_EVENT) {
        HandleSocketEvent(session, window, wParam, lParam);
    } else if (message == MSG_LOOKUP_DONE) {
        HandleLookupDone(session, window, wParam, lParam);
    } else if (message == MSG_CONNECT) {
        Connect(session, window);
    } else if (message == MSG_FINISH) {
        EndSearch(session, kEndQuit);
    } else if (message == WM_DESTROY) {
        session->transferWindow = 0;
        EndSearch(session, kEndWindowGone);
    } else {
        const CommandStep DOOR_FAR* row = FindCommandStep(message);
        if (row != 0)
            RunCommandStep(session, row);
    }
    return DefWindowProc(window, message, wParam, lParam);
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

void ClearSearchState(NodeSession DOOR_FAR* session) {
    EndSearch(session, kEndSuperseded);
    session->proxyLoginPending = 0;
    session->nextStep = 0;
    session->finished = 0;
    ForgetLineTail(session, kLineStartKept);
}

void RunSearch(NodeSession DOOR_FAR* session) {
    EndSearch(session, kEndSuperseded); // what an earlier search left
    DropQueuedNotifications(session->transferWindow);
    ShowSearchStart(session);

    char name[kServerSize];
    ChooseTarget(session, name);
    TelnetReset(&session->telnet);
    ForgetLineTail(session, kLineStartKept);
    session->finished = 0;
    session->nextStep = MSG_SET_DOMAIN;
    FindServerAddress(session, name);

    if (session->textMode) {
        WaitForSearch(session);
        OfferResults(session);
    }
    AdvanceSearchCounter(&session->settings);
}
