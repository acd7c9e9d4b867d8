// The dialog conformance program: a dialog from dialogs.rc with every control kind the GUI
// client uses, driven by a scripted sequence of dialog manager and control calls, printing what
// it observes one fact per line. Built for Windows (run under Wine) and against the POSIX layer,
// the two transcripts must be identical; dialogs_expected.txt is Wine's.
//
// Nothing printed may differ between correct runs: no handle values. Focus notifications
// (EN_SETFOCUS, EN_KILLFOCUS) depend on the window manager and are not printed.
#include <windows.h>

#include <stdarg.h>
#include <stdio.h>
#include <string.h>

#include "dialogs_ids.h"
#include "transcript_lines.h"

namespace {

// Set first thing in main, because the class registration and each resource lookup by number need
// the module that holds the resources.
HINSTANCE instance;
// Assigned only after CreateDialogParamA has returned in Templates, so Item and the Print helpers
// cannot be used from messages that arrive during creation. It keeps its value after Destruction
// has destroyed the window, which lets that section probe calls on a dead handle.
HWND mainDialog;
// Gates the creation, WM_INITDIALOG and WM_COMMAND lines of ClassProcedure. A section turns it on
// only around the calls whose notifications belong in the transcript, so adding a call inside such
// a stretch can add lines to the output.
bool logging = false;
// On only during the forced repaint in Painting; messages from earlier paints are passed on
// without being recorded.
bool logColours = false;
// The first WM_CTLCOLOR* message each control (0: the dialog itself) asked with while painting.
struct ColourRequest {
    int id;
    UINT message;
};
// Filled by RecordColourRequest and sorted in place by Painting. Nothing resets the count, so the
// table serves one recording per run, and requests from further ids are dropped once 32 are
// stored.
ColourRequest colourRequests[32];
int colourRequestCount = 0;

// For these messages lParam is the handle of the window being painted, which is the dialog itself
// for WM_CTLCOLORDLG and gives id 0. Only the first message per id is kept, so a control that
// paints twice adds nothing, and controls sharing an id share one entry.
void RecordColourRequest(HWND window, UINT message, LPARAM lParam) {
    HWND control = reinterpret_cast<HWND>(lParam);
    int id = control == window ? 0 : GetDlgCtrlID(control);
    for (int i = 0; i < colourRequestCount; ++i)
        if (colourRequests[i].id == id)
            return;
    if (colourRequestCount < 32)
        colourRequests[colourRequestCount++] = {id, message};
}
bool logGeometry = false;
// A width of zero means no minimum is imposed. Geometry sets both values around a single
// MoveWindow and clears them again.
int minimumWidth = 0, minimumHeight = 0;

// Returns nullptr for a code it does not know, and LogCommand then prints the number instead. The
// code alone is enough for the choice, since these edit codes do not overlap the small numbers
// that buttons and combo boxes send.
const char* NotificationName(int id, int code) {
    (void)id;
    switch (code) {
    case EN_CHANGE:
        return "EN_CHANGE";
    case EN_UPDATE:
        return "EN_UPDATE";
    case EN_MAXTEXT:
        return "EN_MAXTEXT";
    default:
        return nullptr;
    }
}

// The low word of wParam is the id and the high word the notification code: 0x0300006B is id 107
// with code 0x300, EN_CHANGE. lParam is the control's handle, or zero when no control sent the
// command, which prints as "from 0"; printing both ids shows whether they agree.
void LogCommand(const char* who, WPARAM wParam, LPARAM lParam) {
    int id = LOWORD(wParam), code = HIWORD(wParam);
    if (code == EN_SETFOCUS || code == EN_KILLFOCUS)
        return;
    const char* name = NotificationName(id, code);
    HWND control = reinterpret_cast<HWND>(lParam);
    int fromId = control ? GetDlgCtrlID(control) : 0;
    if (name)
        Line("  %s WM_COMMAND id %d %s (from %d)", who, id, name, fromId);
    else
        Line("  %s WM_COMMAND id %d code %d (from %d)", who, id, code, fromId);
}

// Window procedure of the class that main registers. It reports a message if its flag is on and
// then hands it to DefDlgProcA, which does the real dialog work. Only WM_COMMAND, and
// WM_GETMINMAXINFO while a minimum is set, end here.
LRESULT CALLBACK ClassProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_CREATE:
        if (logging)
            Line("  class WM_CREATE");
        break;
    // wParam is the control about to receive the initial focus; it is printed by id because handle
    // values differ between runs.
    case WM_INITDIALOG:
        if (logging)
            Line("  class WM_INITDIALOG, focus %d", GetDlgCtrlID(reinterpret_cast<HWND>(wParam)));
        break;
    case WM_COMMAND:
        if (logging)
            LogCommand("class", wParam, lParam);
        // Commands stop here whether or not they were logged, so DefDlgProcA does not see them.
        return 1;
    case WM_SIZE:
        if (logGeometry)
            Line("  class WM_SIZE %d x %d", LOWORD(lParam), HIWORD(lParam));
        break;
    case WM_MOVE:
        // Coordinates are signed 16-bit halves. Without the casts a window at -8 would print as
        // 65528.
        if (logGeometry)
            Line("  class WM_MOVE %d,%d", static_cast<short>(LOWORD(lParam)),
                 static_cast<short>(HIWORD(lParam)));
        break;
    case WM_SHOWWINDOW:
        if (logGeometry)
            Line("  class WM_SHOWWINDOW %d", static_cast<int>(wParam));
        break;
    case WM_GETMINMAXINFO:
        if (logGeometry)
            Line("  class WM_GETMINMAXINFO");
        // While Templates runs the width is still zero, so creation gets the default limits.
        // Returning 0 here keeps DefDlgProcA from touching the limits just written.
        if (logGeometry && minimumWidth) {
            auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
            limits->ptMinTrackSize.x = minimumWidth;
            limits->ptMinTrackSize.y = minimumHeight;
            return 0;
        }
        break;
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        // Recording does not answer the request; DefDlgProcA below still supplies the colours and
        // the brush.
        if (logColours)
            RecordColourRequest(window, message, lParam);
        break;
    case WM_DESTROY:
        // Printed whatever the flags say, as are the two matching lines of WaitProcedure, so that
        // Destruction shows the order in which the dialog and its wait box go away.
        Line("  class WM_DESTROY");
        break;
    case WM_NCDESTROY:
        Line("  class WM_NCDESTROY");
        break;
    default:
        break;
    }
    return DefDlgProcA(window, message, wParam, lParam);
}

