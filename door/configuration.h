// The door's settings, read from section [TROVANDA] of TROVAN.INI at every session start.
#pragma once

#include "build_profile.h"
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
    char serverLabel[kItemLabelSize]; // the six item labels are padded to one width
    char domainLabel[kItemLabelSize];
    char pathLabel[kItemLabelSize];
    char methodLabel[kItemLabelSize];
    char sortLabel[kItemLabelSize];
    char findLabel[kItemLabelSize];
    char searchLabel[kCommandLabelSize];
    char helpLabel[kCommandLabelSize];
    char backLabel[kCommandLabelSize];
    char methodNames[kMethodCount][kChoiceNameSize];  // Exact .. ExactRegex
    char sortNames[kSortOrderCount][kChoiceNameSize]; // none .. rfilename
    char serverKey[kHotKeySize];
    char domainKey[kHotKeySize];
    char pathKey[kHotKeySize];
    char methodKey[kHotKeySize];
    char sortKey[kHotKeySize];
    char findKey[kHotKeySize];
    char searchKey[kHotKeySize];
    char helpKey[kHotKeySize];
    char backKey[kHotKeySize];
    char dialUp[kLongTextSize];
    char proxyAddress[kShortTextSize]; // host part only once read
    char proxyPrompt[kShortTextSize];
    char proxyPrefix[kShortTextSize];
    char helpLine[kLongTextSize];
    char getByZ[kLongTextSize];
    char logFile[kLongTextSize];
    char pleaseWait[kShortTextSize];

    char menuKeys[10];  // server, domain, path, method, sort, find, search, help, back
    char helpKeys[6];   // server, domain, path, method, back
    uint16_t proxyPort; // network byte order; 23 when ProxyAddress names no port
};

extern DoorConfig doorConfig;

void ReadConfiguration();
void PadLabel(char DOOR_FAR* text, DoorInt width); // pads with blanks to exactly width characters
