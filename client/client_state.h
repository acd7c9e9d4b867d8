// The client's one set of program-wide state, zeroed when the library is loaded. Everything runs
// on the terminal's one thread, inside its calls of the exports and the window procedures.
#pragma once

#include "build_profile.h"
#include "client_platform.h"
#include "resource_ids.h"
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

// The library start-up: stores the module instance. Returns 1.
DoorInt StartClientLibrary(HINSTANCE instance);

// Dialog and control ids of trovan2.rc (resource_ids.h), by the client's names.
enum {
    kSearchDialog = TROVAN2_SEARCH_DIALOG,
    kWaitDialog = TROVAN2_WAIT_DIALOG,
    kClientIcon = TROVAN2_ICON,
    kWaitText = TROVAN2_WAIT_TEXT,
    kResultList = TROVAN2_RESULT_LIST,
    kStatusLine = TROVAN2_STATUS_LINE,
    kSubstringButton = TROVAN2_SUBSTRING_BUTTON,
    kSearchButton = TROVAN2_SEARCH_BUTTON,
    kSubcaseButton = TROVAN2_SUBCASE_BUTTON,
    kFindEdit = TROVAN2_FIND_EDIT,
    kRegexButton = TROVAN2_REGEX_BUTTON,
    kExactButton = TROVAN2_EXACT_BUTTON,
    kExactFirstBox = TROVAN2_EXACT_FIRST_BOX,
    kServerList = TROVAN2_SERVER_LIST,
    kDomainEdit = TROVAN2_DOMAIN_EDIT,
    kMethodGroup = TROVAN2_METHOD_GROUP,
    kServerGroup = TROVAN2_SERVER_GROUP,
    kPathEdit = TROVAN2_PATH_EDIT,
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
