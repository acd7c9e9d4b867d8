// Dialogs, controls, resources, brushes and libraries: the part of the Win32 subset that the GUI
// client uses, for the POSIX build (included by <windows.h>). Written for this project from what
// the client expects; the Windows build uses the system's headers and user32 itself.
//
// Windows and controls are a model kept by the layer: text, style, enabled, visible, position and
// size in pixels, check state, items and selection. Nothing is drawn unless a presentation is
// attached (trovanda_platform.h).
#pragma once

// ---- Geometry ----
typedef struct tagRECT {
    LONG left;
    LONG top;
    // The right and bottom edges lie just outside the rectangle, so width is right - left: 10 to
    // 110 is 100 pixels wide, with no 1 to add.
    LONG right;
    LONG bottom;
} RECT, *LPRECT;
typedef const RECT* LPCRECT;

typedef struct tagMINMAXINFO {
    POINT ptReserved;
    POINT ptMaxSize;
    POINT ptMaxPosition;
    // A window changes these limits in place while it handles WM_GETMINMAXINFO, whose lParam
    // points to this struct. PlatformResize asks for them before it settles the new size.
    POINT ptMinTrackSize;
    POINT ptMaxTrackSize;
} MINMAXINFO, *LPMINMAXINFO;

// The result is pointer-sized because the answer to a WM_CTLCOLOR* message is a brush handle. For
// most other messages it only says whether the message was handled, and the message's own result
// goes through DWLP_MSGRESULT.
typedef INT_PTR(CALLBACK* DLGPROC)(HWND, UINT, WPARAM, LPARAM);
// A placeholder signature: cast the pointer to the function's real type before calling it, or the
// arguments and result will not match.
typedef INT_PTR(WINAPI* FARPROC)(void);

// ---- Colours ----
#define RGB(r, g, b)                                                                               \
    ((COLORREF)(((BYTE)(r)) | ((WORD)((BYTE)(g)) << 8) | (((DWORD)(BYTE)(b)) << 16)))
// The 2 in the top byte marks the value and leaves the three colour bytes alone: PALETTERGB(1, 2,
// 3) is 0x02030201.
#define PALETTERGB(r, g, b) (0x02000000 | RGB(r, g, b))
#define GetRValue(rgb) ((BYTE)(rgb))
// Red is the lowest byte and blue the third, so RGB(0x11, 0x22, 0x33) is 0x00332211. The WORD cast
// leaves 0x2211 and the shift leaves 0x22.
#define GetGValue(rgb) ((BYTE)(((WORD)(rgb)) >> 8))
// The BYTE cast drops what remains of the top byte: 0x02030201 shifted gives 0x0203, then 0x03.
#define GetBValue(rgb) ((BYTE)((rgb) >> 16))
// No colour built by the macros above can equal this, since RGB leaves the top byte 0 and
// PALETTERGB makes it 2.
#define CLR_INVALID 0xFFFFFFFF
#define TRANSPARENT 1
#define OPAQUE 2

// These are indexes for GetStockObject, not brush handles. WHITE_BRUSH is 0, so passing it where a
// handle is expected would read as no brush.
#define WHITE_BRUSH 0
#define LTGRAY_BRUSH 1
#define GRAY_BRUSH 2
#define DKGRAY_BRUSH 3
#define BLACK_BRUSH 4
#define NULL_BRUSH 5
#define HOLLOW_BRUSH NULL_BRUSH

// Indexes for GetSysColor, not COLORREF values.
#define COLOR_WINDOW 5
#define COLOR_WINDOWTEXT 8
#define COLOR_BTNFACE 15
#define COLOR_3DFACE COLOR_BTNFACE

// ---- Messages ----
#define WM_QUERYENDSESSION 0x0011
#define WM_SETFONT 0x0030
#define WM_GETFONT 0x0031
#define WM_NEXTDLGCTL 0x0028
#define WM_GETDLGCODE 0x0087
#define WM_SYSKEYDOWN 0x0104
#define WM_SYSKEYUP 0x0105
#define WM_SYSCHAR 0x0106
// The seven messages run without a gap from 0x0132 to 0x0138, so one range test covers them.
// WM_CTLCOLOR (0x0019) in <windows.h> is a separate number, and a case for it catches none of
// these.
#define WM_CTLCOLORMSGBOX 0x0132
#define WM_CTLCOLOREDIT 0x0133
#define WM_CTLCOLORLISTBOX 0x0134
#define WM_CTLCOLORBTN 0x0135
#define WM_CTLCOLORDLG 0x0136
#define WM_CTLCOLORSCROLLBAR 0x0137
#define WM_CTLCOLORSTATIC 0x0138

