/*
 * Carries the server names between the settings file and the search window's combo box, which
 * holds the working list in between. Loading and saving both go through clientState.searchWindow,
 * so that handle must be valid. Saving from WM_DESTROY still works because the child controls are
 * destroyed after their parent gets that message.
 */
#include "server_list.h"

#include "client_state.h"

static const char kSettingsFile[] = ".\\TROVAN2.INI";
static const char kSection[] = "Servers";

const char* const kBuiltInServers[kBuiltInServerCount] = {
    "archie.doc.ic.ac.uk",
    "archie.hensa.ac.uk",
    "archie.switch.ch",
    "archie.univie.ac.at",
    "archie.edvz.uni-linz.ac.at",
    "archie.funet.fi",
    "archie.univ-rennes1.fr",
    "archie.th-darmstadt.de",
    "archie.rediris.es",
    "archie.unipi.it",
    "archie.luth.se",
    "archie.uninett.no",
    "archie.rutgers.edu",
    "archie.ans.net",
    "archie.unl.edu",
    "archie.sura.net",
    "archie.internic.net",
};

static DoorInt SettingsFileExists() {
    int file = _open(kSettingsFile, _O_RDONLY, 0);
    if (file < 0)
        return 0;
    _close(file);
    return 1;
}

static LRESULT ToServerList(UINT message, WPARAM wParam, LPARAM lParam) {
    return SendDlgItemMessage(clientState.searchWindow, kServerList, message, wParam, lParam);
}

// Entry i of the server list into buffer (kFieldTextSize bytes); 0 when there is no such entry
// or it does not fit.
static DoorInt ServerEntry(DoorInt i, char DOOR_FAR* buffer) {
    LRESULT length = ToServerList(CB_GETLBTEXTLEN, (WPARAM)i, 0);
    // CB_GETLBTEXT takes no buffer size, so the length is checked beforehand. A name of exactly
    // kFieldTextSize characters is refused, as its terminator would not fit.
    if (length == CB_ERR || length >= kFieldTextSize)
        return 0;
    return ToServerList(CB_GETLBTEXT, (WPARAM)i, (LPARAM)buffer) != CB_ERR;
}

void LoadServerList() {
    char key[16];
    char name[kFieldTextSize];
    if (SettingsFileExists()) {
        // A settings file without Server0 leaves the list empty; the built-in names stand in only
        // for a missing file.
        for (DoorInt i = 0;; ++i) {
            wsprintf(key, "Server%d", (int)i);
            GetPrivateProfileString(kSection, key, "", name, kFieldTextSize, kSettingsFile);
            if (name[0] == 0)
                break;
            ToServerList(CB_ADDSTRING, 0, (LPARAM)name);
        }
    } else {
        for (DoorInt i = 0; i < kBuiltInServerCount; ++i)
            ToServerList(CB_ADDSTRING, 0, (LPARAM)kBuiltInServers[i]);
    }
    GetPrivateProfileString(kSection, "DefaultServer", kBuiltInServers[kBuiltInServerCount - 1],
                            name, kFieldTextSize, kSettingsFile);
    // The index -1 makes the search start at the top of the list.
    ToServerList(CB_SELECTSTRING, (WPARAM)-1, (LPARAM)name);
}

void SaveServerList() {
    char key[16];
    char name[kFieldTextSize];
    name[0] = 0;
    DoorInt i = 0;
    // The call that ends the loop on a missing entry returns before it writes to name, so name
    // still holds the last entry. That is the default written below when nothing is selected.
    for (; ServerEntry(i, name); ++i) {
        wsprintf(key, "Server%d", (int)i);
        WritePrivateProfileString(kSection, key, name, kSettingsFile);
    }
    if (i == 0)
        return;
    LRESULT selected = ToServerList(CB_GETCURSEL, 0, 0);
    if (selected != CB_ERR)
        ServerEntry((DoorInt)selected, name);
    WritePrivateProfileString(kSection, "DefaultServer", name, kSettingsFile);
}
