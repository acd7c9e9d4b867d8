// The presentation interface (trovanda_platform.h): telling an attached presentation what
// changed, asking the colours with WM_CTLCOLOR*, turning its input into the messages user32
// would make, and MessageBox.
#include "layer_state.h"

#include <trovanda_platform.h>

#include <algorithm>
#include <cstring>
#include <strings.h>

namespace trovanda::platform {

// PlatformQueryColours brackets one WM_CTLCOLOR* exchange with CreateColourContext and
// ReleaseColourContext: the handlers write their colours into the context between the two calls.
HDC CreateColourContext();
PlatformColours ReleaseColourContext(HDC dc);
bool BrushColour(HBRUSH brush, COLORREF& colour);
int TypeText(HWND edit, const char* text);
int PickItem(HWND list, int index, bool doubleClick);
void SetShiftState(bool down);

namespace {

// The lock guards the fields below and is not the layer's lock. Callbacks run on copies after it
// is released, so a callback may call PlatformAnswerMessageBox, which takes the same mutex.
struct PresentationState {
    std::mutex lock;
    bool attached = false;
    PlatformPresentation presentation{};
    PlatformMessageBoxHook hook = nullptr;
    // Starts at 1 because PlatformAnswerMessageBox refuses numbers of 0 or less.
    int nextBox = 1;
    std::vector<std::pair<int, int>> answers; // box, answer: given but not yet taken
};

// Allocated on first use and not deleted, so calls made while the process shuts down still find
// it.
PresentationState& State() {
    static PresentationState* state = new PresentationState;
    return *state;
}

// With nothing attached the result is false and out holds a value-initialised structure.
bool Current(PlatformPresentation& out) {
    std::lock_guard guard(State().lock);
    out = State().presentation;
    return State().attached;
}

// The answer when neither a presentation nor a hook decides, or when WM_QUIT ends the box. The
// mask drops icon and default-button flags: MB_YESNO | MB_ICONQUESTION gives IDYES.
int FirstButton(UINT type) {
    switch (type & MB_TYPEMASK) {
    case MB_ABORTRETRYIGNORE:
        return IDABORT;
    case MB_YESNOCANCEL:
    case MB_YESNO:
        return IDYES;
    case MB_RETRYCANCEL:
        return IDRETRY;
    default:
        return IDOK;
    }
}

// Removes the first answer for this box and leaves those of other boxes: a message dispatched by
// one box's loop may open a second box, and each has to find its own answer.
bool TakeAnswer(int box, int& answer) {
    std::lock_guard guard(State().lock);
    auto& answers = State().answers;
    for (auto it = answers.begin(); it != answers.end(); ++it)
        if (it->first == box) {
            answer = it->second;
            // This invalidates the iterator, so the loop must not go on.
            answers.erase(it);
            return true;
        }
    return false;
}

// A window that is gone leaves the zeroed buffer, an empty name. Longer names are cut to 31
// characters before the comparison.
bool ClassIs(HWND window, const char* name) {
    char className[32] = {};
    GetClassNameA(window, className, sizeof className);
    return strcasecmp(className, name) == 0;
}

} // namespace

void NotifyPresentation(HWND window, int change) {
    PlatformPresentation presentation;
    if (Current(presentation) && presentation.changed)
        presentation.changed(presentation.context, window, change);
}

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

// A null pointer detaches. The structure is copied, but what its context points to must last as
// long as callbacks can run.
void PlatformSetPresentation(const PlatformPresentation* presentation) {
    std::lock_guard guard(State().lock);
    State().attached = presentation != nullptr;
    State().presentation = presentation ? *presentation : PlatformPresentation{};
}

void PlatformSetMessageBoxHook(PlatformMessageBoxHook hook) {
    std::lock_guard guard(State().lock);
    State().hook = hook;
}

// A child is asked about through its parent; a top-level window is asked itself, with
// WM_CTLCOLORDLG.
int PlatformQueryColours(HWND window, PlatformColours* colours) {
    if (!IsWindow(window))
        return 0;
    DWORD style = static_cast<DWORD>(GetWindowLongA(window, GWL_STYLE));
    HWND parent = (style & WS_CHILD) ? GetParent(window) : window;
    UINT message = WM_CTLCOLORDLG;
    if (style & WS_CHILD) {
        // Either style bit is enough, so a read-only or a disabled edit field asks as a static
        // one.
        if (ClassIs(window, kEditClass))
            message = (style & (ES_READONLY | WS_DISABLED)) ? WM_CTLCOLORSTATIC : WM_CTLCOLOREDIT;
        else if (ClassIs(window, kListBoxClass))
            message = WM_CTLCOLORLISTBOX;
        else if (ClassIs(window, kComboBoxClass))
            message = WM_CTLCOLOREDIT; // the closed field; the dropped list asks LISTBOX

        else if (ClassIs(window, kButtonClass))
            message = ((style & BS_TYPEMASK) == BS_PUSHBUTTON ||
                       (style & BS_TYPEMASK) == BS_DEFPUSHBUTTON)
                          ? WM_CTLCOLORBTN
                          : WM_CTLCOLORSTATIC;
        else
            message = WM_CTLCOLORSTATIC;
    }
    HDC dc = CreateColourContext();
    auto brush = reinterpret_cast<HBRUSH>(SendMessageA(
        parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
    // The default procedure also sets the text and background colours in dc, so this must come
    // before the context is released.
    if (!brush) // nobody answered: the system's colours
        brush = reinterpret_cast<HBRUSH>(DefWindowProcA(
            parent, message, reinterpret_cast<WPARAM>(dc), reinterpret_cast<LPARAM>(window)));
    PlatformColours result = ReleaseColourContext(dc);
    // A brush without a colour of its own falls back to the background behind the text.
    if (!BrushColour(brush, result.brush))
        result.brush = result.background;
    if (colours)
        *colours = result;
    PlatformPresentation presentation;
    // The pointer is to a local, good for the length of the callback.
    if (Current(presentation) && presentation.coloursAsked)
        presentation.coloursAsked(presentation.context, window, &result);
    return 1;
}

// Painting, as far as it shows: every window to be painted asks its colours, the dialog for its
// background, the controls from their parent.
static void Paint(HWND window) {
    // A window hidden by itself or by a parent keeps its invalid mark, so a later UpdateWindow
    // still paints it.
    if (!IsWindowVisible(window))
        return;
    bool invalid = false;
    bool dialog = false;
    std::vector<HWND> children;
    {
        // Everything needed is copied here, because asking colours runs window procedures, which
        // may change the list of children.
        std::lock_guard guard(LayerLock());
        Window* found = FindWindowLocked(window);
        if (!found)
            return;
        invalid = found->invalid;
        // Cleared before the colours are asked, so an InvalidateRect made by the handler marks the
        // window anew.
        found->invalid = false;
        dialog = found->isDialog;
        children = found->children;
    }
    bool child = (GetWindowLongA(window, GWL_STYLE) & WS_CHILD) != 0;
    // Another kind of top-level window asks nothing itself, but its children are still visited.
    if (invalid && (child || dialog))
        PlatformQueryColours(window, nullptr);
    for (HWND each : children)
        Paint(each);
}

BOOL WINAPI UpdateWindow(HWND window) {
    if (!IsWindow(window)) {
        SetLastError(ERROR_INVALID_WINDOW_HANDLE);
        return FALSE;
    }
    Paint(window);
    return TRUE;
}

int PlatformClick(HWND window, int index, int doubleClick) {
    if (!IsWindow(window) || !IsWindowEnabled(window))
        return 0;
    if (ClassIs(window, kButtonClass)) {
        SendMessageA(window, BM_CLICK, 0, 0);
        return 1;
    }
    return PickItem(window, index, doubleClick != 0);
}

int PlatformTypeText(HWND edit, const char* text) {
    if (!IsWindow(edit) || !ClassIs(edit, kEditClass))
        return 0;
    return TypeText(edit, text);
}

// Posts the key and, where it has one, its character, to the focus window. The shift state set
// here stays until the next call changes it.
int PlatformPressKey(UINT virtualKey, int shift) {
    HWND focus = GetFocus();
    if (!focus)
        return 0;
    SetShiftState(shift != 0);
    PostMessageA(focus, WM_KEYDOWN, virtualKey, 1);
    int character = 0;
    // 'A' is 65: with shift the character is 65, without it 65 + 32 = 97, 'a'. Digits ignore
    // shift.
    if (virtualKey >= 'A' && virtualKey <= 'Z')
        character = shift ? static_cast<int>(virtualKey) : static_cast<int>(virtualKey) + 32;
    else if ((virtualKey >= '0' && virtualKey <= '9') || virtualKey == VK_SPACE)
        character = static_cast<int>(virtualKey);
    else if (virtualKey == VK_BACK || virtualKey == VK_TAB || virtualKey == VK_RETURN ||
             virtualKey == VK_ESCAPE)
        character = static_cast<int>(virtualKey);
    if (character)
        PostMessageA(focus, WM_CHAR, static_cast<WPARAM>(character), 1);
    return 1;
}

int PlatformReleaseKey(UINT virtualKey) {
    HWND focus = GetFocus();
    if (!focus)
        return 0;
    // Repeat count 1, with bits 30 and 31 set as for a key that was down and is now released.
    PostMessageA(focus, WM_KEYUP, virtualKey, static_cast<LPARAM>(0xC0000001u));
    return 1;
}

int PlatformResize(HWND window, int width, int height) {
    RECT rect;
    // Children are refused: GetWindowRect gives screen coordinates, but MoveWindow takes a child's
    // position relative to its parent.
    if (!GetWindowRect(window, &rect) || (GetWindowLongA(window, GWL_STYLE) & WS_CHILD))
        return 0;
    // MoveWindow asks WM_GETMINMAXINFO and keeps the size within it, as a drag does.
    return MoveWindow(window, rect.left, rect.top, width, height, TRUE) ? 1 : 0;
}

// 1 means that WM_CLOSE was delivered; the window procedure may still keep the window open.
int PlatformClose(HWND window) {
    if (!IsWindow(window))
        return 0;
    SendMessageA(window, WM_CLOSE, 0, 0);
    return 1;
}

// The answer may arrive before the box starts to wait; it is kept until TakeAnswer asks for that
// number.
int PlatformAnswerMessageBox(int box, int answer) {
    if (box <= 0 || answer <= 0)
        return 0;
    std::lock_guard guard(State().lock);
    State().answers.emplace_back(box, answer);
    return 1;
}

int PlatformWakeDescriptor(void) {
    auto queue = CurrentQueue();
    std::lock_guard guard(LayerLock());
    queue->externalWake = true;
    return queue->wakeFd;
}

// A presentation's messageBox comes first, then the hook, then FirstButton.
int WINAPI MessageBoxA(HWND owner, LPCSTR text, LPCSTR caption, UINT type) {
    text = text ? text : "";
    caption = caption ? caption : "Error";
    PlatformPresentation presentation;
    PlatformMessageBoxHook hook;
    int box;
    {
        std::lock_guard guard(State().lock);
        hook = State().hook;
        box = State().nextBox++;
    }
    if (!Current(presentation) || !presentation.messageBox)
        return hook ? hook(owner, text, caption, type) : FirstButton(type);
    // A positive result closes the box at once; otherwise the answer comes later through
    // PlatformAnswerMessageBox, under the number box.
    int answer = presentation.messageBox(presentation.context, box, owner, text, caption, type);
    if (answer > 0)
        return answer;
    // Modal: the owner takes no input while the box is open; the thread's messages still run.
    bool disabled = owner && IsWindow(owner) && IsWindowEnabled(owner);
    // Remembered so that an owner already disabled before the call is not enabled after it.
    if (disabled)
        EnableWindow(owner, FALSE);
    for (;;) {
        if (TakeAnswer(box, answer))
            break;
        MSG message;
        if (PeekMessageA(&message, nullptr, 0, 0, PM_REMOVE)) {
            if (message.message == WM_QUIT) {
                // Posted again because this loop has taken the WM_QUIT that the thread's outer
                // loop needs in order to end.
                PostQuitMessage(static_cast<int>(message.wParam));
                answer = FirstButton(type);
                break;
            }
            TranslateMessage(&message);
            DispatchMessageA(&message);
            continue;
        }
        // The queue is empty: wait, and when the wait reports nothing, let the presentation run
        // before the answers are looked at again.
        if (!PlatformWaitForMessage(-1) && presentation.pump)
            presentation.pump(presentation.context);
    }
    // A message dispatched above may have destroyed the owner.
    if (disabled && IsWindow(owner))
        EnableWindow(owner, TRUE);
    return answer;
}

} // extern "C"
