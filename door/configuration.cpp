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

static void PadItemLabels() {
    char DOOR_FAR* labels[6] = {doorConfig.serverLabel, doorConfig.domainLabel,
                                doorConfig.pathLabel,   doorConfig.methodLabel,
                                doorConfig.sortLabel,   doorConfig.findLabel};
    DoorInt longest = 0;
    for (DoorInt i = 0; i < 6; ++i) {
        DoorInt length = TextLength(labels[i]);
        if (length > longest)
            longest = length;
    }
    // One more than the longest, so that every label ends in a blank before its ": ".
    for (DoorInt i = 0; i < 6; ++i)
        PadLabel(labels[i], longest + 1);
}

static void JoinHotKeys() {
    DoorConfig DOOR_FAR* c = &doorConfig;
    const char DOOR_FAR* menu[9] = {c->serverKey, c->domainKey, c->pathKey,
                                    c->methodKey, c->sortKey,   c->findKey,
                                    c->searchKey, c->helpKey,   c->backKey};
    const char DOOR_FAR* help[5] = {c->serverKey, c->domainKey, c->pathKey, c->methodKey,
                                    c->backKey};
    for (DoorInt i = 0; i < 9; ++i)
        c->menuKeys[i] = menu[i][0];
    c->menuKeys[9] = 0;
    for (DoorInt i = 0; i < 5; ++i)
        c->helpKeys[i] = help[i][0];
    c->helpKeys[5] = 0;
}

// Cuts ProxyAddress to its host part and works out proxyPort from what followed the first ":".
static void SplitProxyAddress() {
    DoorLong port = CutPortFromName(doorConfig.proxyAddress);
    doorConfig.proxyPort = htons((u_short)(port & 0xFFFF));
}

// Item labels hold 39 characters before padding, 40 after.
static void ReadItemLabels() {
    DoorConfig DOOR_FAR* c = &doorConfig;
    ReadText("Server", "Archie [S]erver", c->serverLabel, kItemLabelSize - 1);
    ReadText("Domain", "Search only [D]omain(s)", c->domainLabel, kItemLabelSize - 1);
    ReadText("Path", "Search only [P]ath(s)", c->pathLabel, kItemLabelSize - 1);
    ReadText("Method", "[M]ethod", c->methodLabel, kItemLabelSize - 1);
    ReadText("Sort", "S[O]rt Result by", c->sortLabel, kItemLabelSize - 1);
    ReadText("Find", "[F]ind what", c->findLabel, kItemLabelSize - 1);
    PadItemLabels();
}

static void ReadCommandLabels() {
    DoorConfig DOOR_FAR* c = &doorConfig;
    ReadText("Search", "Search [N]ow!", c->searchLabel, kCommandLabelSize);
    ReadText("Help", "[H]elp", c->helpLabel, kCommandLabelSize);
    ReadText("Back", "[B]ack", c->backLabel, kCommandLabelSize);
}

static void ReadChoiceNames() {
    DoorConfig DOOR_FAR* c = &doorConfig;
    for (DoorInt i = 0; i < kMethodCount; ++i)
        ReadText(kMethodNameKeys[i], kMethodNameDefaults[i], c->methodNames[i], kChoiceNameSize);
    for (DoorInt i = 0; i < kSortOrderCount; ++i)
        ReadText(kSortNameKeys[i], kSortNameDefaults[i], c->sortNames[i], kChoiceNameSize);
}

static void ReadHotKeys() {
    DoorConfig DOOR_FAR* c = &doorConfig;
    ReadHotKey("ServerKey", 'S', c->serverKey);
    ReadHotKey("DomainKey", 'D', c->domainKey);
    ReadHotKey("PathKey", 'P', c->pathKey);
    ReadHotKey("MethodKey", 'M', c->methodKey);
    ReadHotKey("SortKey", 'O', c->sortKey);
    ReadHotKey("FindKey", 'F', c->findKey);
    ReadHotKey("SearchKey", 'N', c->searchKey);
    ReadHotKey("HelpKey", 'H', c->helpKey);
    ReadHotKey("BackKey", 'B', c->backKey);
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
    ReadItemLabels();
    ReadCommandLabels();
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
