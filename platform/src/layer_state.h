// State shared by the parts of the layer: the one lock, thread queues, the window table and the
// hooks between the message queue and Windows Sockets. Internal to the library.
#pragma once

#include "window_classes.h"

#include <windows.h>

#include <cstdint>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

#include "posted_messages.h"

namespace trovanda::platform {

// One lock guards every table of the layer. It is never held while a window procedure runs or
// while a thread waits in poll().
std::mutex& LayerLock();

// The message queue of one thread, created on the thread's first use of the layer.
struct ThreadQueue {
    DWORD threadId = 0;
    PostedMessages posted; // oldest first; socket notifications coalesced

    bool quitPending = false; // PostQuitMessage was called
    int quitCode = 0;
    int wakeFd = -1;                  // eventfd: other threads write to it to end the owner's poll
    bool waiting = false;             // the owner is inside poll(); writers then wake it
    bool externalWake = false;        // another event loop polls wakeFd: wake it on every post
    std::vector<int> watched;         // descriptors registered with PlatformWatchDescriptor
    unsigned retrievalsSincePoll = 0; // messages returned without looking at the sockets
    bool alive = true;                // false once the owning thread has ended
};

// The calling thread's queue (created when missing).
std::shared_ptr<ThreadQueue> CurrentQueue();

// The following require LayerLock() to be held.
// Queues a message for window's owner (or, for a null window, for the calling thread) and wakes
// the owner. Returns false when the window does not exist.
bool PostLocked(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The same for a socket notification, which is not queued again while the same one waits
// (posted_messages.h); true when it waits in the queue now.
bool PostNotificationLocked(HWND window, UINT message, WPARAM wParam, LPARAM lParam);
// The owner queue of a live window, or null.
std::shared_ptr<ThreadQueue> OwnerQueueLocked(HWND window);
// Ends queue's poll() if it is waiting on another thread, so that it looks at its sockets again.
void WakeLocked(ThreadQueue& queue);
// True when window is child (or grandchild...) of ancestor.
bool IsDescendantLocked(HWND window, HWND ancestor);
// Drops the messages queued for window (it is being destroyed).
void DropMessagesLocked(HWND window);
// Forgets the windows of a thread that has ended.
void ForgetThreadWindowsLocked(const ThreadQueue& queue);

// Windows Sockets side of a thread's wait (async_sockets.cpp). AddSocketInterestsLocked appends
// the descriptors queue's sockets need watched and remembers which they are; after poll() the
// results go back to HandleSocketEventsLocked, which posts the notifications.
struct PollSlot {
    int fd;
    short events;
    short revents;
    uint64_t socketSerial; // which socket record asked for the slot; 0 = not a socket
};
void AddSocketInterestsLocked(const ThreadQueue& queue, std::vector<PollSlot>& slots);
void HandleSocketEventsLocked(const std::vector<PollSlot>& slots, size_t first);
// A destroyed window receives no more socket notifications.
void ForgetSocketWindowLocked(HWND window);

// Last error of the calling thread, shared by GetLastError and WSAGetLastError.
void SetThreadError(DWORD error);

// ---- Windows (windows_table.cpp) ----

// What the layer keeps of one window. Controls and dialogs keep their state here too, so a
// presentation and the tests read one record.
struct Window {
    WNDPROC procedure = nullptr;
    std::shared_ptr<ThreadQueue> owner;
    HWND parent = nullptr;      // WS_CHILD windows only
    HWND ownerWindow = nullptr; // top-level windows owned by another (a dialog's owner)
    DWORD style = 0;
    DWORD exStyle = 0;
    std::string text;
    std::string className; // as registered
    HINSTANCE instance = nullptr;
    int id = 0;  // a child's control id (the menu argument of CreateWindow)
    RECT rect{}; // window rectangle: in the parent's client area for a child, else on screen
    std::vector<unsigned char> extra; // the class's window extra bytes
    LONG_PTR userData = 0;
    std::vector<HWND> children; // creation order: the dialog's tab and z order
    bool destroying = false;    // WM_DESTROY is under way; still a window until it returns
    bool needSize = true;       // WM_SIZE and WM_MOVE are still owed: sent when first shown
    bool invalid = true;        // to be painted: new, shown again or invalidated

    // Controls.
    int check = BST_UNCHECKED;
    std::vector<std::string> items;
    std::vector<LPARAM> itemData;
    int selection = -1;
    size_t textLimit = 0;   // edit fields: 0 until the window says (then the default applies)
    LONG droppedHeight = 0; // drop-down combo boxes: the height of the list when dropped

    // Dialogs.
    bool isDialog = false;
    int baseUnitX = 0, baseUnitY = 0; // the template font's dialog base units, in pixels
    HWND focus = nullptr;             // the control that had the focus last
};

// The window record, or null; LayerLock() must be held and the pointer dropped with it.
Window* FindWindowLocked(HWND window);
// The client rectangle's size for a window record (its borders and caption taken off).
void ClientSizeLocked(const Window& window, LONG& width, LONG& height);
// Offset of a window's client area from its window rectangle's top-left corner.
POINT ClientOriginLocked(const Window& window);

// The WM_CTLCOLOR* messages: a control (or a dialog, or a message box) asks its parent for the
// colours to draw with.
inline bool IsControlColourMessage(UINT message) {
    switch (message) {
    case WM_CTLCOLORMSGBOX:
    case WM_CTLCOLOREDIT:
    case WM_CTLCOLORLISTBOX:
    case WM_CTLCOLORBTN:
    case WM_CTLCOLORDLG:
    case WM_CTLCOLORSCROLLBAR:
    case WM_CTLCOLORSTATIC:
        return true;
    default:
        return false;
    }
}

// The system classes (Button, Edit, Static, ListBox, ComboBox, the dialog class): registered on
// first use of CreateWindowEx or CreateDialog.
void RegisterSystemClasses();
LRESULT CALLBACK ButtonProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK EditProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK StaticProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ListBoxProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK ComboBoxProcedure(HWND, UINT, WPARAM, LPARAM);
LRESULT CALLBACK DialogClassProcedure(HWND, UINT, WPARAM, LPARAM);
constexpr const char* kDialogClassName = kDialogClass;

// Tells the attached presentation (presentation.cpp) that window changed; no lock held.
void NotifyPresentation(HWND window, int change);
// Sends WM_COMMAND (id, code) from control to its parent, as controls notify.
void NotifyParent(HWND control, WORD code);

// Marks a window to be painted again, with its children unless it has WS_CLIPCHILDREN.
void InvalidateLocked(HWND window);

// Dialog base units of a template font (dialog_manager.cpp).
void FontBaseUnits(const char* faceName, int pointSize, int& x, int& y);

// The icon a window's class was registered with, or null; lock held (windows_table.cpp).
HICON ClassIconLocked(HWND window);

} // namespace trovanda::platform
