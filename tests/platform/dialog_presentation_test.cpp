// The presentation interface and the headless dialog model: a recording presentation sees what
// changes and feeds input back as user32 would; headless message boxes are answered by the hook.
#include <trovanda_platform.h>
#include <windows.h>

#include <gtest/gtest.h>

#include <poll.h>
#include <thread>

#include <string>
#include <vector>

#include "../conformance/dialogs_ids.h"

namespace {

// Changed, Colours and Box reach this through the context pointer and append one line of text per
// call. The tests compare those lines with exact strings, so their format is part of the
// expectations.
struct Recorder {
    std::vector<std::string> events;
    int boxes = 0;
};

std::string Id(HWND window) {
    return std::to_string(GetDlgCtrlID(window));
}

// The change code indexes the table directly, so the order of the names has to follow the
// platform's numbering, with an empty entry for code 0. Code 4 on control 103 is recorded as "text
// 103"; the dialog itself has the control id 0 and appears as "shown 0".
void Changed(void* context, HWND window, int change) {
    static const char* const kNames[] = {"",          "created",  "destroyed",   "shown",
                                         "text",      "enabled",  "check",       "items",
                                         "selection", "geometry", "invalidated", "focus"};
    static_cast<Recorder*>(context)->events.push_back(std::string(kNames[change]) + " " +
                                                      Id(window));
}

// The width in %06x is a minimum. PALETTERGB sets a flag in the top byte, so a colour passed on
// with that flag would print as 2c0c0c0 and miss the expected c0c0c0.
void Colours(void* context, HWND window, const PlatformColours* colours) {
    char line[96];
    snprintf(line, sizeof line, "colours %s text %06x back %06x brush %06x", Id(window).c_str(),
             colours->text, colours->background, colours->brush);
    static_cast<Recorder*>(context)->events.push_back(line);
}

// Returning a button at once answers the box on the spot, so MessageBoxA hands IDOK back to its
// caller. LeaveOpen below returns 0 instead and answers later.
int Box(void* context, int, HWND, const char* text, const char* caption, UINT) {
    auto* recorder = static_cast<Recorder*>(context);
    recorder->events.push_back(std::string("box ") + caption + ": " + text);
    ++recorder->boxes;
    return IDOK;
}

// WM_COMMAND messages in order of arrival, as "control id:notification code". SetUp empties it
// once the dialog exists, so notifications sent during creation don't count.
std::vector<std::string> commands;
// Procedure reports these as the smallest tracking size, and the resize check compares the window
// with them.
int minimumWidth = 480, minimumHeight = 248;
HBRUSH grey;

// This is the window procedure of the dialog's class, not a dialog procedure: results are returned
// directly, and unhandled messages must go to DefDlgProcA, which does the dialog manager's part of
// the work.
LRESULT CALLBACK Procedure(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    switch (message) {
    case WM_COMMAND:
        commands.push_back(std::to_string(LOWORD(wParam)) + ":" + std::to_string(HIWORD(wParam)));
        return 1;
    case WM_GETMINMAXINFO: {
        auto* limits = reinterpret_cast<MINMAXINFO*>(lParam);
        limits->ptMinTrackSize = POINT{minimumWidth, minimumHeight};
        return 0;
    }
    // Edit controls ask with WM_CTLCOLOREDIT, which is not handled here, so they keep the system's
    // colours. ToldWhatChanges relies on that difference between the status text and the find
    // field.
    case WM_CTLCOLORSTATIC:
    case WM_CTLCOLORDLG:
        SetTextColor(reinterpret_cast<HDC>(wParam), PALETTERGB(0, 0, 0));
        SetBkColor(reinterpret_cast<HDC>(wParam), PALETTERGB(192, 192, 192));
        return reinterpret_cast<LRESULT>(grey);
    default:
        return DefDlgProcA(window, message, wParam, lParam);
    }
}

class DialogPresentation : public testing::Test {
  protected:
    void SetUp() override {
        // A class name can be registered once per process, while SetUp runs for each test, so the
        // static keeps the result of the first attempt.
        static bool registered = [] {
            WNDCLASSA windowClass = {};
            windowClass.lpfnWndProc = Procedure;
            // DefDlgProcA keeps the dialog's own state in these extra window bytes, so a private
            // dialog class has to reserve them.
            windowClass.cbWndExtra = DLGWINDOWEXTRA;
            windowClass.lpszClassName = "ConformanceDialog";
            return RegisterClassA(&windowClass) != 0;
        }();
        ASSERT_TRUE(registered);
        grey = CreateSolidBrush(PALETTERGB(192, 192, 192));
        PlatformPresentation presentation = {};
        presentation.context = &recorder;
        presentation.changed = Changed;
        presentation.coloursAsked = Colours;
        presentation.messageBox = Box;
        // The presentation is installed before the dialog is created; otherwise the "created"
        // events would be missed.
        PlatformSetPresentation(&presentation);
        dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_MAIN), nullptr,
                                    nullptr, 0);
        ASSERT_NE(dialog, nullptr);
        commands.clear();
    }
    void TearDown() override {
        // ToldWhatChanges destroys the dialog itself, so the handle may already be dead here.
        if (IsWindow(dialog))
            DestroyWindow(dialog);
        // The context points into this fixture, so the presentation is removed before the recorder
        // goes away, but after the destruction it may still report.
        PlatformSetPresentation(nullptr);
        DeleteObject(grey);
    }
    // Looks for an exact match anywhere in the record; order and repetition play no part.
    bool Saw(const std::string& event) const {
        for (const std::string& seen : recorder.events)
            if (seen == event)
                return true;
        return false;
    }
    Recorder recorder;
    HWND dialog = nullptr;
};