// Must exist before the wait box is created and outlive it, because WaitProcedure hands it out
// each time a static control paints. Destruction creates it first and deletes it after both
// windows have been destroyed.
HBRUSH waitBrush;

// Dialog procedure of the wait box. Unlike ClassProcedure it does not call the default handling
// itself: returning FALSE leaves the message to the dialog manager. Libraries also uses its
// address, without calling it.
INT_PTR CALLBACK WaitProcedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    (void)window;
    switch (message) {
    case WM_INITDIALOG:
        Line("  wait WM_INITDIALOG, focus %d, parameter %ld",
             GetDlgCtrlID(reinterpret_cast<HWND>(wParam)), static_cast<long>(lParam));
        // TRUE lets the dialog manager give the focus to the control named in wParam.
        return TRUE;
    case WM_CTLCOLORSTATIC:
        SetTextColor(reinterpret_cast<HDC>(wParam), RGB(0, 0, 0));
        SetBkColor(reinterpret_cast<HDC>(wParam), RGB(192, 192, 192));
        // For the colour messages the dialog manager takes the return value itself as the brush,
        // not as a handled flag. The background colour set above matches the brush, so the text
        // does not stand in boxes of another shade.
        return reinterpret_cast<INT_PTR>(waitBrush);
    case WM_DESTROY:
        Line("  wait WM_DESTROY");
        return FALSE;
    case WM_NCDESTROY:
        Line("  wait WM_NCDESTROY");
        return FALSE;
    default:
        return FALSE;
    }
}

// Looks the control up afresh on each call, so it is usable only between Templates, which sets
// mainDialog, and Destruction. An unknown id gives NULL.
HWND Item(int id) {
    return GetDlgItem(mainDialog, id);
}

void PrintText(const char* what, int id) {
    char text[64];
    // The filler makes a buffer the call did not write show up as x's, where a zeroed one would
    // pass for an empty text.
    memset(text, 'x', sizeof text);
    UINT length = GetDlgItemTextA(mainDialog, id, text, sizeof text);
    Line("%s: \"%s\" (%u)", what, text, length);
}

// Prints each button as " id=state", with a "t" when it has WS_TABSTOP: a checked 106 with the tab
// stop is " 106=1t". The tab stop is included to show whether it moves along with the check. Five
// such entries stay far below the 128 bytes of out.
void PrintChecks(const char* what) {
    const int ids[] = {IDC_FIRST_RADIO, IDC_SECOND_RADIO, IDC_THIRD_RADIO, IDC_LAST_RADIO,
                       IDC_CHECK};
    char out[128] = "";
    for (int id : ids) {
        char one[32];
        LONG style = GetWindowLongA(Item(id), GWL_STYLE);
        snprintf(one, sizeof one, " %d=%u%s", id, IsDlgButtonChecked(mainDialog, id),
                 (style & WS_TABSTOP) ? "t" : "");
        strcat(out, one);
    }
    Line("%s:%s", what, out);
}