#define VK_BACK 0x08
#define VK_TAB 0x09
#define VK_RETURN 0x0D
#define VK_SHIFT 0x10
#define VK_CONTROL 0x11
#define VK_MENU 0x12
#define VK_ESCAPE 0x1B
#define VK_SPACE 0x20
// The arrow codes overlap printable characters: 0x25 is '%' and 0x27 is an apostrophe. Compare
// them with the wParam of WM_KEYDOWN, never with that of WM_CHAR.
#define VK_LEFT 0x25
#define VK_UP 0x26
#define VK_RIGHT 0x27
#define VK_DOWN 0x28
#define VK_F4 0x73

// ---- Window styles beyond <windows.h>'s ----
#define WS_MINIMIZE 0x20000000L
#define WS_CLIPSIBLINGS 0x04000000L
#define WS_CLIPCHILDREN 0x02000000L
#define WS_MAXIMIZE 0x01000000L
// WS_CAPTION is this bit together with WS_BORDER (0x00400000 | 0x00800000 = 0x00C00000). To test
// for a title bar, compare (style & WS_CAPTION) with WS_CAPTION; a nonzero result alone may be
// just a border.
#define WS_DLGFRAME 0x00400000L
#define WS_VSCROLL 0x00200000L
#define WS_HSCROLL 0x00100000L
#define WS_THICKFRAME 0x00040000L
#define WS_SIZEBOX WS_THICKFRAME
// WS_GROUP and WS_TABSTOP use the same bits as WS_MINIMIZEBOX and WS_MAXIMIZEBOX below. The window
// decides the meaning: the first pair on a control, the second on a window with a title bar.
#define WS_GROUP 0x00020000L
#define WS_TABSTOP 0x00010000L
#define WS_MINIMIZEBOX 0x00020000L
#define WS_MAXIMIZEBOX 0x00010000L
#define WS_CHILDWINDOW WS_CHILD
#define WS_POPUPWINDOW (WS_POPUP | WS_BORDER | WS_SYSMENU)

// Extended styles go in the separate exStyle argument. Their values repeat those of ordinary
// styles, so a mix-up compiles: WS_EX_CONTROLPARENT and WS_TABSTOP are both 0x00010000.
#define WS_EX_DLGMODALFRAME 0x00000001L
#define WS_EX_NOPARENTNOTIFY 0x00000004L
#define WS_EX_TOPMOST 0x00000008L
#define WS_EX_TRANSPARENT 0x00000020L
#define WS_EX_TOOLWINDOW 0x00000080L
#define WS_EX_WINDOWEDGE 0x00000100L
#define WS_EX_CLIENTEDGE 0x00000200L
#define WS_EX_CONTROLPARENT 0x00010000L
#define WS_EX_STATICEDGE 0x00020000L
#define WS_EX_APPWINDOW 0x00040000L

#define DS_ABSALIGN 0x0001L
#define DS_SYSMODAL 0x0002L
#define DS_3DLOOK 0x0004L
#define DS_FIXEDSYS 0x0008L
#define DS_NOFAILCREATE 0x0010L
#define DS_LOCALEDIT 0x0020L
#define DS_SETFONT 0x0040L
#define DS_MODALFRAME 0x0080L
#define DS_NOIDLEMSG 0x0100L
#define DS_SETFOREGROUND 0x0200L
#define DS_CONTROL 0x0400L
#define DS_CENTER 0x0800L
#define DS_CENTERMOUSE 0x1000L
#define DS_CONTEXTHELP 0x2000L
// Two bits, 0x0048 in all. DS_SETFONT alone also gives a nonzero result under this mask, so
// compare the masked value with the whole constant.
#define DS_SHELLFONT (DS_SETFONT | DS_FIXEDSYS)

// ---- Static ----
#define SS_LEFT 0x0000L
#define SS_CENTER 0x0001L
#define SS_RIGHT 0x0002L
#define SS_ICON 0x0003L
#define SS_BLACKRECT 0x0004L
#define SS_GRAYRECT 0x0005L
#define SS_WHITERECT 0x0006L
#define SS_BLACKFRAME 0x0007L
#define SS_GRAYFRAME 0x0008L
#define SS_WHITEFRAME 0x0009L
#define SS_SIMPLE 0x000BL
#define SS_LEFTNOWORDWRAP 0x000CL
// The kinds of static control are numbers, not flags: SS_ICON (3) has the bits of both SS_CENTER
// (1) and SS_RIGHT (2). Mask the style first, then compare for equality.
#define SS_TYPEMASK 0x001FL
#define SS_NOPREFIX 0x0080L
#define SS_NOTIFY 0x0100L
#define SS_CENTERIMAGE 0x0200L
#define SS_SUNKEN 0x1000L

