// The GUI client's dialog, icon and control ids, read here by trovan2.rc's templates, by the
// client and by every host that names a control (the graphical terminal, the scripted terminal).
// Only #define lines and comments: the resource script includes it.
#pragma once

#define TROVAN2_SEARCH_DIALOG 1 // the search window
#define TROVAN2_WAIT_DIALOG 2   // "please wait ..."
#define TROVAN2_ICON 3

#define TROVAN2_WAIT_TEXT 101         // wait box: "please wait ...", then progress and match count
#define TROVAN2_RESULT_LIST 102       // ftp:// addresses
#define TROVAN2_STATUS_LINE 103
#define TROVAN2_SUBSTRING_BUTTON 104
#define TROVAN2_SEARCH_BUTTON 105
#define TROVAN2_SUBCASE_BUTTON 106    // "Substring (case sensitive)"
#define TROVAN2_FIND_EDIT 107
#define TROVAN2_REGEX_BUTTON 108
#define TROVAN2_EXACT_BUTTON 109
#define TROVAN2_EXACT_FIRST_BOX 110
#define TROVAN2_SERVER_LIST 111       // drop-down list of Archie host names
#define TROVAN2_DOMAIN_EDIT 112
#define TROVAN2_METHOD_GROUP 113
#define TROVAN2_SERVER_GROUP 114
#define TROVAN2_PATH_EDIT 115