// Lists the items in index order, which is what makes the sorting of the box visible. CB_GETLBTEXT
// is given no buffer size, so strings added to the box must stay shorter than 64 characters.
void PrintCombo(const char* what) {
    HWND combo = Item(IDC_COMBO);
    LRESULT count = SendMessageA(combo, CB_GETCOUNT, 0, 0);
    Line("%s: %ld items, selection %ld", what, static_cast<long>(count),
         static_cast<long>(SendMessageA(combo, CB_GETCURSEL, 0, 0)));
    for (LRESULT i = 0; i < count; ++i) {
        char text[64] = "";
        SendMessageA(combo, CB_GETLBTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        Line("  %ld \"%s\"", static_cast<long>(i), text);
    }
}

// Creates the dialog that the later sections share, so it has to run first. The rest prints what
// the template produced, before any other section changes texts, styles or sizes.
void Templates() {
    Section("templates");
    logging = true;
    logGeometry = true;
    // No dialog procedure is passed, so messages are seen only through the window class. Both
    // flags are on for just this call, which sends its messages before it returns.
    HWND dialog = CreateDialogParamA(instance, MAKEINTRESOURCE(IDD_MAIN), nullptr, nullptr, 7);
    logging = false;
    logGeometry = false;
    mainDialog = dialog;
    Line("CreateDialog of template 1: %s, visible %d", dialog ? "a window" : "NULL",
         IsWindowVisible(dialog));
    char className[64] = "";
    GetClassNameA(dialog, className, sizeof className);
    Line("dialog class \"%s\"", className);
    char caption[64] = "";
    GetWindowTextA(dialog, caption, sizeof caption);
    Line("caption \"%s\"", caption);
    LONG style = GetWindowLongA(dialog, GWL_STYLE);
    Line("dialog style %08lx", static_cast<unsigned long>(style));
    // Walks the children in Z order, which is also the order the dialog manager uses for Tab. A
    // change in the order of the controls therefore changes the transcript.
    for (HWND child = GetWindow(dialog, GW_CHILD); child; child = GetWindow(child, GW_HWNDNEXT)) {
        char text[64] = "";
        GetClassNameA(child, className, sizeof className);
        GetWindowTextA(child, text, sizeof text);
        LONG childStyle = GetWindowLongA(child, GWL_STYLE);
        Line("control %d %s \"%s\" style %08lx enabled %d visible %d", GetDlgCtrlID(child),
             className, text, static_cast<unsigned long>(childStyle), IsWindowEnabled(child),
             IsWindowVisible(child));
    }
    Line("FindResource dialog 1: %s",
         FindResourceA(instance, MAKEINTRESOURCE(1), RT_DIALOG) ? "found" : "NULL");
    // Cleared so that the error printed below comes from this lookup and not from an earlier call.
    SetLastError(0);
    HRSRC missing = FindResourceA(instance, MAKEINTRESOURCE(99), RT_DIALOG);
    Line("FindResource dialog 99: %s, error %lu", missing ? "found" : "NULL", GetLastError());
    Line("LoadIcon 3: %s", LoadIconA(instance, MAKEINTRESOURCE(IDI_PROGRAM)) ? "an icon" : "NULL");
    Line("LoadIcon 99: %s", LoadIconA(instance, MAKEINTRESOURCE(99)) ? "an icon" : "NULL");
    Line("LoadCursor IDC_ARROW: %s", LoadCursorA(nullptr, IDC_ARROW) ? "a cursor" : "NULL");
    SetLastError(0);
    HWND none = CreateDialogParamA(instance, MAKEINTRESOURCE(98), nullptr, nullptr, 0);
    Line("CreateDialog of template 98: %s, error %lu", none ? "a window" : "NULL", GetLastError());
}

// Expects the dialog still at its template size. It leaves it at 600 x 400 with the list moved,
// and the later sections work on that layout.
void Geometry() {
    Section("geometry");
    // Horizontal dialog units are quarters and vertical ones eighths of the base units, so mapping
    // 4 x 8 yields the base units themselves. With base units of 6 x 13, the rectangle 6,8-38,18
    // below would become 9,13-57,29.
    RECT units = {0, 0, 4, 8};
    MapDialogRect(mainDialog, &units);
    Line("base units %ld x %ld", units.right, units.bottom);
    RECT rect = {6, 8, 38, 18};
    MapDialogRect(mainDialog, &rect);
    Line("MapDialogRect 6,8-38,18: %ld,%ld-%ld,%ld", rect.left, rect.top, rect.right, rect.bottom);
    RECT window, client;
    GetWindowRect(mainDialog, &window);
    GetClientRect(mainDialog, &client);
    Line("dialog window %ld,%ld %ld x %ld, client %ld x %ld", window.left, window.top,
         window.right - window.left, window.bottom - window.top, client.right, client.bottom);
    const int ids[] = {IDC_FIND, IDC_LIST, IDC_COMBO, IDC_GROUP};
    for (int id : ids) {
        RECT control;
        GetWindowRect(Item(id), &control);
        POINT corner = {control.left, control.top};
        // Converting to client coordinates keeps the position of the dialog on the screen out of
        // the printed numbers.
        ScreenToClient(mainDialog, &corner);
        Line("control %d at %ld,%ld size %ld x %ld", id, corner.x, corner.y,
             control.right - control.left, control.bottom - control.top);
    }
    logGeometry = true;
    Line("MoveWindow to 600 x 400:");
    MoveWindow(mainDialog, window.left, window.top, 600, 400, TRUE);
    GetClientRect(mainDialog, &client);
    Line("client %ld x %ld", client.right, client.bottom);
    // The size requested next is below this minimum in both directions, so the printed window size
    // shows whether the limits returned by ClassProcedure were applied.
    minimumWidth = 480;
    minimumHeight = 248;
    Line("MoveWindow to 200 x 100 with a minimum tracking size of 480 x 248:");
    MoveWindow(mainDialog, window.left, window.top, 200, 100, TRUE);
    RECT small;
    GetWindowRect(mainDialog, &small);
    Line("window %ld x %ld", small.right - small.left, small.bottom - small.top);
    // Cleared before the next move, so that 600 x 400 is requested under the default limits again.
    minimumWidth = minimumHeight = 0;
    MoveWindow(mainDialog, window.left, window.top, 600, 400, TRUE);
    Line("MoveWindow of the list to 9,165 300 x 100:");
    MoveWindow(Item(IDC_LIST), 9, 165, 300, 100, FALSE);
    RECT list;
    GetWindowRect(Item(IDC_LIST), &list);
    POINT corner = {list.left, list.top};
    ScreenToClient(mainDialog, &corner);
    Line("list at %ld,%ld size %ld x %ld", corner.x, corner.y, list.right - list.left,
         list.bottom - list.top);
    logGeometry = false;
}

// Each label is printed before its call because the edit field sends its notifications while the
// call runs. They thus appear between the label and the result.
void EditFields() {
    Section("edit fields");
    logging = true;
    Line("SetDlgItemText 107 \"archie\":");
    Line("  -> %d", SetDlgItemTextA(mainDialog, IDC_FIND, "archie"));
    PrintText("text", IDC_FIND);
    Line("SetWindowText 107 \"\":");
    SetWindowTextA(Item(IDC_FIND), "");
    Line("EM_GETLIMITTEXT: %ld",
         static_cast<long>(SendDlgItemMessageA(mainDialog, IDC_FIND, EM_GETLIMITTEXT, 0, 0)));
    SendDlgItemMessageA(mainDialog, IDC_FIND, EM_LIMITTEXT, 5, 0);
    Line("EM_LIMITTEXT 5, EM_GETLIMITTEXT: %ld",
         static_cast<long>(SendDlgItemMessageA(mainDialog, IDC_FIND, EM_GETLIMITTEXT, 0, 0)));
    // Eight characters against a limit of five show whether text set as a whole is cut. The
    // replacement of nine characters further down asks the same about text inserted over a
    // selection.
    Line("SetDlgItemText 107 \"abcdefgh\" over the limit:");
    SetDlgItemTextA(mainDialog, IDC_FIND, "abcdefgh");
    PrintText("text", IDC_FIND);
    Line("EM_SETSEL 0,-1 and EM_REPLACESEL \"123456789\":");
    // A range of 0 to -1 selects the whole text, so the replacement takes the place of everything
    // instead of being added to it.
    SendDlgItemMessageA(mainDialog, IDC_FIND, EM_SETSEL, 0, -1);
    SendDlgItemMessageA(mainDialog, IDC_FIND, EM_REPLACESEL, FALSE,
                        reinterpret_cast<LPARAM>("123456789"));
    PrintText("text", IDC_FIND);
    logging = false;
    char small[4];
    memset(small, 'x', sizeof small);
    // Four bytes leave room for three characters and the terminator.
    int copied = GetWindowTextA(Item(IDC_FIND), small, sizeof small);
    Line("GetWindowText into 4 bytes: \"%s\" (%d)", small, copied);
    Line("WM_GETTEXTLENGTH: %ld",
         static_cast<long>(SendDlgItemMessageA(mainDialog, IDC_FIND, WM_GETTEXTLENGTH, 0, 0)));
    PrintText("status 103", IDC_STATUS);
    SetDlgItemTextA(mainDialog, IDC_STATUS, "ready");
    PrintText("status 103", IDC_STATUS);
}

// The steps build on each other's state. The clicks on the disabled check box and push button must
// come before the EnableWindow calls, and each PrintChecks shows the effect of everything so far,
// not just of the last call.
void Buttons() {
    Section("buttons");
    logging = true;
    PrintChecks("initial");
    Line("BM_GETCHECK of the push button: %ld",
         static_cast<long>(SendDlgItemMessageA(mainDialog, IDC_SEARCH, BM_GETCHECK, 0, 0)));
    // The id range also spans controls that are no radio buttons, such as the push button 105 and
    // the edit field 107. The printed states show that 109 alone ends up checked among the radio
    // buttons.
    Line("CheckRadioButton 104..109 with 109: %d",
         CheckRadioButton(mainDialog, IDC_FIRST_RADIO, IDC_LAST_RADIO, IDC_LAST_RADIO));
    PrintChecks("checks");
    Line("BM_CLICK on 106:");
    SendDlgItemMessageA(mainDialog, IDC_SECOND_RADIO, BM_CLICK, 0, 0);
    PrintChecks("checks");
    Line("BM_SETCHECK 1 on 104 (no group logic):");
    // The message changes only the button it is sent to, so the button checked before keeps its
    // mark and two of the group can show as checked at once.
    SendDlgItemMessageA(mainDialog, IDC_FIRST_RADIO, BM_SETCHECK, BST_CHECKED, 0);
    PrintChecks("checks");
    Line("CheckDlgButton 110 on the disabled check box: %d",
         CheckDlgButton(mainDialog, IDC_CHECK, BST_CHECKED));
    PrintChecks("checks");
    Line("BM_CLICK on the disabled check box:");
    SendDlgItemMessageA(mainDialog, IDC_CHECK, BM_CLICK, 0, 0);
    PrintChecks("checks");
    // EnableWindow returns whether the window was disabled before the call, so the first call
    // reports nonzero and the second zero.
    BOOL wasDisabled = EnableWindow(Item(IDC_CHECK), TRUE);
    BOOL again = EnableWindow(Item(IDC_CHECK), TRUE);
    Line("EnableWindow 110 TRUE: %d, again: %d", wasDisabled, again);
    Line("BM_CLICK on the check box:");
    SendDlgItemMessageA(mainDialog, IDC_CHECK, BM_CLICK, 0, 0);
    PrintChecks("checks");
    Line("BM_CLICK on the disabled push button:");
    SendDlgItemMessageA(mainDialog, IDC_SEARCH, BM_CLICK, 0, 0);
    wasDisabled = EnableWindow(Item(IDC_SEARCH), TRUE);
    Line("EnableWindow 105 TRUE: %d, IsWindowEnabled %d", wasDisabled,
         IsWindowEnabled(Item(IDC_SEARCH)));
    Line("BM_CLICK on the push button:");
    SendDlgItemMessageA(mainDialog, IDC_SEARCH, BM_CLICK, 0, 0);
    Line("CheckDlgButton 999: %d, IsDlgButtonChecked 999: %u", CheckDlgButton(mainDialog, 999, 1),
         IsDlgButtonChecked(mainDialog, 999));
    logging = false;
}

void ListBox() {
    Section("list box");
    HWND list = Item(IDC_LIST);
    // Added out of alphabetical order, so the returned indexes and the listing below show whether
    // the box sorts.
    const char* texts[] = {"ftp://b/one", "ftp://a/two", "ftp://c/three"};
    for (const char* text : texts)
        Line(
            "LB_ADDSTRING \"%s\": %ld", text,
            static_cast<long>(SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text))));
    Line("LB_INSERTSTRING 1 \"inserted\": %ld",
         static_cast<long>(
             SendMessageA(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("inserted"))));
    // Index 99 lies past the end and tests the refusal, whereas -1 in the next call means append.
    // The count is read after both, so it shows which of them added an item.
    Line("LB_INSERTSTRING 99: %ld",
         static_cast<long>(
             SendMessageA(list, LB_INSERTSTRING, 99, reinterpret_cast<LPARAM>("far"))));
    Line("LB_INSERTSTRING -1 \"last\": %ld",
         static_cast<long>(SendMessageA(list, LB_INSERTSTRING, static_cast<WPARAM>(-1),
                                        reinterpret_cast<LPARAM>("last"))));
    LRESULT count = SendMessageA(list, LB_GETCOUNT, 0, 0);
    Line("LB_GETCOUNT: %ld", static_cast<long>(count));
    // Runs from one before the first index to one past the last, so both ends include a failing
    // read.
    for (long i = -1; i <= count; ++i) {
        char text[64];
        // Refilled on each pass, so that a failing read shows whether it left the buffer alone and
        // no text from the previous item is mistaken for a result.
        strcpy(text, "untouched");
        LRESULT length =
            SendMessageA(list, LB_GETTEXT, static_cast<WPARAM>(i), reinterpret_cast<LPARAM>(text));
        Line("  LB_GETTEXT %ld: %ld \"%s\", LB_GETTEXTLEN %ld", i, static_cast<long>(length), text,
             static_cast<long>(SendMessageA(list, LB_GETTEXTLEN, static_cast<WPARAM>(i), 0)));
    }
    Line("LB_GETCURSEL: %ld", static_cast<long>(SendMessageA(list, LB_GETCURSEL, 0, 0)));
    Line("LB_GETTEXT 0 into NULL: %ld", static_cast<long>(SendMessageA(list, LB_GETTEXT, 0, 0)));
    // The results go into variables because C++ does not fix the order in which function arguments
    // are evaluated. Inside one Line call the selection could be read before it is set. The
    // numbered variables further down serve the same purpose.
    long call1 = static_cast<long>((SendMessageA(list, LB_SETCURSEL, 2, 0)));
    long call2 = static_cast<long>((SendMessageA(list, LB_GETCURSEL, 0, 0)));
    Line("LB_SETCURSEL 2: %ld, LB_GETCURSEL %ld", call1, call2);
    long call3 = static_cast<long>((SendMessageA(list, LB_SETCURSEL, 99, 0)));
    long call4 = static_cast<long>((SendMessageA(list, LB_GETCURSEL, 0, 0)));
    Line("LB_SETCURSEL 99: %ld, LB_GETCURSEL %ld", call3, call4);
    // Selects item 2 again after the attempt with 99. Deleting item 0 moves the selected item to
    // index 1, which is why the deletion of 1 below hits the selected one.
    SendMessageA(list, LB_SETCURSEL, 2, 0);
    long call5 = static_cast<long>((SendMessageA(list, LB_DELETESTRING, 0, 0)));
    long call6 = static_cast<long>((SendMessageA(list, LB_GETCURSEL, 0, 0)));
    Line("LB_DELETESTRING 0: %ld, LB_GETCURSEL %ld", call5, call6);
    long call7 = static_cast<long>((SendMessageA(list, LB_DELETESTRING, 1, 0)));
    long call8 = static_cast<long>((SendMessageA(list, LB_GETCURSEL, 0, 0)));
    Line("LB_DELETESTRING 1 (the selected one): %ld, LB_GETCURSEL %ld", call7, call8);
    Line("LB_DELETESTRING 99: %ld", static_cast<long>(SendMessageA(list, LB_DELETESTRING, 99, 0)));
    long call9 = static_cast<long>((SendMessageA(list, LB_RESETCONTENT, 0, 0)));
    long call10 = static_cast<long>((SendMessageA(list, LB_GETCOUNT, 0, 0)));
    long call11 = static_cast<long>((SendMessageA(list, LB_GETCURSEL, 0, 0)));
    Line("LB_RESETCONTENT: %ld, LB_GETCOUNT %ld, LB_GETCURSEL %ld", call9, call10, call11);
    for (const char* text : texts)
        SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>(text));
    SendMessageA(list, LB_SETCURSEL, 1, 0);
    long inserted = static_cast<long>(
        SendMessageA(list, LB_INSERTSTRING, 1, reinterpret_cast<LPARAM>("ftp://d/four")));
    long selection = static_cast<long>((SendMessageA(list, LB_GETCURSEL, 0, 0)));
    Line("LB_INSERTSTRING 1 with item 1 selected: %ld, LB_GETCURSEL %ld", inserted, selection);
    // Starts at, before and past the count (4): the search begins after the start and wraps.
    const long starts[] = {4, 3, 5, 0, -1};
    // Each of the four items begins with the searched text, so the result is simply the first
    // index examined: a start of 0 gives 1, while 3 is the last index and wraps to 0.
    for (long start : starts)
        Line("LB_FINDSTRING %ld \"ftp://\": %ld", start,
             static_cast<long>(SendMessageA(list, LB_FINDSTRING, static_cast<WPARAM>(start),
                                            reinterpret_cast<LPARAM>("ftp://"))));
    // The two inserts may be evaluated in either order with the same outcome: 4 equals the count
    // when it is used, and 6 is past the end whether the count is 4 or 5.
    Line("LB_INSERTSTRING 4 (the count): %ld, LB_INSERTSTRING 6 (past it): %ld",
         static_cast<long>(
             SendMessageA(list, LB_INSERTSTRING, 4, reinterpret_cast<LPARAM>("ftp://e/five"))),
         static_cast<long>(
             SendMessageA(list, LB_INSERTSTRING, 6, reinterpret_cast<LPARAM>("ftp://f/six"))));
}