// ---- Edit ----
#define ES_LEFT 0x0000L
#define ES_CENTER 0x0001L
#define ES_RIGHT 0x0002L
#define ES_MULTILINE 0x0004L
#define ES_UPPERCASE 0x0008L
#define ES_LOWERCASE 0x0010L
#define ES_PASSWORD 0x0020L
#define ES_AUTOVSCROLL 0x0040L
#define ES_AUTOHSCROLL 0x0080L
#define ES_NOHIDESEL 0x0100L
#define ES_OEMCONVERT 0x0400L
#define ES_READONLY 0x0800L
#define ES_WANTRETURN 0x1000L
#define ES_NUMBER 0x2000L

#define EM_GETSEL 0x00B0
#define EM_SETSEL 0x00B1
#define EM_REPLACESEL 0x00C2
#define EM_LIMITTEXT 0x00C5
// The same number under two names, so a switch can have a case for only one of them.
#define EM_SETLIMITTEXT EM_LIMITTEXT
#define EM_GETLIMITTEXT 0x00D5

// A control's notification code arrives in the high word of WM_COMMAND's wParam and its id in the
// low word: EN_CHANGE from control 100 gives 0x03000064.
#define EN_SETFOCUS 0x0100
#define EN_KILLFOCUS 0x0200
#define EN_CHANGE 0x0300
#define EN_UPDATE 0x0400
#define EN_MAXTEXT 0x0501

// ---- Button ----
#define BS_PUSHBUTTON 0x0000L
#define BS_DEFPUSHBUTTON 0x0001L
#define BS_CHECKBOX 0x0002L
// The AUTO kinds change their own check state when clicked; the plain ones leave that to the
// parent's BN_CLICKED handler.
#define BS_AUTOCHECKBOX 0x0003L
#define BS_RADIOBUTTON 0x0004L
#define BS_3STATE 0x0005L
#define BS_AUTO3STATE 0x0006L
#define BS_GROUPBOX 0x0007L
#define BS_USERBUTTON 0x0008L
#define BS_AUTORADIOBUTTON 0x0009L
#define BS_OWNERDRAW 0x000BL
// Button kinds are numbers too: BS_AUTORADIOBUTTON (9) contains the bit of BS_DEFPUSHBUTTON (1).
// Mask with this and compare, or a radio button passes for a default button.
#define BS_TYPEMASK 0x000FL
#define BS_LEFTTEXT 0x0020L
#define BS_RIGHTBUTTON BS_LEFTTEXT
#define BS_TEXT 0x0000L
#define BS_ICON 0x0040L
#define BS_BITMAP 0x0080L
#define BS_LEFT 0x0100L
#define BS_RIGHT 0x0200L
// Both BS_LEFT and BS_RIGHT together, just as BS_VCENTER is BS_TOP with BS_BOTTOM; testing for one
// bit alone also matches centred buttons.
#define BS_CENTER 0x0300L
#define BS_TOP 0x0400L
#define BS_BOTTOM 0x0800L
#define BS_VCENTER 0x0C00L
#define BS_PUSHLIKE 0x1000L
#define BS_MULTILINE 0x2000L
#define BS_NOTIFY 0x4000L
#define BS_FLAT 0x8000L

#define BM_GETCHECK 0x00F0
#define BM_SETCHECK 0x00F1
#define BM_GETSTATE 0x00F2
#define BM_SETSTATE 0x00F3
#define BM_SETSTYLE 0x00F4
#define BM_CLICK 0x00F5

#define BST_UNCHECKED 0x0000
#define BST_CHECKED 0x0001
// A check state can have three values, so test for BST_CHECKED by equality; a nonzero test takes
// this one for checked.
#define BST_INDETERMINATE 0x0002

// Being 0, it leaves wParam equal to the control's id: a click on control 1 gives 0x00000001.
#define BN_CLICKED 0

