// Resource ids shared by dialogs.rc and dialogs.cpp.
#define IDD_MAIN 1
#define IDD_WAIT 2
#define IDI_PROGRAM 3

#define IDC_WAIT_TEXT 101
#define IDC_LIST 102
#define IDC_STATUS 103
// The four radio ids are not consecutive: a range from 104 to 109 also takes in IDC_SEARCH (105)
// and IDC_FIND (107).
#define IDC_FIRST_RADIO 104
#define IDC_SEARCH 105
#define IDC_SECOND_RADIO 106
#define IDC_FIND 107
#define IDC_THIRD_RADIO 108
#define IDC_LAST_RADIO 109
#define IDC_CHECK 110
#define IDC_COMBO 111
#define IDC_DOMAIN 112
#define IDC_GROUP 113
#define IDC_CONTROL 120