void ComboBox() {
    Section("combo box");
    HWND combo = Item(IDC_COMBO);
    RECT dropped = {0, 0, 0, 0}, closed;
    SendMessageA(combo, CB_GETDROPPEDCONTROLRECT, 0, reinterpret_cast<LPARAM>(&dropped));
    GetWindowRect(combo, &closed);
    // Printed relative to the closed box, so the place of the dialog on the screen does not
    // matter.
    Line("CB_GETDROPPEDCONTROLRECT: %ld,%ld from the closed one, %ld x %ld",
         dropped.left - closed.left, dropped.top - closed.top, dropped.right - dropped.left,
         dropped.bottom - dropped.top);
    // The names mix upper and lower case, hold one pair that differs only in case, and set a digit
    // against a dot after "archie". Together they pin down the sort order. Each printed index is
    // the place at the time of adding; later names can still shift it.
    const char* names[] = {"archie.sura.net",   "Archie.Doc.ic.ac.uk", "ARCHIE.AU",
                           "archie.funet.fi",   "archie.rutgers.edu",  "archie.unl.edu",
                           "Archie.Wide.ad.jp", "archie.au",           "archie2.sura.net",
                           "archie.ans.net"};
    for (const char* name : names)
        Line("CB_ADDSTRING \"%s\": %ld", name,
             static_cast<long>(
                 SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name))));
    PrintCombo("sorted");
    // The start is the index after which the search begins, with -1 for the top of the list.
    struct Search {
        long start;
        const char* text;
    };
    // Ten items have indexes 0 to 9, so 9 starts at the last item and has to wrap, 10 is the
    // count, 99 is far past it and -2 is negative without being the special -1. The indexes refer
    // to the sorted list printed just before.
    const Search searches[] = {{-1, "archie.s"}, {-1, "ARCHIE.W"}, {-1, "archie.au"},
                               {1, "archie.au"}, {2, "archie.au"}, {8, "archie.a"},
                               {-1, "nothing"},  {-1, ""},         {99, "archie.u"},
                               {-2, "archie.f"}, {10, "archie.a"}, {9, "archie.a"}};
    for (const Search& search : searches)
        Line("CB_FINDSTRING %ld \"%s\": %ld", search.start, search.text,
             static_cast<long>(SendMessageA(combo, CB_FINDSTRING, static_cast<WPARAM>(search.start),
                                            reinterpret_cast<LPARAM>(search.text))));
    logging = true;
    long call12 = static_cast<long>((SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>("archie.r"))));
    long call13 = static_cast<long>((SendMessageA(combo, CB_GETCURSEL, 0, 0)));
    Line("CB_SELECTSTRING -1 \"archie.r\": %ld, CB_GETCURSEL %ld", call12, call13);
    // The selection is read again after the failing search to show whether it survives a miss.
    long call14 = static_cast<long>((SendMessageA(combo, CB_SELECTSTRING, static_cast<WPARAM>(-1),
                                                  reinterpret_cast<LPARAM>("nothing"))));
    long call15 = static_cast<long>((SendMessageA(combo, CB_GETCURSEL, 0, 0)));
    Line("CB_SELECTSTRING -1 \"nothing\": %ld, CB_GETCURSEL %ld", call14, call15);
    long call16 = static_cast<long>(
        (SendMessageA(combo, CB_SELECTSTRING, 5, reinterpret_cast<LPARAM>("ARCHIE."))));
    long call17 = static_cast<long>((SendMessageA(combo, CB_GETCURSEL, 0, 0)));
    Line("CB_SELECTSTRING 5 \"ARCHIE.\": %ld, CB_GETCURSEL %ld", call16, call17);
    logging = false;
    char text[64];
    strcpy(text, "untouched");
    // The buffer may stand beside the call that fills it: only its address is passed, and Line
    // reads the characters after all arguments have been evaluated.
    Line("GetWindowText of the combo box: %d \"%s\"", GetWindowTextA(combo, text, sizeof text),
         text);
    strcpy(text, "untouched");
    long call18 = static_cast<long>(
        static_cast<long>(SendMessageA(combo, CB_GETLBTEXT, 99, reinterpret_cast<LPARAM>(text))));
    long call19 = static_cast<long>((SendMessageA(combo, CB_GETLBTEXTLEN, 99, 0)));
    long call20 = static_cast<long>((SendMessageA(combo, CB_GETLBTEXTLEN, 0, 0)));
    Line("CB_GETLBTEXT 99: %ld \"%s\", CB_GETLBTEXTLEN 99 %ld, CB_GETLBTEXTLEN 0 %ld", call18, text,
         call19, call20);
    long call21 = static_cast<long>((SendMessageA(combo, CB_SETCURSEL, 99, 0)));
    long call22 = static_cast<long>((SendMessageA(combo, CB_GETCURSEL, 0, 0)));
    Line("CB_SETCURSEL 99: %ld, CB_GETCURSEL %ld", call21, call22);
    // Selects an item behind the coming insertion at 0, so the next reading shows whether the
    // selection moves from 3 to 4 with its item.
    Line("CB_SETCURSEL 3: %ld", static_cast<long>(SendMessageA(combo, CB_SETCURSEL, 3, 0)));
    // In sorted order "zzz" would come last, so finding it at index 0 proves that this message
    // bypasses the sorting.
    Line("CB_INSERTSTRING 0 \"zzz\" (no sorting): %ld",
         static_cast<long>(
             SendMessageA(combo, CB_INSERTSTRING, 0, reinterpret_cast<LPARAM>("zzz"))));
    Line("CB_GETCURSEL after inserting before it: %ld",
         static_cast<long>(SendMessageA(combo, CB_GETCURSEL, 0, 0)));
    long call23 = static_cast<long>((SendMessageA(combo, CB_RESETCONTENT, 0, 0)));
    long call24 = static_cast<long>((SendMessageA(combo, CB_GETCOUNT, 0, 0)));
    long call25 = static_cast<long>((SendMessageA(combo, CB_GETCURSEL, 0, 0)));
    Line("CB_RESETCONTENT: %ld, CB_GETCOUNT %ld, CB_GETCURSEL %ld", call23, call24, call25);
    // These names differ mainly in one punctuation mark, digit or letter case after "ftp", which
    // shows how the sort weighs such characters. They are added without output because only the
    // final order matters.
    const char* punctuated[] = {"ftp-b.x", "ftpb.x",  "ftp_c.x", "ftp1.x",  "FTP.x",
                                "ftpa.x",  "ftp-a.x", "ftp'd.x", "ftp~e.x", "ftpA.x"};
    for (const char* name : punctuated)
        SendMessageA(combo, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>(name));
    PrintCombo("with punctuation");
    SendMessageA(combo, CB_RESETCONTENT, 0, 0);
}