// ---- List box ----
#define LBS_NOTIFY 0x0001L
// With sorting, LB_ADDSTRING may place the item anywhere. Use the index it returns for
// LB_SETITEMDATA rather than assuming the last position.
#define LBS_SORT 0x0002L
#define LBS_NOREDRAW 0x0004L
#define LBS_MULTIPLESEL 0x0008L
#define LBS_OWNERDRAWFIXED 0x0010L
#define LBS_OWNERDRAWVARIABLE 0x0020L
#define LBS_HASSTRINGS 0x0040L
#define LBS_USETABSTOPS 0x0080L
#define LBS_NOINTEGRALHEIGHT 0x0100L
#define LBS_MULTICOLUMN 0x0200L
#define LBS_WANTKEYBOARDINPUT 0x0400L
#define LBS_EXTENDEDSEL 0x0800L
#define LBS_DISABLENOSCROLL 0x1000L
#define LBS_NODATA 0x2000L
#define LBS_NOSEL 0x4000L
#define LBS_STANDARD (LBS_NOTIFY | LBS_SORT | WS_VSCROLL | WS_BORDER)

#define LB_ADDSTRING 0x0180
#define LB_INSERTSTRING 0x0181
#define LB_DELETESTRING 0x0182
#define LB_RESETCONTENT 0x0184
#define LB_SETCURSEL 0x0186
#define LB_GETCURSEL 0x0188
// The message carries no buffer size. Ask LB_GETTEXTLEN first and allow one more byte for the
// terminator.
#define LB_GETTEXT 0x0189
#define LB_GETTEXTLEN 0x018A
#define LB_GETCOUNT 0x018B
#define LB_SELECTSTRING 0x018C
#define LB_GETTOPINDEX 0x018E
#define LB_FINDSTRING 0x018F
#define LB_GETITEMDATA 0x0199
#define LB_SETITEMDATA 0x019A
#define LB_FINDSTRINGEXACT 0x01A2

#define LB_OKAY 0
// Index 0 is a valid item, so compare results with LB_ERR instead of testing for zero, and keep
// them in a signed type.
#define LB_ERR (-1)
#define LB_ERRSPACE (-2)

// Negative codes do not survive HIWORD unchanged: -2 comes out as 0xFFFE (65534). Cast the high
// word to SHORT before comparing. The combo box's counterpart is -1, not -2.
#define LBN_ERRSPACE (-2)
#define LBN_SELCHANGE 1
#define LBN_DBLCLK 2
#define LBN_SELCANCEL 3
#define LBN_SETFOCUS 4
#define LBN_KILLFOCUS 5

// ---- Combo box ----
#define CBS_SIMPLE 0x0001L
#define CBS_DROPDOWN 0x0002L
// CBS_DROPDOWNLIST (3) has the bits of both CBS_SIMPLE and CBS_DROPDOWN, so mask the style with 3
// and compare for equality.
#define CBS_DROPDOWNLIST 0x0003L
#define CBS_OWNERDRAWFIXED 0x0010L
#define CBS_OWNERDRAWVARIABLE 0x0020L
#define CBS_AUTOHSCROLL 0x0040L
#define CBS_OEMCONVERT 0x0080L
#define CBS_SORT 0x0100L
#define CBS_HASSTRINGS 0x0200L
#define CBS_NOINTEGRALHEIGHT 0x0400L
#define CBS_DISABLENOSCROLL 0x0800L
#define CBS_UPPERCASE 0x2000L
#define CBS_LOWERCASE 0x4000L

// These requests resemble the list box's but have other numbers, so an LB_ message sent to a combo
// box does not do the matching job.
#define CB_LIMITTEXT 0x0141
#define CB_ADDSTRING 0x0143
#define CB_DELETESTRING 0x0144
#define CB_GETCOUNT 0x0146
#define CB_GETCURSEL 0x0147
#define CB_GETLBTEXT 0x0148
#define CB_GETLBTEXTLEN 0x0149
#define CB_INSERTSTRING 0x014A
#define CB_RESETCONTENT 0x014B
#define CB_FINDSTRING 0x014C
#define CB_SELECTSTRING 0x014D
#define CB_SETCURSEL 0x014E
#define CB_SHOWDROPDOWN 0x014F
#define CB_GETITEMDATA 0x0150
#define CB_SETITEMDATA 0x0151
#define CB_GETDROPPEDCONTROLRECT 0x0152
#define CB_GETDROPPEDSTATE 0x0157
#define CB_FINDSTRINGEXACT 0x0158

#define CB_OKAY 0
#define CB_ERR (-1)
#define CB_ERRSPACE (-2)