// Makes one change of each kind and then looks for its event. The ids in the expected strings are
// those of the controls touched: 103 the status text, 110 the check box, 111 the combo box, 102
// the list.
TEST_F(DialogPresentation, ToldWhatChanges) {
    EXPECT_TRUE(Saw("created 107"));
    EXPECT_TRUE(Saw("created 0")); // the dialog itself, after its controls
    ShowWindow(dialog, SW_SHOW);
    SetDlgItemTextA(dialog, IDC_STATUS, "ready");
    EnableWindow(GetDlgItem(dialog, IDC_CHECK), TRUE);
    CheckDlgButton(dialog, IDC_CHECK, BST_CHECKED);
    SendDlgItemMessageA(dialog, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("b"));
    SendDlgItemMessageA(dialog, IDC_COMBO, CB_SETCURSEL, 0, 0);
    MoveWindow(GetDlgItem(dialog, IDC_LIST), 9, 165, 300, 100, FALSE);
    InvalidateRect(dialog, nullptr, TRUE);
    for (const char* event : {"shown 0", "text 103", "enabled 110", "check 110", "items 111",
                              "selection 111", "geometry 102", "invalidated 0"})
        EXPECT_TRUE(Saw(event)) << event;
    PlatformColours colours;
    // The query sends the colour question to the dialog, where Procedure answers with black on
    // grey; 192 is c0 in hexadecimal, hence c0c0c0 for both background and brush.
    ASSERT_TRUE(PlatformQueryColours(GetDlgItem(dialog, IDC_STATUS), &colours));
    EXPECT_TRUE(Saw("colours 103 text 000000 back c0c0c0 brush c0c0c0"));
    ASSERT_TRUE(PlatformQueryColours(GetDlgItem(dialog, IDC_FIND), &colours));
    EXPECT_EQ(colours.brush, RGB(255, 255, 255)); // nobody answered: the system's colours
    EXPECT_EQ(MessageBoxA(dialog, "No match", "Trovanda 1.5", MB_OK), IDOK);
    EXPECT_TRUE(Saw("box Trovanda 1.5: No match"));
    // Destroying the dialog takes its controls with it, which is why control 107 reports its end
    // although nothing destroys it directly.
    DestroyWindow(dialog);
    EXPECT_TRUE(Saw("destroyed 107"));
}