// Builds the key message by hand for the focused window and passes it straight to
// IsDialogMessageA, so no message loop or real keyboard is involved. A message that is not taken
// is only reported, not dispatched. The lParam of 1 is a repeat count of one.
void Press(UINT key) {
    MSG message = {};
    message.hwnd = GetFocus();
    message.message = WM_KEYDOWN;
    message.wParam = key;
    message.lParam = 1;
    BOOL taken = IsDialogMessageA(mainDialog, &message);
    Line("  key %u: IsDialogMessage %d, focus %d", key, taken, GetDlgCtrlID(GetFocus()));
}

// Shows the dialog before any key is pressed, since the focus steps need a visible window.
// Painting also relies on this, as a hidden window is not painted.
void Keyboard() {
    Section("keyboard");
    logGeometry = true;
    ShowWindow(mainDialog, SW_SHOWNORMAL);
    logGeometry = false;
    Line("shown: visible %d", IsWindowVisible(mainDialog));
    SetFocus(Item(IDC_FIND));
    Line("focus %d", GetDlgCtrlID(GetFocus()));
    logging = true;
    Line("Tab through the tab stops:");
    for (int i = 0; i < 8; ++i)
        Press(VK_TAB);
    Line("arrows in the radio group, from 106:");
    // A fixed starting point, so the result does not depend on where the Tab presses ended. The
    // checks are printed after each arrow because a key can move the check as well as the focus.
    SetFocus(Item(IDC_SECOND_RADIO));
    Press(VK_DOWN);
    PrintChecks("checks");
    Press(VK_DOWN);
    PrintChecks("checks");
    Press(VK_UP);
    PrintChecks("checks");
    Line("Enter in the edit field:");
    SetFocus(Item(IDC_FIND));
    Press(VK_RETURN);
    // The high word of the answer is the DC_HASDEFID mark and the low word the id of the default
    // button, hence the hexadecimal form.
    Line("DM_GETDEFID: %08lx",
         static_cast<unsigned long>(SendMessageA(mainDialog, DM_GETDEFID, 0, 0)));
    logging = false;
}

