// The text-mode menu: the node's search form on one screen, driven by single hot keys, and the
// help menu. Every text and key comes from doorConfig, which any node's session start rewrites, so
// each pass reads it afresh.
#include "configuration.h"
#include "host_commands.h"
#include "menu.h"
#include "text_buffers.h"
#include "trovanda_version.h"

enum {
    kColourMacroSize = 12, // "@7@" and the host's expansion of it
    kMenuLineSize = 256,   // a padded label, ": " and the longest field
    kAnswerLength = 100,   // the most a caller may type for one field
};

void ShowScreenHeader(DoorWindow hostWindow) {
    HostClearScreen(hostWindow);
    char colour[kColourMacroSize];
    CopyText(colour, "@7@", kColourMacroSize);
    HostExpandMacros(hostWindow, colour);
    colour[kColourMacroSize - 1] = 0;
    PrintText(hostWindow, colour);
    PrintLine(hostWindow, TROVANDA_TITLE);
    PrintLine(hostWindow, "");
}

static void ShowItem(DoorWindow hostWindow, const char DOOR_FAR* label,
                     const char DOOR_FAR* value) {
    char line[kMenuLineSize];
    wsprintf(line, "%s: %s", label, value);
    PrintLine(hostWindow, line);
}

// Asks for a field: the label as the question, then a line of at most 100 characters.
static void AskField(DoorWindow hostWindow, const char DOOR_FAR* label, char DOOR_FAR* answer,
                     DoorInt answerSize) {
    PrintText(hostWindow, label);
    HostInputLine(hostWindow, kAnswerLength, answer, answerSize);
}

static void ShowHelpMenu(DoorWindow hostWindow) {
    ShowScreenHeader(hostWindow);
    PrintLine(hostWindow, doorConfig.helpLine);
    PrintLine(hostWindow, "");
    // The items with a help file, then after a blank line the way back.
    for (DoorInt position = 0; position < kMenuItemCount; ++position) {
        const char* file = kMenuHelpFiles[position];
        if (file != 0 && file[0] == 0)
            PrintLine(hostWindow, "");
        if (file != 0)
            PrintLine(hostWindow, MenuLabel(position));
    }
    char key = HostGetHotKey(hostWindow, doorConfig.helpKeys);
    // Each position is tested on its own: keys configured alike all act. The way back shows
    // nothing.
    DoorInt helpPosition = 0;
    for (DoorInt position = 0; position < kMenuItemCount; ++position) {
        const char* file = kMenuHelpFiles[position];
        if (file == 0)
            continue;
        if (file[0] != 0 && key == doorConfig.helpKeys[helpPosition]) {
            HostShowFile(hostWindow, file);
            HostPause(hostWindow);
        }
        ++helpPosition;
    }
}

static void ShowMenu(DoorWindow hostWindow, const SearchSettings DOOR_FAR* settings) {
    ShowScreenHeader(hostWindow);
    ShowItem(hostWindow, doorConfig.serverLabel, settings->server);
    ShowItem(hostWindow, doorConfig.domainLabel, settings->domain);
    ShowItem(hostWindow, doorConfig.pathLabel, settings->path);
    ShowItem(hostWindow, doorConfig.methodLabel, doorConfig.methodNames[settings->method]);
    ShowItem(hostWindow, doorConfig.sortLabel, doorConfig.sortNames[settings->sortOrder]);
    ShowItem(hostWindow, doorConfig.findLabel, settings->findText);
    PrintLine(hostWindow, "");
    char line[kMenuLineSize];
    wsprintf(line, "%s   %s   %s", doorConfig.searchLabel, doorConfig.helpLabel,
             doorConfig.backLabel);
    PrintLine(hostWindow, line);
}

// The next of count choices, after the last the first again.
static void NextChoice(DoorInt DOOR_FAR* choice, DoorInt count) {
    *choice = *choice + 1;
    if (*choice >= count)
        *choice = 0;
}

// What a key press leaves the menu to do next.
enum MenuOutcome {
    kMenuStays = 0,
    kMenuStartsSearch = 1,
    kMenuLeaves = 2,
};

static MenuOutcome ActOnKey(DoorWindow hostWindow, SearchSettings DOOR_FAR* settings, char key) {
    const char DOOR_FAR* keys = doorConfig.menuKeys;
    // Each position is tested on its own, in menu order: items configured with the same key all
    // act on one press.
    if (key == keys[kMenuServer]) {
        char answer[kHostLineBufferSize];
        AskField(hostWindow, doorConfig.serverLabel, answer, kHostLineBufferSize);
        if (answer[0] != 0) // an empty answer keeps the server
            CopyText(settings->server, answer, kServerSize);
    }
    if (key == keys[kMenuDomain])
        AskField(hostWindow, doorConfig.domainLabel, settings->domain, kFieldSize);
    if (key == keys[kMenuPath])
        AskField(hostWindow, doorConfig.pathLabel, settings->path, kFieldSize);
    if (key == keys[kMenuMethod])
        NextChoice(&settings->method, kMethodCount);
    if (key == keys[kMenuSort])
        NextChoice(&settings->sortOrder, kSortOrderCount);
    if (key == keys[kMenuFind])
        AskField(hostWindow, doorConfig.findLabel, settings->findText, kFieldSize);
    if (key == keys[kMenuSearch] && settings->findText[0] != 0)
        return kMenuStartsSearch;
    if (key == keys[kMenuHelp])
        ShowHelpMenu(hostWindow);
    if (key == keys[kMenuBack])
        return kMenuLeaves;
    return kMenuStays;
}

DoorInt RunMenu(NodeSession DOOR_FAR* session) {
    DoorWindow hostWindow = session->hostWindow;
    SearchSettings DOOR_FAR* settings = &session->settings;
    for (;;) {
        ShowMenu(hostWindow, settings);
        char key = HostGetHotKey(hostWindow, doorConfig.menuKeys);
        MenuOutcome outcome = ActOnKey(hostWindow, settings, key);
        if (outcome != kMenuStays)
            return outcome == kMenuStartsSearch;
        HostYield(hostWindow);
        if (HostCarrierLost(hostWindow))
            return 0;
    }
}