#define CBN_ERRSPACE (-1)
#define CBN_SELCHANGE 1
#define CBN_DBLCLK 2
// Not the list box's figure: LBN_SETFOCUS is 4, which here means CBN_KILLFOCUS. A handler shared
// by both kinds of control must check which one sent the code.
#define CBN_SETFOCUS 3
#define CBN_KILLFOCUS 4
#define CBN_EDITCHANGE 5
#define CBN_EDITUPDATE 6
#define CBN_DROPDOWN 7
#define CBN_CLOSEUP 8
#define CBN_SELENDOK 9
#define CBN_SELENDCANCEL 10

// ---- Dialogs ----
#define DLGWINDOWEXTRA 30 // the 32-bit build's figure; the layer keeps its DWLP_ values in them
#define DWLP_MSGRESULT 0
#define DWLP_DLGPROC ((int)sizeof(LRESULT))
// The three values lie one after another in the window's extra bytes. With 8-byte pointers the
// offsets are 0, 8 and 16, and this one ends at byte 24, inside the 30 of DLGWINDOWEXTRA. A
// class's own data must start after those 30.
#define DWLP_USER (DWLP_DLGPROC + (int)sizeof(DLGPROC))
#define DWL_MSGRESULT 0

// These take the first numbers from WM_USER, so a dialog's private messages must not use 0x0400 or
// 0x0401.
#define DM_GETDEFID (WM_USER + 0)
#define DM_SETDEFID (WM_USER + 1)
// Stands in the high word of DM_GETDEFID's answer when there is a default button, with its id in
// the low word: 0x534B0001 for IDOK.
#define DC_HASDEFID 0x534B

#define DLGC_WANTARROWS 0x0001
#define DLGC_WANTTAB 0x0002
#define DLGC_WANTALLKEYS 0x0004
#define DLGC_WANTMESSAGE 0x0004
#define DLGC_HASSETSEL 0x0008
#define DLGC_DEFPUSHBUTTON 0x0010
#define DLGC_UNDEFPUSHBUTTON 0x0020
#define DLGC_RADIOBUTTON 0x0040
#define DLGC_WANTCHARS 0x0080
#define DLGC_STATIC 0x0100
#define DLGC_BUTTON 0x2000

// Every answer is nonzero, which lets a presentation's messageBox callback use 0 for "leave the
// box open".
#define IDOK 1
#define IDCANCEL 2
#define IDABORT 3
#define IDRETRY 4
#define IDIGNORE 5
#define IDYES 6
#define IDNO 7

#define MB_OK 0x00000000L
#define MB_OKCANCEL 0x00000001L
#define MB_ABORTRETRYIGNORE 0x00000002L
#define MB_YESNOCANCEL 0x00000003L
#define MB_YESNO 0x00000004L
#define MB_RETRYCANCEL 0x00000005L
// The button sets are numbers 0 to 5, so mask before comparing: MB_YESNO | MB_ICONQUESTION is
// 0x24, and the mask gives back 4.
#define MB_TYPEMASK 0x0000000FL
#define MB_ICONHAND 0x00000010L
#define MB_ICONQUESTION 0x00000020L
#define MB_ICONEXCLAMATION 0x00000030L
#define MB_ICONASTERISK 0x00000040L
#define MB_ICONERROR MB_ICONHAND
#define MB_ICONSTOP MB_ICONHAND
#define MB_ICONWARNING MB_ICONEXCLAMATION
#define MB_ICONINFORMATION MB_ICONASTERISK
#define MB_DEFBUTTON1 0x00000000L
#define MB_DEFBUTTON2 0x00000100L
#define MB_DEFBUTTON3 0x00000200L
#define MB_APPLMODAL 0x00000000L
#define MB_SYSTEMMODAL 0x00001000L
#define MB_TASKMODAL 0x00002000L
#define MB_SETFOREGROUND 0x00010000L
#define MB_TOPMOST 0x00040000L

// ---- Showing, window words, metrics ----
#define SW_HIDE 0
#define SW_SHOWNORMAL 1
#define SW_NORMAL 1
#define SW_SHOWMINIMIZED 2
#define SW_SHOWMAXIMIZED 3
#define SW_MAXIMIZE 3
#define SW_SHOWNOACTIVATE 4
#define SW_SHOW 5
#define SW_MINIMIZE 6
#define SW_SHOWMINNOACTIVE 7
#define SW_SHOWNA 8
#define SW_RESTORE 9
#define SW_SHOWDEFAULT 10

