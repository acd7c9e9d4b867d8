// The text menu's items and commands, in menu order, each with its settings in TROVAN.INI: one
// row each, from which DoorConfig's fields and their reading, the joined hot keys, the menu
// positions and the help menu are made.
#pragma once

#include "build_profile.h"

// X(Name, field, label key, default label, hot-key key, default hot key, help file), in the
// order of doorConfig.menuKeys. field names DoorConfig's <field>Label and <field>Key. The help
// file is what the help menu shows for the item: "" for the help menu's way back (listed, shows
// nothing), 0 for an item the help menu does not list. The first kFormItemCount rows are the
// search form's items, whose labels are padded to one width; the rest are the commands of its
// bottom line.
#define TROVANDA_MENU_ITEMS(X)                                                                     \
    X(Server, server, "Server", "Archie [S]erver", "ServerKey", 'S', "TROVANS.TXT")                \
    X(Domain, domain, "Domain", "Search only [D]omain(s)", "DomainKey", 'D', "TROVAND.TXT")        \
    X(Path, path, "Path", "Search only [P]ath(s)", "PathKey", 'P', "TROVANP.TXT")                  \
    X(Method, method, "Method", "[M]ethod", "MethodKey", 'M', "TROVANM.TXT")                       \
    X(Sort, sort, "Sort", "S[O]rt Result by", "SortKey", 'O', 0)                                   \
    X(Find, find, "Find", "[F]ind what", "FindKey", 'F', 0)                                        \
    X(Search, search, "Search", "Search [N]ow!", "SearchKey", 'N', 0)                              \
    X(Help, help, "Help", "[H]elp", "HelpKey", 'H', 0)                                             \
    X(Back, back, "Back", "[B]ack", "BackKey", 'B', "")

// Positions of the keys in doorConfig.menuKeys.
enum MenuPosition {
#define TROVANDA_MENU_POSITION(Name, field, labelKey, label, keyKey, key, helpFile) kMenu##Name,
    TROVANDA_MENU_ITEMS(TROVANDA_MENU_POSITION)
#undef TROVANDA_MENU_POSITION
    kMenuItemCount,
    kFormItemCount = kMenuSearch, // Server .. Find: the search form's lines
};

// What the help menu shows for each menu position (see the list).
inline constexpr const char* kMenuHelpFiles[kMenuItemCount] = {
#define TROVANDA_MENU_HELP(Name, field, labelKey, label, keyKey, key, helpFile) helpFile,
    TROVANDA_MENU_ITEMS(TROVANDA_MENU_HELP)
#undef TROVANDA_MENU_HELP
};

constexpr DoorInt CountHelpItems() {
    DoorInt count = 0;
    for (DoorInt i = 0; i < kMenuItemCount; ++i) {
        if (kMenuHelpFiles[i] != 0)
            ++count;
    }
    return count;
}

enum {
    kHelpItemCount = CountHelpItems(), // keys in doorConfig.helpKeys
};
static_assert(kMenuItemCount == 9 && kHelpItemCount == 5, "the menu's nine keys, the help's five");
