// The server side of a GUI session: the client's frames fill the node's search form and start its
// searches; the search's own frames go back (search_session.cpp).
#include "configuration.h"
#include "exports.h"
#include "frames.h"
#include "host_commands.h"
#include "method_tokens.h"
#include "search_session.h"
#include "session_table.h"
#include "text_buffers.h"
#include "trovanda_version.h"
#include "winsock_services.h"

LRESULT WINAPI POWERBBS_DLLGUI(DoorWindow hostWindow, DoorLong DOOR_FAR* firstCode,
                               DoorLong DOOR_FAR* lastCode, DoorInt sessionTag) {
    ReadConfiguration();
    *firstCode = kFirstFrameCode;
    *lastCode = kLastFrameCode;
    HostLog(hostWindow, "* Trovanda - start");
    DoorInt slot = ClaimSession(hostWindow);
    if (slot < 0) {
        HostLog(hostWindow, "Too many Trovanda users online");
        RequestGuiEnd(hostWindow, sessionTag);
        return 0;
    }
    NodeSession DOOR_FAR* session = &SessionTable[slot];
    ClearSearchState(session); // what an earlier session of the node left (see POWERBBS_MAIN)
    PrepareSession(session, 0);
    HostSetActivity(hostWindow, "Internet: Archie");
    if (StartWinsock()) {
        session->winsockStarted = 1;
    } else {
        // The client shows result text as it comes, so the error reaches the caller that way;
        // the posted end request closes the session after this call.
        SendFrame(hostWindow, kFrameResultTextDigits, lastErrorText);
        SendFrame(hostWindow, kFrameResultTextDigits, "\r\n");
        HostLog(hostWindow, lastErrorText);
        RequestGuiEnd(hostWindow, sessionTag);
    }
    SendFrame(hostWindow, kFrameSessionOpenDigits, TROVANDA_TITLE);
    AcquireTraceLog(session);
    return 0;
}

LRESULT WINAPI POWERBBS_FRAME(DoorWindow hostWindow, DoorLong code, LPSTR text,
                              DoorInt sessionTag) {
    if (code < kFirstFrameCode || code > kLastFrameCode)
        return 0;
    if (code == kRequestWindowClosing) {
        RequestGuiEnd(hostWindow, sessionTag);
        return 0;
    }
    // A frame finds the node's slot without claiming one: a frame that arrives after the session
    // has ended must not take a slot that no end will free.
    DoorInt slot = FindSessionByHostWindow(hostWindow);
    if (slot < 0 || text == 0)
        return 0;
    NodeSession DOOR_FAR* session = &SessionTable[slot];
    SearchSettings DOOR_FAR* settings = &session->settings;
    if (code == kRequestServer) {
        ResetSearchSettings(settings);
        CopyText(settings->server, text, kServerSize);
    } else if (code == kRequestDomain) {
        CopyText(settings->domain, text, kFieldSize);
    } else if (code == kRequestPath) {
        CopyText(settings->path, text, kFieldSize);
    } else if (code == kRequestMethod) {
        DoorInt method = MethodFromToken(text);
        if (method >= 0)
            settings->method = method;
    } else if (code == kRequestFindText) {
        CopyText(settings->findText, text, kFieldSize);
        RunSearch(session);
    }
    return 0;
}