// The message box and scroll bar variants, which ClassProcedure records too, come out as "other".
const char* ColourMessageName(UINT message) {
    switch (message) {
    case WM_CTLCOLOREDIT:
        return "WM_CTLCOLOREDIT";
    case WM_CTLCOLORLISTBOX:
        return "WM_CTLCOLORLISTBOX";
    case WM_CTLCOLORBTN:
        return "WM_CTLCOLORBTN";
    case WM_CTLCOLORDLG:
        return "WM_CTLCOLORDLG";
    case WM_CTLCOLORSTATIC:
        return "WM_CTLCOLORSTATIC";
    default:
        return "other";
    }
}

void Painting() {
    Section("painting");
    logColours = true;
    InvalidateRect(mainDialog, nullptr, TRUE);
    // Makes the dialog paint at once, while logColours is still on, instead of whenever the queue
    // is next read.
    UpdateWindow(mainDialog);
    logColours = false;
    // By id, so that the order in which the controls paint does not matter.
    for (int i = 1; i < colourRequestCount; ++i)
        for (int j = i; j > 0 && colourRequests[j - 1].id > colourRequests[j].id; --j) {
            // An insertion sort by swapping neighbours: ids 107, 0, 105 become 0, 107, 105 and
            // then 0, 105, 107. No two entries have equal ids, because RecordColourRequest stores
            // each id once, so the result does not depend on the original order.
            ColourRequest swap = colourRequests[j];
            colourRequests[j] = colourRequests[j - 1];
            colourRequests[j - 1] = swap;
        }
    for (int i = 0; i < colourRequestCount; ++i)
        Line("control %d asks %s", colourRequests[i].id,
             ColourMessageName(colourRequests[i].message));
}

