// The linked form of a resource script: what the resource reader (platform/resource_script)
// generates from a .rc file and what the layer's CreateDialog, FindResource and LoadIcon read.
// Generated code registers its table when the module is loaded; the module is the one the table
// lies in, so a plug-in's instance finds its own resources.
#pragma once

#include <windows.h>

TROVANDA_EXTERN_C_BEGIN

// One control line of a dialog template, with the short forms' styles already applied.
typedef struct PlatformDialogItem {
    const char* className; // "BUTTON", "EDIT", "STATIC", "LISTBOX", "COMBOBOX" or the CONTROL's
    const char* text;      // never null; "" when the line has none
    DWORD style;           // includes WS_CHILD and (unless NOT WS_VISIBLE) WS_VISIBLE
    DWORD exStyle;
    short x, y, cx, cy; // dialog units
    int id; // as the template holds it: 16 bits in DIALOG (-1 is 65535), 32 bits in DIALOGEX
} PlatformDialogItem;

typedef struct PlatformDialogTemplate {
    int extended; // 1 for DIALOGEX
    DWORD style;  // DS_SETFONT is set when the script has FONT
    DWORD exStyle;
    short x, y, cx, cy;    // dialog units
    const char* className; // CLASS, or null for the dialog class
    const char* caption;   // "" when none
    WORD pointSize;        // 0 when no FONT
    const char* faceName;  // "" when no FONT
    WORD weight;           // DIALOGEX only
    BYTE italic, charSet;  // DIALOGEX only
    int itemCount;
    const PlatformDialogItem* items;
} PlatformDialogTemplate;

typedef struct PlatformResource {
    WORD type;        // RT_DIALOG or RT_GROUP_ICON, as numbers
    WORD id;          // numeric name, when name is null
    const char* name; // a name given as text, or null
    const void* data; // PlatformDialogTemplate, or the .ico file's bytes
    DWORD size;
} PlatformResource;

typedef struct PlatformResourceTable {
    const char* scriptName; // the .rc file, for messages
    int count;
    const PlatformResource* resources;
} PlatformResourceTable;

// Called by generated code at load and unload. The table must stay valid until unregistered.
TROVANDA_PLATFORM_API void PlatformRegisterResources(const PlatformResourceTable* table);
TROVANDA_PLATFORM_API void PlatformUnregisterResources(const PlatformResourceTable* table);

TROVANDA_EXTERN_C_END
