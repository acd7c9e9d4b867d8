/*
 * Hands the slots of a fixed table to host windows and manages what a slot holds beyond one
 * search. ClaimSession comes first, since it finds or initialises the slot that PrepareSession
 * then fills. The trace log is shared by the slots through a user count, while a Windows Sockets
 * start belongs to one slot; a flag in the slot records each, so a repeated release does nothing.
 */
#include "session_table.h"

#include <fcntl.h>
#include <io.h>
#include <sys/stat.h>

#include "configuration.h"
#include "text_buffers.h"
#include "winsock_services.h"

NodeSession SessionTable[kSessionSlots];
ResultsBuffer ResultsBuffers[kSessionSlots];
HINSTANCE doorInstance;
DoorFile traceLog = -1;
static DoorInt traceLogUsers;

static void ClearSlot(NodeSession DOOR_FAR* session) {
    unsigned char DOOR_FAR* bytes = (unsigned char DOOR_FAR*)session;
    for (unsigned i = 0; i < sizeof(NodeSession); ++i)
        bytes[i] = 0;
}

// A node that already has a slot gets it back uncleared, so the window, Windows Sockets start and
// log reference it still holds can be released later.
DoorInt ClaimSession(DoorWindow hostWindow) {
    DoorInt found = FindSessionByHostWindow(hostWindow);
    if (found >= 0)
        return found;
    for (DoorInt i = 0; i < kSessionSlots; ++i) {
        NodeSession DOOR_FAR* session = &SessionTable[i];
        if (session->hostWindow == 0) {
            ClearSlot(session);
            session->hostWindow = hostWindow;
            session->telnet.session = session;
            // Zero from ClearSlot would not mean "none" here: a resultsFile of 0 counts as a
            // running capture.
            session->socket = INVALID_SOCKET;
            session->resultsFile = -1;
            return i;
        }
    }
    return -1;
}

DoorInt FindSessionByHostWindow(DoorWindow hostWindow) {
    // Free slots hold 0, so a search for 0 would return the first free one as a match.
    if (hostWindow == 0)
        return -1;
    for (DoorInt i = 0; i < kSessionSlots; ++i) {
        if (SessionTable[i].hostWindow == hostWindow)
            return i;
    }
    return -1;
}

// The window must not be 0, which would match a slot without a transfer window; TransferProc tests
// for that before it calls.
DoorInt FindSessionByTransferWindow(DoorWindow window) {
    for (DoorInt i = 0; i < kSessionSlots; ++i) {
        if (SessionTable[i].transferWindow == window)
            return i;
    }
    return -1;
}

void ResetSearchSettings(SearchSettings DOOR_FAR* settings) {
    settings->searchCounter = 1;
    CopyText(settings->server, doorConfig.defaultServer, kServerSize);
    settings->domain[0] = 0;
    settings->path[0] = 0;
    settings->findText[0] = 0;
    settings->method = 0;
    settings->sortOrder = 0;
}

void AdvanceSearchCounter(SearchSettings DOOR_FAR* settings) {
    // Tested before the increment, because a signed value must not be counted past its maximum.
    if (settings->searchCounter == DOOR_INT_MAX)
        settings->searchCounter = 1;
    else
        ++settings->searchCounter;
}

void PrepareSession(NodeSession DOOR_FAR* session, DoorInt textMode) {
    session->textMode = textMode;
    session->telnet.terminalTypeEnabled = 0;
    session->telnet.windowWidth = 80;
    session->telnet.windowHeight = 25;
    ResetSearchSettings(&session->settings);
    // DestroyWindow sends WM_DESTROY before it returns: TransferProc still finds the slot by this
    // handle, sets it to 0 and ends the search, so the socket is gone before Windows Sockets is
    // released below.
    if (session->transferWindow != 0)
        DestroyWindow(session->transferWindow); // a window left by an earlier start of this node
    // and the Windows Sockets start that earlier session still holds, so that this session's
    // start is the slot's only one and its end cleans up exactly what was started.
    ReleaseWinsock(session);
    session->transferWindow =
        CreateWindowEx(0, "ArchieTransfer", "0", 0, CW_USEDEFAULT, CW_USEDEFAULT, CW_USEDEFAULT,
                       CW_USEDEFAULT, 0, 0, doorInstance, 0);
}

void AcquireTraceLog(NodeSession DOOR_FAR* session) {
    if (doorConfig.logFile[0] == 0 || session->holdsTraceLog)
        return;
    if (traceLog == -1)
        traceLog = _open(doorConfig.logFile, _O_RDWR | _O_BINARY | _O_CREAT | _O_TRUNC,
                         _S_IREAD | _S_IWRITE);
    if (traceLog == -1)
        return;
    // Counted only once the file is open, so after a failed open the slot owes no release and a
    // later call tries again.
    session->holdsTraceLog = 1;
    ++traceLogUsers;
}

void ReleaseTraceLog(NodeSession DOOR_FAR* session) {
    if (!session->holdsTraceLog)
        return;
    session->holdsTraceLog = 0;
    // With two users the first release leaves 1 and keeps the file open; the second leaves 0 and
    // closes it.
    if (--traceLogUsers > 0)
        return;
    traceLogUsers = 0;
    if (traceLog != -1) {
        _close(traceLog);
        traceLog = -1;
    }
}

DoorInt ReleaseWinsock(NodeSession DOOR_FAR* session) {
    if (!session->winsockStarted)
        return 1;
    // Cleared before the cleanup, so a failed one is not repeated for the same start.
    session->winsockStarted = 0;
    return StopWinsock();
}