// Feeds input through the Platform calls and compares the WM_COMMAND messages that the dialog
// receives with one expected list, in order.
TEST_F(DialogPresentation, InputBecomesUserMessages) {
    HWND find = GetDlgItem(dialog, IDC_FIND);
    EXPECT_TRUE(PlatformTypeText(find, "requiem"));
    // The limit applies to later typing and leaves "requiem" alone. The next call gives "abc", not
    // "requiem" with more behind it, so PlatformTypeText replaces the old text.
    SendMessageA(find, EM_LIMITTEXT, 3, 0);
    EXPECT_TRUE(PlatformTypeText(find, "abcdef"));
    char text[16];
    GetWindowTextA(find, text, sizeof text);
    EXPECT_STREQ(text, "abc");                                         // typing is cut at the limit
    EXPECT_FALSE(PlatformClick(GetDlgItem(dialog, IDC_SEARCH), 0, 0)); // disabled
    EXPECT_TRUE(PlatformClick(GetDlgItem(dialog, IDC_SECOND_RADIO), 0, 0));
    SendDlgItemMessageA(dialog, IDC_LIST, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("ftp://a/b"));
    // Item 0 with a last argument of 1 is a double click: it yields both a selection change
    // (102:1) and a double-click notification (102:2).
    EXPECT_TRUE(PlatformClick(GetDlgItem(dialog, IDC_LIST), 0, 1));
    // The list holds one entry, so item 5 is refused and must leave no trace in the expected
    // commands.
    EXPECT_FALSE(PlatformClick(GetDlgItem(dialog, IDC_LIST), 5, 0));
    SendDlgItemMessageA(dialog, IDC_COMBO, CB_ADDSTRING, 0, reinterpret_cast<LPARAM>("x"));
    EXPECT_TRUE(PlatformClick(GetDlgItem(dialog, IDC_COMBO), 0, 0));
    // For an edit control 1024 is EN_UPDATE, 768 EN_CHANGE and 1281 EN_MAXTEXT. "requiem" gives
    // the first pair; "abcdef" meets the limit of 3 and so reports 1281 before its own pair. Then
    // follow the radio button, the list's double click and the combo box's selection.
    const std::vector<std::string> expected = {"107:1024", "107:768", "107:1281",
                                               "107:1024", "107:768", "106:0",
                                               "102:1",    "102:2",   "111:1"};
    std::vector<std::string> seen;
    // Focus changes of the edit control (256 and 512) are left out, as are the combo box's
    // notifications other than the selection change, so the comparison doesn't depend on them.
    for (const std::string& command : commands)
        if (command != "107:256" && command != "107:512" && command.rfind("111:", 0) != 0)
            seen.push_back(command);
        else if (command == "111:1")
            seen.push_back(command);
    EXPECT_EQ(seen, expected);
    EXPECT_EQ(IsDlgButtonChecked(dialog, IDC_SECOND_RADIO), BST_CHECKED);

    // 100 by 100 lies below the limits, so the answer to WM_GETMINMAXINFO raises the window to 480
    // by 248.
    EXPECT_TRUE(PlatformResize(dialog, 100, 100));
    RECT rect;
    GetWindowRect(dialog, &rect);
    EXPECT_EQ(rect.right - rect.left, minimumWidth);
    EXPECT_EQ(rect.bottom - rect.top, minimumHeight);

    SetFocus(find);
    EXPECT_TRUE(PlatformPressKey(VK_TAB, 1)); // Shift-Tab: back to the last tab stop
    MSG message;
    // The key is only queued by PlatformPressKey; IsDialogMessageA is what turns Tab into a move
    // of the focus, so the queue must be run before the focus is checked.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        IsDialogMessageA(dialog, &message);
    EXPECT_EQ(GetDlgCtrlID(GetFocus()), IDC_CONTROL);

    EXPECT_TRUE(PlatformClose(dialog)); // the dialog manager turns it into IDCANCEL
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        DispatchMessageA(&message);
    // IDCANCEL is 2, with notification code 0. Procedure merely notes the command, so the dialog
    // is still there for TearDown.
    EXPECT_EQ(commands.back(), "2:0");
}

// A presentation that leaves the box open: MessageBox runs the thread's messages until the
// answer comes (here from a message posted before the box opened), with the owner disabled.
int openBox = 0;
// Starts as true so that the test fails if Answerer never runs.
bool ownerEnabledDuringBox = true;
HWND boxOwner = nullptr;