// Needs the dialog alive: apart from the null handle and the drawing objects, the failures come
// from an id that does not exist, not from a dead window.
void BadInput() {
    Section("bad input");
    SetLastError(0);
    Line("GetDlgItem 999: %s, error %lu", GetDlgItem(mainDialog, 999) ? "a window" : "NULL",
         GetLastError());
    Line("GetDlgCtrlID NULL: %d", GetDlgCtrlID(nullptr));
    char text[16];
    strcpy(text, "untouched");
    Line("GetDlgItemText 999: %u \"%s\"", GetDlgItemTextA(mainDialog, 999, text, sizeof text),
         text);
    Line("SetDlgItemText 999: %d", SetDlgItemTextA(mainDialog, 999, "x"));
    Line("SendDlgItemMessage 999: %ld",
         static_cast<long>(SendDlgItemMessageA(mainDialog, 999, WM_GETTEXTLENGTH, 0, 0)));
    Line("GetDlgCtrlID of the label: %d", GetDlgCtrlID(GetWindow(mainDialog, GW_CHILD)));
    HBRUSH brush = CreateSolidBrush(PALETTERGB(192, 192, 192));
    Line("CreateSolidBrush: %s", brush ? "a brush" : "NULL");
    Line("DeleteObject: %d", DeleteObject(brush));
    // Stock objects belong to the system and DeleteObject does not destroy them, so it does not
    // matter which of the two arguments is evaluated first.
    Line("GetStockObject LTGRAY_BRUSH: %s, DeleteObject %d",
         GetStockObject(LTGRAY_BRUSH) ? "a brush" : "NULL",
         DeleteObject(GetStockObject(LTGRAY_BRUSH)));
}