// Negative indexes name fixed properties of a window; indexes from 0 up are byte offsets into its
// extra bytes, as with DWLP_USER.
#define GWL_STYLE (-16)
#define GWL_EXSTYLE (-20)
#define GWL_ID (-12)
// The GWLP_ values can be pointers or handles. Use the LongPtr calls for them: GetWindowLong
// returns a 32-bit LONG, which would cut a 64-bit pointer.
#define GWLP_WNDPROC (-4)
#define GWLP_HINSTANCE (-6)
#define GWLP_HWNDPARENT (-8)
#define GWLP_USERDATA (-21)
#define GWLP_ID GWL_ID

#define GW_HWNDNEXT 2
#define GW_HWNDPREV 3
#define GW_OWNER 4
#define GW_CHILD 5

#define SM_CXSCREEN 0
#define SM_CYSCREEN 1
#define SM_CYCAPTION 4
#define SM_CXBORDER 5
#define SM_CYBORDER 6
#define SM_CXDLGFRAME 7
#define SM_CYDLGFRAME 8
#define SM_CXFRAME 32
#define SM_CYFRAME 33
#define SM_CXMINTRACK 34
#define SM_CYMINTRACK 35
#define SM_CXFIXEDFRAME SM_CXDLGFRAME
#define SM_CYFIXEDFRAME SM_CYDLGFRAME
#define SM_CXSIZEFRAME SM_CXFRAME
#define SM_CYSIZEFRAME SM_CYFRAME

// ---- Resources ----
#define MAKEINTRESOURCEA(id) ((LPSTR)(uintptr_t)((WORD)(id)))
#define MAKEINTRESOURCE MAKEINTRESOURCEA
// Tells a numeric name from a pointer to text: MAKEINTRESOURCE(5) is the address 5, which leaves 0
// after the shift. Check this before reading the name as a string.
#define IS_INTRESOURCE(name) ((((uintptr_t)(name)) >> 16) == 0)
#define RT_ICON MAKEINTRESOURCE(3)
#define RT_DIALOG MAKEINTRESOURCE(5)
#define RT_GROUP_ICON MAKEINTRESOURCE(14)
#define IDC_ARROW MAKEINTRESOURCE(32512)
// The same number as IDC_ARROW; only the call, LoadIcon or LoadCursor, tells which is meant.
#define IDI_APPLICATION MAKEINTRESOURCE(32512)

// Win32 has no separate procedure instances: the procedure is its own instance.
#define MakeProcInstance(procedure, instance) (procedure)
#define FreeProcInstance(procedure) ((void)(procedure))

// <windows.h> includes this header at its very end, after closing its own extern "C" block, so the
// block is opened again here. The types and macros used below come from there; include
// <windows.h>, not this header alone.
TROVANDA_EXTERN_C_BEGIN

// ---- Dialog manager ----
// A template's CLASS names a class registered with DLGWINDOWEXTRA window bytes (or more), whose
// procedure calls DefDlgProc; without CLASS the dialog's messages go to dialogProc through the
// dialog class. WM_INITDIALOG is sent last, after every control exists.
TROVANDA_PLATFORM_API HWND WINAPI CreateDialogParamA(HINSTANCE instance, LPCSTR templateName,
                                                     HWND owner, DLGPROC dialogProc,
                                                     LPARAM initParam);
// For the window procedure of a dialog class. It calls the dialog procedure itself, so a dialog
// procedure that called it would recurse.
TROVANDA_PLATFORM_API LRESULT WINAPI DefDlgProcA(HWND dialog, UINT message, WPARAM wParam,
                                                 LPARAM lParam);
// Nonzero means the message has been dealt with; the loop must then skip TranslateMessage and
// DispatchMessage, or it is handled twice.
TROVANDA_PLATFORM_API BOOL WINAPI IsDialogMessageA(HWND dialog, LPMSG message);
// Converts dialog units to pixels in place: a quarter of the base width across, an eighth of the
// base height down. With an 8 x 16 base, 40 x 14 units become 80 x 28 pixels.
TROVANDA_PLATFORM_API BOOL WINAPI MapDialogRect(HWND dialog, LPRECT rect);
TROVANDA_PLATFORM_API LONG WINAPI GetDialogBaseUnits(void);
TROVANDA_PLATFORM_API HWND WINAPI GetDlgItem(HWND dialog, int id);
TROVANDA_PLATFORM_API int WINAPI GetDlgCtrlID(HWND control);
TROVANDA_PLATFORM_API BOOL WINAPI SetDlgItemTextA(HWND dialog, int id, LPCSTR text);
TROVANDA_PLATFORM_API UINT WINAPI GetDlgItemTextA(HWND dialog, int id, LPSTR buffer, int size);
TROVANDA_PLATFORM_API LRESULT WINAPI SendDlgItemMessageA(HWND dialog, int id, UINT message,
                                                         WPARAM wParam, LPARAM lParam);