// Returning 0 means no answer yet. The box number is kept because PlatformAnswerMessageBox needs
// it to name the box.
int LeaveOpen(void*, int box, HWND, const char*, const char*, UINT) {
    openBox = box;
    return 0;
}

LRESULT CALLBACK Answerer(HWND window, UINT message, WPARAM wParam, LPARAM lParam) {
    if (message == WM_USER + 1) {
        // The owner's state is read before the answer, since answering ends the box and the owner
        // is enabled again.
        ownerEnabledDuringBox = IsWindowEnabled(boxOwner) != FALSE;
        PlatformAnswerMessageBox(openBox, IDNO);
        return 0;
    }
    return DefWindowProcA(window, message, wParam, lParam);
}

TEST(ModalMessageBox, NestedLoopRunsUntilAnswered) {
    WNDCLASSA windowClass = {};
    windowClass.lpfnWndProc = Answerer;
    windowClass.lpszClassName = "BoxAnswerer";
    RegisterClassA(&windowClass);
    HWND answerer =
        CreateWindowExA(0, "BoxAnswerer", "", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr, nullptr);
    boxOwner = CreateWindowExA(0, "BoxAnswerer", "owner", 0, 0, 0, 0, 0, nullptr, nullptr, nullptr,
                               nullptr);
    ASSERT_NE(answerer, nullptr);
    PlatformPresentation presentation = {};
    presentation.messageBox = LeaveOpen;
    PlatformSetPresentation(&presentation);
    // MessageBoxA blocks this thread, so the message has to be in the queue beforehand. It can be
    // dispatched only by the box's own loop; a box that ran no messages would never return.
    PostMessageA(answerer, WM_USER + 1, 0, 0);
    EXPECT_EQ(MessageBoxA(boxOwner, "Continue?", "Trovanda 1.5", MB_YESNO), IDNO);
    PlatformSetPresentation(nullptr);
    EXPECT_FALSE(ownerEnabledDuringBox);
    EXPECT_TRUE(IsWindowEnabled(boxOwner));
    DestroyWindow(answerer);
    DestroyWindow(boxOwner);
}

TEST_F(DialogPresentation, KeysGoThroughTheProgramsLoop) {
    HWND find = GetDlgItem(dialog, IDC_FIND);
    SetFocus(find);
    // The second argument holds Shift for 'A' alone, so the letters arrive as "A", "r" and "c".
    // Backspace removes the "r", which leaves "Ac".
    for (UINT key : {UINT('A'), UINT('R'), UINT(VK_BACK), UINT('C')})
        EXPECT_TRUE(PlatformPressKey(key, key == 'A'));
    MSG message;
    // IsDialogMessageA dispatches what it handles itself, so only messages it declines are
    // dispatched here; otherwise they would be handled twice.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        if (!IsDialogMessageA(dialog, &message))
            DispatchMessageA(&message);
    char text[16];
    GetWindowTextA(find, text, sizeof text);
    EXPECT_STREQ(text, "Ac");
    EXPECT_TRUE(PlatformPressKey(VK_RETURN, 0)); // to the default button (CONTROL 120)
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE))
        IsDialogMessageA(dialog, &message);
    EXPECT_EQ(commands.back(), "120:0");
}

int HookAnswer(HWND, const char*, const char*, UINT) {
    return IDNO;
}

// With no presentation installed and no hook, the box is answered with its first button: Yes for
// MB_YESNO, Retry for MB_RETRYCANCEL. The hook is removed at the end because it would go on
// answering boxes in later tests.
TEST(HeadlessMessageBox, AnsweredByTheHookOrTheFirstButton) {
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDYES);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_RETRYCANCEL), IDRETRY);
    PlatformSetMessageBoxHook(HookAnswer);
    EXPECT_EQ(MessageBoxA(nullptr, "text", "caption", MB_YESNO), IDNO);
    PlatformSetMessageBoxHook(nullptr);
}

