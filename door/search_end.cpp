/*
 * Takes a search from running to ended and tells the caller or client about it. FailSearch formats
 * an error into lastErrorText and passes on to EndSearch, which picks the clean-up by reason. The
 * stop reasons come back into EndSearch through the transfer window's MSG_FINISH, and
 * session->finished tells that second pass that the search is already over.
 */
#include "search_end.h"

#include "frames.h"
#include "host_commands.h"
#include "results_capture.h"
#include "search_messages.h"
#include "text_buffers.h"
#include "winsock_services.h"

void ShowText(NodeSession DOOR_FAR* session, const char DOOR_FAR* frameCode,
              const char DOOR_FAR* text) {
    if (session->textMode)
        PrintLine(session->hostWindow, text);
    else
        SendFrame(session->hostWindow, frameCode, text);
}

void SendStep(HWND window, UINT step) {
    SendMessage(window, step, 0, 0);
}

void ReleaseConnection(NodeSession DOOR_FAR* session) {
    if (session->resolveTask != 0) {
        WSACancelAsyncRequest(session->resolveTask);
        // HandleLookupDone drops answers while this is 0, so one already posted cannot connect the
        // ended search. Resetting both fields also makes a repeated call do nothing.
        session->resolveTask = 0;
    }
    if (session->socket != INVALID_SOCKET) {
        closesocket(session->socket);
        session->socket = INVALID_SOCKET;
    }
}

void EndSearch(NodeSession DOOR_FAR* session, SearchEnd reason) {
    HWND hostWindow = session->hostWindow;
    switch (reason) {
    case kEndQuit:
        // Must run before finished is set below, because the buffered rest of the answer is
        // written only while finished is 0.
        FinishResultsFile(session);
        if (!session->finished) {
            SendText(session->socket, "quit\n");
            session->nextStep = 0; // the mark of a search that ended with its quit
        }
        ReleaseConnection(session);
        session->finished = 1;
        SendFrame(hostWindow, kFrameSearchEndDigits, " ");
        break;
    case kEndStopped:
    case kEndCtrlC:
        // Set before the step: SendMessage returns only after MSG_FINISH has been handled, and
        // that pass must already see the mark.
        session->finished = 1;
        SendStep(session->transferWindow, MSG_FINISH); // runs kEndQuit, now without quit
        if (reason == kEndCtrlC)
            PrintLine(hostWindow, "");
        break;
    case kEndCallerGone:
        session->finished = 1;
        break;
    case kEndServerClosed:
        // Not an error: the caller or client just sees it end.
        ReleaseConnection(session);
        session->finished = 1;
        if (session->textMode)
            PrintLine(hostWindow, "connection closed");
        else
            SendFrame(hostWindow, kFrameSearchEndDigits, " ");
        break;
    case kEndFailed:
        ReleaseConnection(session);
        session->finished = 1;
        ShowText(session, kFrameSearchEndDigits, lastErrorText);
        HostLog(hostWindow, lastErrorText);
        break;
    case kEndSuperseded:
        ReleaseConnection(session);
        DeleteResultsFile(session);
        break;
    case kEndWindowGone:
        ReleaseConnection(session);
        break;
    }
}

void FailSearch(NodeSession DOOR_FAR* session, const char DOOR_FAR* format, DoorLong code) {
    // The text has to be in place first, since kEndFailed shows and logs lastErrorText.
    wsprintf(lastErrorText, format, SocketErrorName(code));
    EndSearch(session, kEndFailed);
}
