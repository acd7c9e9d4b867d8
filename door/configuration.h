// The door's settings, read from section [TROVANDA] of TROVAN.INI at every session start.
#pragma once

#include "build_profile.h"
#include "menu_items.h"
#include "search_choices.h"
#include "server_address.h"

enum {
    kDefaultServerSize = 100, // 99 characters
    kItemLabelSize = 41,      // 39 characters, 40 once padded
    kCommandLabelSize = 40,   // 39 characters
    kChoiceNameSize = 42,     // 41 characters: method and sort-order names
    kHotKeySize = 2,          // one character
    kLongTextSize = 100,      // 99 characters: DialUp, HelpLine, GetByZ, LogFile
    kShortTextSize = 50,      // 49 characters: proxy settings, PleaseWait
};

struct DoorConfig {
    char defaultServer[kDefaultServerSize];
    // serverLabel .. backLabel (menu_items.h): the search form's item labels are padded to one
    // width.
#define TROVANDA_MENU_LABEL(Name, field, labelKey, label, keyKey, key, helpFile)                   \
    char field##Label[kMenu##Name < kFormItemCount ? kItemLabelSize : kCommandLabelSize];
    TROVANDA_MENU_ITEMS(TROVANDA_MENU_LABEL)
#undef TROVANDA_MENU_LABEL
    char methodNames[kMethodCount][kChoiceNameSize];  // Exact .. ExactRegex
    char sortNames[kSortOrderCount][kChoiceNameSize]; // none .. rfilename
    // serverKey .. backKey (menu_items.h)
#define TROVANDA_MENU_KEY(Name, field, labelKey, label, keyKey, key, helpFile)                     \
    char field##Key[kHotKeySize];
    TROVANDA_MENU_ITEMS(TROVANDA_MENU_KEY)
#undef TROVANDA_MENU_KEY
    char dialUp[kLongTextSize];
    char proxyAddress[kShortTextSize]; // host part only once read
    char proxyPrompt[kShortTextSize];
    char proxyPrefix[kShortTextSize];
    char helpLine[kLongTextSize];
    char getByZ[kLongTextSize];
    char logFile[kLongTextSize];
    char pleaseWait[kShortTextSize];

    char menuKeys[kMenuItemCount + 1]; // the hot keys in menu order (MenuPosition)
    char helpKeys[kHelpItemCount + 1]; // those of the items the help menu lists, in menu order
    uint16_t proxyPort; // network byte order; 23 when ProxyAddress names no port
};

extern DoorConfig doorConfig;

void ReadConfiguration();
// The label of a menu position (serverLabel .. backLabel).
const char DOOR_FAR* MenuLabel(DoorInt position);
void PadLabel(char DOOR_FAR* text, DoorInt width); // pads with blanks to exactly width characters
