/*
 * Holds the plug-in's shared state and answers control colour requests with a brush that the
 * session start creates and the session end deletes.
 */
#include "client_state.h"


ClientState clientState;

DoorInt StartClientLibrary(HINSTANCE instance) {
    clientState.instance = instance;
    return 1;
}

HBRUSH PaintControlColours(HDC dc) {
    SetBkColor(dc, CLIENT_BACKGROUND);
    SetTextColor(dc, CLIENT_TEXT);
    return clientState.backgroundBrush;
}

DoorInt IsControlColourMessage(UINT message) {
    return message >= WM_CTLCOLORMSGBOX && message <= WM_CTLCOLORSTATIC;
}