// Another event loop (a toolkit's) polls the wake-up descriptor: a message posted from another
// thread makes it readable, and running the thread's messages empties it again.
TEST(WakeDescriptor, ReadableWhenAMessageIsPosted) {
    int fd = PlatformWakeDescriptor();
    ASSERT_GE(fd, 0);
    MSG message;
    // Messages left over from earlier tests would keep the descriptor readable and spoil the idle
    // check.
    while (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
    }
    pollfd idle = {fd, POLLIN, 0};
    EXPECT_EQ(poll(&idle, 1, 0), 0);
    DWORD thread = GetCurrentThreadId();
    // The id is taken on the receiving thread, as inside the lambda it would name the poster. The
    // join makes sure the message is posted before the poll.
    std::thread([thread] { PostThreadMessageA(thread, WM_USER + 5, 0, 0); }).join();
    pollfd ready = {fd, POLLIN, 0};
    EXPECT_EQ(poll(&ready, 1, 2000), 1);
    ASSERT_TRUE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    EXPECT_EQ(message.message, static_cast<UINT>(WM_USER + 5));
    EXPECT_FALSE(PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE));
    pollfd drained = {fd, POLLIN, 0};
    EXPECT_EQ(poll(&drained, 1, 0), 0);
}

TEST(ModuleInstance, SmallHandleFindsTheModulesResources) {
    // A static object lies inside this program's image, so its address identifies the module. The
    // same address is also accepted below as an instance when looking for a resource.
    static int anchor;
    HINSTANCE instance = PlatformModuleInstance(&anchor);
    EXPECT_EQ(instance, GetModuleHandleA(nullptr)); // this test program
    // Below 0x10000 the handle fits in 16 bits.
    EXPECT_LT(reinterpret_cast<uintptr_t>(instance), 0x10000u);
    EXPECT_NE(
        FindResourceA(reinterpret_cast<HINSTANCE>(&anchor), MAKEINTRESOURCE(IDD_MAIN), RT_DIALOG),
        nullptr);
    EXPECT_NE(LoadIconA(instance, MAKEINTRESOURCE(IDI_PROGRAM)), nullptr);
    EXPECT_EQ(PlatformModuleInstance(nullptr), nullptr);
}

// Passes null buffers, sizes of zero, indexes out of range and dead handles, and expects the
// documented failure value with the caller's memory unchanged.
TEST(DialogBadInput, NoCrashNoOverrun) {
    HWND dialog = CreateDialogParamA(GetModuleHandleA(nullptr), MAKEINTRESOURCE(IDD_MAIN), nullptr,
                                     nullptr, 0);
    ASSERT_NE(dialog, nullptr);
    HWND list = GetDlgItem(dialog, IDC_LIST);
    SendMessageA(list, LB_ADDSTRING, 0, reinterpret_cast<LPARAM>("longer than four"));
    // "longer than four" has 16 characters; the terminating null is not counted.
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 0, 0), 16); // a null buffer asks the length
    EXPECT_EQ(SendMessageA(list, LB_GETTEXT, 1, 0), LB_ERR);
    char small[4] = "abc";
    EXPECT_EQ(GetWindowTextA(GetDlgItem(dialog, IDC_FIND), small, 0), 0);
    EXPECT_STREQ(small, "abc");
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_COMBO, CB_GETLBTEXT, static_cast<WPARAM>(-1),
                                  reinterpret_cast<LPARAM>(small)),
              CB_ERR);
    EXPECT_EQ(SendDlgItemMessageA(dialog, IDC_COMBO, CB_SELECTSTRING, 0, 0), CB_ERR);
    EXPECT_EQ(GetDlgItemTextA(dialog, IDC_FIND, nullptr, 10), 0u);
    DestroyWindow(dialog);
    // The list was destroyed along with its dialog, so from here on both handles are stale and
    // calls on them must fail quietly.
    EXPECT_EQ(SendMessageA(list, LB_GETCOUNT, 0, 0), 0);
    EXPECT_FALSE(MapDialogRect(dialog, nullptr));
    EXPECT_FALSE(PlatformClick(list, 0, 0));
    EXPECT_EQ(LoadLibraryA(nullptr), nullptr);
    EXPECT_EQ(GetProcAddress(nullptr, "x"), nullptr);
    EXPECT_FALSE(FreeLibrary(nullptr));
}

} // namespace