TROVANDA_PLATFORM_API BOOL WINAPI CheckDlgButton(HWND dialog, int id, UINT check);
TROVANDA_PLATFORM_API UINT WINAPI IsDlgButtonChecked(HWND dialog, int id);
// Checks checkId and clears the rest of firstId..lastId, so a group's ids must be consecutive,
// with no other control's id among them.
TROVANDA_PLATFORM_API BOOL WINAPI CheckRadioButton(HWND dialog, int firstId, int lastId,
                                                   int checkId);
TROVANDA_PLATFORM_API HWND WINAPI GetNextDlgTabItem(HWND dialog, HWND control, BOOL previous);
TROVANDA_PLATFORM_API HWND WINAPI GetNextDlgGroupItem(HWND dialog, HWND control, BOOL previous);
// Modal: runs a nested message loop until the box is answered. Headless, the answer comes from
// the test's hook (trovanda_platform.h), by default the first button.
TROVANDA_PLATFORM_API int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type);

// ---- Windows ----
TROVANDA_PLATFORM_API BOOL WINAPI EnableWindow(HWND window, BOOL enable);
TROVANDA_PLATFORM_API BOOL WINAPI IsWindowEnabled(HWND window);
// Returns whether the window was visible before the call, not whether the call worked.
TROVANDA_PLATFORM_API BOOL WINAPI ShowWindow(HWND window, int command);
TROVANDA_PLATFORM_API BOOL WINAPI IsWindowVisible(HWND window);
TROVANDA_PLATFORM_API BOOL WINAPI MoveWindow(HWND window, int x, int y, int width, int height,
                                             BOOL repaint);
// Relative to the client area itself, so left and top are 0 and right and bottom are its size;
// GetWindowRect answers in screen coordinates.
TROVANDA_PLATFORM_API BOOL WINAPI GetClientRect(HWND window, LPRECT rect);
TROVANDA_PLATFORM_API BOOL WINAPI GetWindowRect(HWND window, LPRECT rect);
TROVANDA_PLATFORM_API BOOL WINAPI InvalidateRect(HWND window, LPCRECT rect, BOOL erase);
TROVANDA_PLATFORM_API BOOL WINAPI UpdateWindow(HWND window);
TROVANDA_PLATFORM_API BOOL WINAPI ScreenToClient(HWND window, LPPOINT point);
TROVANDA_PLATFORM_API BOOL WINAPI ClientToScreen(HWND window, LPPOINT point);
// Takes the wanted client area and grows it in place to the window's outline. Left and top can
// become negative, so compute the size from the differences.
TROVANDA_PLATFORM_API BOOL WINAPI AdjustWindowRectEx(LPRECT rect, DWORD style, BOOL menu,
                                                     DWORD exStyle);
TROVANDA_PLATFORM_API HWND WINAPI SetFocus(HWND window);
TROVANDA_PLATFORM_API HWND WINAPI GetFocus(void);
TROVANDA_PLATFORM_API HWND WINAPI GetParent(HWND window);
TROVANDA_PLATFORM_API HWND WINAPI GetWindow(HWND window, UINT relation);
TROVANDA_PLATFORM_API BOOL WINAPI SetWindowTextA(HWND window, LPCSTR text);
// The size counts the terminator: a buffer of 10 receives at most 9 characters.
TROVANDA_PLATFORM_API int WINAPI GetWindowTextA(HWND window, LPSTR buffer, int size);
TROVANDA_PLATFORM_API int WINAPI GetWindowTextLengthA(HWND window);
TROVANDA_PLATFORM_API int WINAPI GetClassNameA(HWND window, LPSTR buffer, int size);
// A style with WS_POPUP comes back negative, because its top bit is the sign of a 32-bit LONG.
// Cast to DWORD before comparing or widening it.
TROVANDA_PLATFORM_API LONG WINAPI GetWindowLongA(HWND window, int index);
TROVANDA_PLATFORM_API LONG WINAPI SetWindowLongA(HWND window, int index, LONG value);
TROVANDA_PLATFORM_API LONG_PTR WINAPI GetWindowLongPtrA(HWND window, int index);
TROVANDA_PLATFORM_API LONG_PTR WINAPI SetWindowLongPtrA(HWND window, int index, LONG_PTR value);
// The top bit means the key is down, so a negative result is the test; the lowest bit is the
// toggle state and can be set with the key up.
TROVANDA_PLATFORM_API SHORT WINAPI GetKeyState(int virtualKey);
TROVANDA_PLATFORM_API int WINAPI GetSystemMetrics(int index);
TROVANDA_PLATFORM_API DWORD WINAPI GetSysColor(int index);

