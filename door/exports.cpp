#include "exports.h"

#include "configuration.h"
#include "host_commands.h"
#include "menu.h"
#include "search_end.h"
#include "search_session.h"
#include "session_table.h"
#include "winsock_services.h"

void StartDoorLibrary(HINSTANCE instance) {
    doorInstance = instance;
    for (DoorInt i = 0; i < kSessionSlots; ++i)
        SessionTable[i].hostWindow = 0;
    WNDCLASS windowClass;
    windowClass.style = 0;
    // The same function in both profiles; in trovan its arguments are the 16-bit ones.
    windowClass.lpfnWndProc = (WNDPROC)(void (*)(void))TransferProc;
    windowClass.cbClsExtra = 0;
    windowClass.cbWndExtra = 0;
    windowClass.hInstance = instance;
    windowClass.hIcon = 0;
    windowClass.hCursor = 0;
    windowClass.hbrBackground = 0;
    windowClass.lpszMenuName = 0;
    windowClass.lpszClassName = "ArchieTransfer";
    RegisterClass(&windowClass);
}

// Everything a session of this slot still holds, released so that nothing is left behind: the
// trace log reference, the transfer window (whose destruction ends a running search), the search's
// look-up and socket, the slot's Windows Sockets start, and last the slot itself.
static void EndSession(DoorWindow hostWindow, NodeSession DOOR_FAR* session) {
    ReleaseTraceLog(session);
    if (session->transferWindow != 0)
        DestroyWindow(session->transferWindow);
    session->transferWindow = 0;
    EndSearch(session, kEndWindowGone); // also when the slot had no transfer window
    if (!ReleaseWinsock(session))
        HostLog(hostWindow, lastErrorText);
    session->hostWindow = 0;
}

LRESULT WINAPI POWERBBS_MAIN(DoorWindow hostWindow) {
    ReadConfiguration();
    HostLog(hostWindow, "* Trovanda - start");
    DoorInt slot = ClaimSession(hostWindow);
    if (slot < 0) {
        PrintLine(hostWindow, "Too many Trovanda users currently online, try again later");
        HostLog(hostWindow, "Too many Trovanda users currently online, try again later");
        return HostLog(hostWindow, "* Trovanda - stop");
    }
    NodeSession DOOR_FAR* session = &SessionTable[slot];
    // A node that starts again while it holds its slot may have left a search in it (a GUI session
    // the host never ended): its socket, its results file, or GUI mode's capture mark 0.
    ClearSearchState(session);
    PrepareSession(session, 1);
    HostSetActivity(hostWindow, "Internet: Archie");
    if (!StartWinsock()) {
        PrintLine(hostWindow, lastErrorText);
        HostLog(hostWindow, lastErrorText);
        EndSession(hostWindow, session);
        return HostLog(hostWindow, "* Trovanda - stop");
    }
    session->winsockStarted = 1;
    AcquireTraceLog(session);

    while (RunMenu(session)) {
        HostYield(hostWindow);
        if (HostCarrierLost(hostWindow))
            break;
        RunSearch(session);
        HostYield(hostWindow);
        if (HostCarrierLost(hostWindow))
            break;
    }

    EndSession(hostWindow, session);
    return HostLog(hostWindow, "* Trovanda - stop");
}

LRESULT WINAPI POWERBBS_END(DoorWindow hostWindow, DoorInt) {
    // Finds the node's slot without claiming one: an end for a node that has no slot (one that
    // was turned away, or whose session already ended) must not take a slot nor end Windows
    // Sockets under another node's search.
    DoorInt slot = FindSessionByHostWindow(hostWindow);
    if (slot >= 0)
        EndSession(hostWindow, &SessionTable[slot]);
    return HostLog(hostWindow, "* Trovanda - stop");
}