// Ends the life of mainDialog, so sections that need the window must run before it. The wait box
// is created with the dialog as its owner and is not destroyed explicitly; the IsWindow line shows
// that it goes with its owner.
void Destruction() {
    Section("destruction");
    waitBrush = CreateSolidBrush(RGB(192, 192, 192));
    HWND wait =
        CreateDialogParamA(instance, MAKEINTRESOURCE(IDD_WAIT), mainDialog, WaitProcedure, 42);
    Line("wait box: visible %d, GetParent is the dialog %d, GW_OWNER is the dialog %d",
         IsWindowVisible(wait), GetParent(wait) == mainDialog,
         GetWindow(wait, GW_OWNER) == mainDialog);
    // Measured again for this box, because base units follow the font of the dialog they are asked
    // for.
    RECT units = {0, 0, 4, 8};
    MapDialogRect(wait, &units);
    RECT window, client, owner;
    GetWindowRect(wait, &window);
    GetClientRect(wait, &client);
    GetWindowRect(mainDialog, &owner);
    Line("wait box base units %ld x %ld, at %ld,%ld from the dialog, %ld x %ld, client %ld x %ld",
         units.right, units.bottom, window.left - owner.left, window.top - owner.top,
         window.right - window.left, window.bottom - window.top, client.right, client.bottom);
    char waitText[32] = "";
    GetDlgItemTextA(wait, IDC_WAIT_TEXT, waitText, sizeof waitText);
    Line("wait text: \"%s\"", waitText);
    Line("DestroyWindow of the dialog:");
    // The destroy lines of both procedures are printed while this argument is evaluated, so they
    // stand above the "->" line.
    Line("  -> %d", DestroyWindow(mainDialog));
    Line("IsWindow dialog %d, wait box %d", IsWindow(mainDialog), IsWindow(wait));
    Line("SendMessage to the destroyed dialog: %ld",
         static_cast<long>(SendMessageA(mainDialog, WM_GETTEXTLENGTH, 0, 0)));
    char text[16];
    strcpy(text, "untouched");
    Line("GetDlgItemText of the destroyed dialog: %u \"%s\"",
         GetDlgItemTextA(mainDialog, IDC_FIND, text, sizeof text), text);
    Line("DestroyWindow again: %d", DestroyWindow(mainDialog));
    DeleteObject(waitBrush);
}

// Independent of the dialogs, so it can run after they are gone. If standin.dll cannot be loaded,
// the remaining lines of the section are left out and main still prints its end line.
void Libraries() {
    Section("libraries");
    SetLastError(0);
    HMODULE missing = LoadLibraryA("nosuchlibrary.dll");
    Line("LoadLibrary nosuchlibrary.dll: %s, error %lu", missing ? "loaded" : "NULL",
         GetLastError());
    HMODULE library = LoadLibraryA("standin.dll");
    Line("LoadLibrary standin.dll: %s", library ? "loaded" : "NULL");
    if (!library)
        return;
    // The stand-in exports a plain C function; the cast goes through void (*)(void), the
    // generic function pointer type.
    typedef int (*Answer)(void);
    typedef void (*AnyFunction)(void);
    Answer answer = reinterpret_cast<Answer>(
        reinterpret_cast<AnyFunction>(GetProcAddress(library, "StandInAnswer")));
    Line("GetProcAddress StandInAnswer: %s, answers %d", answer ? "found" : "NULL",
         answer ? answer() : 0);
    SetLastError(0);
    FARPROC none = GetProcAddress(library, "NoSuchFunction");
    Line("GetProcAddress NoSuchFunction: %s, error %lu", none ? "found" : "NULL", GetLastError());
    Line("FreeLibrary: %d", FreeLibrary(library));
    // On Win32 this is a macro that yields the procedure itself, so the comparison below prints 1.
    DLGPROC proc = MakeProcInstance(WaitProcedure, instance);
    Line("MakeProcInstance gives the procedure: %d", proc == WaitProcedure);
    (void)FreeProcInstance(proc); // mingw's form is the bare procedure
}

} // namespace

// Registers the class before Templates, since a dialog can be created only if the class its
// template names exists. The sections share one dialog and the state left in it, so their order is
// part of the expected transcript.
int main() {
    instance = GetModuleHandleA(nullptr);
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = ClassProcedure;
    // Reserves the bytes in which DefDlgProcA keeps its per-dialog data; a private dialog class
    // must provide them.
    windowClass.cbWndExtra = DLGWINDOWEXTRA;
    windowClass.hInstance = instance;
    windowClass.hIcon = LoadIconA(instance, MAKEINTRESOURCE(IDI_PROGRAM));
    windowClass.hCursor = LoadCursorA(nullptr, IDC_ARROW);
    windowClass.lpszClassName = "ConformanceDialog";
    Line("RegisterClass with DLGWINDOWEXTRA: %s", RegisterClassA(&windowClass) ? "an atom" : "0");
    Templates();
    // Without the dialog the other sections have nothing to work on. The run then fails with
    // status 1 and without the end line, which marks a complete transcript.
    if (!mainDialog)
        return 1;
    Geometry();
    EditFields();
    Buttons();
    ListBox();
    ComboBox();
    Keyboard();
    Painting();
    BadInput();
    Destruction();
    Libraries();
    Line("== end ==");
    return 0;
}