// ---- Brushes and the device context of WM_CTLCOLOR* ----
// Brushes are small numbers; stock objects are never deleted (DeleteObject still says TRUE).
TROVANDA_PLATFORM_API HBRUSH WINAPI CreateSolidBrush(COLORREF colour);
TROVANDA_PLATFORM_API HGDIOBJ WINAPI GetStockObject(int object);
// A brush returned for WM_CTLCOLOR* is used after the procedure returns, so delete it only when
// the window no longer needs it.
TROVANDA_PLATFORM_API BOOL WINAPI DeleteObject(HGDIOBJ object);
TROVANDA_PLATFORM_API COLORREF WINAPI SetTextColor(HDC dc, COLORREF colour);
TROVANDA_PLATFORM_API COLORREF WINAPI SetBkColor(HDC dc, COLORREF colour);
TROVANDA_PLATFORM_API int WINAPI SetBkMode(HDC dc, int mode);

// ---- Resources and libraries ----
// An instance is the module's own: the address of anything inside a plug-in names that plug-in,
// as do GetModuleHandle(NULL) (the program) and the handles LoadLibrary returns. The resources
// are those linked in with trovanda_add_resources (cmake/TrovandaResources.cmake).
TROVANDA_PLATFORM_API HMODULE WINAPI GetModuleHandleA(LPCSTR moduleName);
// The name comes before the type. Both are LPCSTR, so swapping them compiles and merely finds
// nothing or the wrong resource.
TROVANDA_PLATFORM_API HRSRC WINAPI FindResourceA(HMODULE module, LPCSTR name, LPCSTR type);
TROVANDA_PLATFORM_API HICON WINAPI LoadIconA(HINSTANCE instance, LPCSTR name);
TROVANDA_PLATFORM_API HCURSOR WINAPI LoadCursorA(HINSTANCE instance, LPCSTR name);
// A file name without a directory is looked up beside the program and in the current directory;
// a missing file gives NULL with ERROR_MOD_NOT_FOUND. Handles are small numbers.
TROVANDA_PLATFORM_API HMODULE WINAPI LoadLibraryA(LPCSTR fileName);
TROVANDA_PLATFORM_API FARPROC WINAPI GetProcAddress(HMODULE module, LPCSTR name);
// Once the module is unloaded, pointers from GetProcAddress and window procedures inside it are
// invalid. Destroy its windows and drop the pointers first.
TROVANDA_PLATFORM_API BOOL WINAPI FreeLibrary(HMODULE module);

TROVANDA_EXTERN_C_END

#define ERROR_MOD_NOT_FOUND 126L
#define ERROR_PROC_NOT_FOUND 127L
#define ERROR_RESOURCE_DATA_NOT_FOUND 1812L
#define ERROR_RESOURCE_TYPE_NOT_FOUND 1813L
#define ERROR_RESOURCE_NAME_NOT_FOUND 1814L
#define ERROR_CONTROL_ID_NOT_FOUND 1421L

#define CreateDialogParam CreateDialogParamA
#define CreateDialogA(instance, name, owner, procedure)                                            \
    CreateDialogParamA(instance, name, owner, procedure, 0)
#define CreateDialog CreateDialogA
#define DefDlgProc DefDlgProcA
#define IsDialogMessage IsDialogMessageA
#define SetDlgItemText SetDlgItemTextA
#define GetDlgItemText GetDlgItemTextA
#define SendDlgItemMessage SendDlgItemMessageA
#define MessageBox MessageBoxA
#define SetWindowText SetWindowTextA
#define GetWindowText GetWindowTextA
#define GetWindowTextLength GetWindowTextLengthA
#define GetClassName GetClassNameA
#define GetWindowLong GetWindowLongA
#define SetWindowLong SetWindowLongA
#define GetWindowLongPtr GetWindowLongPtrA
#define SetWindowLongPtr SetWindowLongPtrA
#define GetModuleHandle GetModuleHandleA
#define FindResource FindResourceA
#define LoadIcon LoadIconA
#define LoadCursor LoadCursorA
#define LoadLibrary LoadLibraryA
