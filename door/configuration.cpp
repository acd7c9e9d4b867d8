#include "configuration.h"

#include "door_platform.h"
#include "text_buffers.h"

DoorConfig doorConfig;

// A bare name: the profile functions look for it in the Windows directory.
static const char kConfigurationFile[] = "TROVAN.INI";
static const char kConfigurationSection[] = "TROVANDA";

// One of the historical public Archie servers. Every test and demo configures its own server; this
// name is only what a BBS without a DefaultServer setting offers its callers.
static const char kBuiltInServer[] = "archie.rutgers.edu";

// Given to the profile functions as the default, to tell a missing key from any value: Windows
// strips trailing blanks from a default, and the default of GetByZ ends in one.
static const char kMissingKey[] = "\x01";

// Reads one key into a buffer of bufferSize bytes: a longer value is cut to bufferSize - 1
// characters, a missing key gives defaultValue (cut the same way), a key present with no value
// gives "".
static void ReadText(const char* key, const char* defaultValue, char DOOR_FAR* buffer,
                     DoorInt bufferSize) {
    buffer[0] = 0;
    GetPrivateProfileString(kConfigurationSection, key, kMissingKey, buffer, (DWORD)bufferSize,
                            kConfigurationFile);
    buffer[bufferSize - 1] = 0;
    if (buffer[0] == kMissingKey[0] && buffer[1] == 0)
        CopyText(buffer, defaultValue, bufferSize);
}

// A hot key is the first character of its value, a small letter made a capital. A missing or
// empty value gives the default letter: menuKeys and helpKeys are read by position, so every item
// must keep a key.
static void ReadHotKey(const char* key, char defaultKey, char DOOR_FAR* hotKey) {
    ReadText(key, "", hotKey, kHotKeySize);
    if (hotKey[0] == 0)
        hotKey[0] = defaultKey;
    if (hotKey[0] >= 'a' && hotKey[0] <= 'z')
        hotKey[0] = (char)(hotKey[0] - 'a' + 'A');
    hotKey[1] = 0;
}

// The label (hotKey 0) or the hot key (hotKey 1) of a menu position, in doorConfig.
static char DOOR_FAR* MenuField(DoorInt position, DoorInt hotKey) {
    switch (position) {
#define TROVANDA_MENU_FIELD(Name, field, labelKey, label, keyKey, key, helpFile)                   \
    case kMenu##Name:                                                                              \
        return hotKey ? doorConfig.field##Key : doorConfig.field##Label;
        TROVANDA_MENU_ITEMS(TROVANDA_MENU_FIELD)
#undef TROVANDA_MENU_FIELD
    }
    return 0;
}

static char DOOR_FAR* LabelField(DoorInt position) {
    return MenuField(position, 0);
}

static char DOOR_FAR* KeyField(DoorInt position) {
    return MenuField(position, 1);
}

const char DOOR_FAR* MenuLabel(DoorInt position) {
    return LabelField(position);
}

static void PadItemLabels() {
    DoorInt longest = 0;
    for (DoorInt i = 0; i < kFormItemCount; ++i) {
        DoorInt length = TextLength(LabelField(i));
        if (length > longest)
            longest = length;
    }
    // One more than the longest, so that every label ends in a blank before its ": ".
    for (DoorInt i = 0; i < kFormItemCount; ++i)
        PadLabel(LabelField(i), longest + 1);
}

static void JoinHotKeys() {
    DoorConfig DOOR_FAR* c = &doorConfig;
    DoorInt helpKeys = 0;
    for (DoorInt i = 0; i < kMenuItemCount; ++i) {
        c->menuKeys[i] = KeyField(i)[0];
        if (kMenuHelpFiles[i] != 0)
            c->helpKeys[helpKeys++] = KeyField(i)[0];
    }
    c->menuKeys[kMenuItemCount] = 0;
    c->helpKeys[helpKeys] = 0;
}

// Cuts ProxyAddress to its host part and works out proxyPort from what followed the first ":".
static void SplitProxyAddress() {
    DoorLong port = CutPortFromName(doorConfig.proxyAddress);
    doorConfig.proxyPort = htons((u_short)(port & 0xFFFF));
}

// The nine labels in menu order: item labels hold 39 characters before padding, 40 after;
// command labels 39.
static void ReadLabels() {
    DoorInt position = 0;
#define TROVANDA_READ_LABEL(Name, field, labelKey, label, keyKey, key, helpFile)                   \
    ReadText(labelKey, label, LabelField(position),                                                \
             position < kFormItemCount ? kItemLabelSize - 1 : kCommandLabelSize);                  \
    ++position;
    TROVANDA_MENU_ITEMS(TROVANDA_READ_LABEL)
#undef TROVANDA_READ_LABEL
    PadItemLabels();
}

static void ReadChoiceNames() {
    DoorConfig DOOR_FAR* c = &doorConfig;
    for (DoorInt i = 0; i < kMethodCount; ++i)
        ReadText(kMethodNameKeys[i], kMethodNameDefaults[i], c->methodNames[i], kChoiceNameSize);
    for (DoorInt i = 0; i < kSortOrderCount; ++i)
        ReadText(kSortNameKeys[i], kSortNameDefaults[i], c->sortNames[i], kChoiceNameSize);
}

static void ReadHotKeys() {
    DoorInt position = 0;
#define TROVANDA_READ_KEY(Name, field, labelKey, label, keyKey, key, helpFile)                     \
    ReadHotKey(keyKey, key, KeyField(position));                                                   \
    ++position;
    TROVANDA_MENU_ITEMS(TROVANDA_READ_KEY)
#undef TROVANDA_READ_KEY
    JoinHotKeys();
}

// The proxy's prompt and prefix are read only when there is a proxy to give them to.
static void ReadProxy() {
    DoorConfig DOOR_FAR* c = &doorConfig;
    ReadText("ProxyAddress", "", c->proxyAddress, kShortTextSize);
    if (c->proxyAddress[0] == 0)
        return;
    SplitProxyAddress();
    ReadText("ProxyPrompt", "", c->proxyPrompt, kShortTextSize);
    ReadText("ProxyPrefix", "", c->proxyPrefix, kShortTextSize);
}

void ReadConfiguration() {
    DoorConfig DOOR_FAR* c = &doorConfig;
    ReadText("DefaultServer", kBuiltInServer, c->defaultServer, kDefaultServerSize);
    ReadLabels();
    ReadChoiceNames();
    ReadHotKeys();
    ReadText("DialUp", "", c->dialUp, kLongTextSize);
    ReadProxy();
    ReadText("HelpLine", "*** Show Help on: ***", c->helpLine, kLongTextSize);
    ReadText("GetByZ", "Download Results (ZModem)? (Y/N) ", c->getByZ, kLongTextSize);
    ReadText("LogFile", "", c->logFile, kLongTextSize);
    ReadText("PleaseWait", "please wait", c->pleaseWait, kShortTextSize);
}

void PadLabel(char DOOR_FAR* text, DoorInt width) {
    DoorInt length = 0;
    while (text[length])
        ++length;
    while (length < width)
        text[length++] = ' ';
    text[length] = 0;
}
