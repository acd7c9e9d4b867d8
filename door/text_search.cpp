/*
 * The text-mode side of a search: a start screen, a polling wait that lasts until the session is
 * marked finished, then the offer of the results file, whose name in the session also tells
 * whether there is one.
 */
#include "text_search.h"

#include <io.h>
#include "configuration.h"
#include "frames.h"
#include "host_commands.h"
#include "menu.h"
#include "results_capture.h"
#include "search_end.h"
#include "text_buffers.h"

enum {
    kCtrlC = 3, // the caller's key that aborts a search
};

void WaitForSearch(NodeSession DOOR_FAR* session) {
    HWND hostWindow = session->hostWindow;
    while (!session->finished) {
        HostYield(hostWindow);
        if (HostCarrierLost(hostWindow))
            EndSearch(session, kEndCallerGone);
        // Reading takes the key, so keys other than Ctrl-C are dropped during the wait.
        if (HostKeyWaiting(hostWindow) && HostReadKey(hostWindow) == kCtrlC)
            EndSearch(session, kEndCtrlC);
    }
}

void OfferResults(NodeSession DOOR_FAR* session) {
    HWND hostWindow = session->hostWindow;
    // Closed before the file is sent or deleted.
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
    // Deleted even when the caller declined or was not asked; the name is needed here, so it is
    // cleared afterwards.
    if (session->resultsFileName[0] != 0)
        _unlink(session->resultsFileName);
    session->resultsFileName[0] = 0; // another node may take the name now
}

void ShowSearchStart(NodeSession DOOR_FAR* session) {
    HWND hostWindow = session->hostWindow;
    if (session->textMode) {
        ShowScreenHeader(hostWindow);
        PrintText(hostWindow, "Server: ");
        PrintLine(hostWindow, session->settings.server);
        PrintLine(hostWindow, "<ctrl-c> = disconnect");
    }
    // An empty dialUp means no dialing.
    if (doorConfig.dialUp[0] != 0) {
        ShowText(session, kFrameProgressDigits, doorConfig.pleaseWait);
        HostDialUp(hostWindow, doorConfig.dialUp);
    }
}
