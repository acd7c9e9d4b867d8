// The client's one set of program-wide state, zeroed when the library is loaded. Everything runs
// on the terminal's one thread, inside its calls of the exports and the window procedures.
#pragma once

#include "build_profile.h"
#include "client_platform.h"
#include "result_lines.h"

#include <stdint.h>

struct ClientState {
    HWND hostWindow;        // the terminal's window of POWERBBS_DLLGUI; every frame goes to it
    HWND searchWindow;      // dialog 1, 0 when none
    HWND waitBox;           // dialog 2, "please wait ...", 0 when none
    int16_t sessionOpened;  // the session-open frame of this session has been handled
    HINSTANCE instance;     // the plug-in's module, stored by the library start-up
    HBRUSH backgroundBrush; // light grey, for every background of both dialogs
    DLGPROC waitBoxProc;    // callable instance of WAITDLGPROC, made at session start
    HMODULE ctl3dLibrary;   // ctl3d.dll when loaded, 0 when not
    ResultState result;     // the result list's reading of the answer (result_lines.h)
};

extern ClientState clientState;

// Dialog and control ids of trovan2.rc.
enum {
    kSearchDialog = 1,
    kWaitDialog = 2,
    kClientIcon = 3,
    kWaitText = 101,   // wait box: "please wait ...", then progress and match count
    kResultList = 102, // ftp:// addresses
    kStatusLine = 103,
    kSubstringButton = 104,
    kSearchButton = 105,
    kSubcaseButton = 106, // "Substring (case sensitive)"
    kFindEdit = 107,
    kRegexButton = 108,
    kExactButton = 109,
    kExactFirstBox = 110,
    kServerList = 111, // drop-down list of Archie host names
    kDomainEdit = 112,
    kMethodGroup = 113,
    kServerGroup = 114,
    kPathEdit = 115,
};

enum {
    kFieldTextSize = 30,  // texts taken from the fields and the settings file: 29 characters
    kMinTrackWidth = 480, // the smallest search window the caller can size, in pixels
    kMinTrackHeight = 248,
};

// Light grey backgrounds and black text, palette-relative.
#define CLIENT_BACKGROUND PALETTERGB(192, 192, 192)
#define CLIENT_TEXT PALETTERGB(0, 0, 0)

// Answers a control colour request: the device context gets black text on light grey, the
// control the background brush. Returns the brush.
HBRUSH PaintControlColours(HDC dc);
// 1 for WM_CTLCOLORMSGBOX .. WM_CTLCOLORSTATIC, the control colour requests.
DoorInt IsControlColourMessage(UINT message);
