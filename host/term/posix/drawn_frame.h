// A pop-up's caption bar and modal frame, drawn by trovanda-term itself where no window manager
// runs (a bare X display, as the tests have), so that the wait box and the message box read as
// boxes over the search window rather than as grey paint on it; and the transient-for hint that
// lets a window manager keep a pop-up above its owner.
#pragma once

#include <windows.h>

class Fl_Window;

namespace trovanda::term {

// Whether a window manager runs on the display (one that sets _NET_SUPPORTING_WM_CHECK).
bool WindowManagerRuns();

// The frame around a client area, in pixels on each side (the caption bar in top).
struct FrameSizes {
    int left = 0, top = 0, right = 0, bottom = 0;
};

// The frame the layer gives a window of these styles (AdjustWindowRectEx).
FrameSizes FrameOf(DWORD style, DWORD exStyle);

// Draws the frame and the caption bar with its title into the current window, w x h pixels.
void DrawCaptionAndFrame(int w, int h, const FrameSizes& frame, const char* title);

// Marks box as transient for owner (WM_TRANSIENT_FOR): a window manager keeps it above.
void MarkTransientFor(Fl_Window* box, Fl_Window* owner);

} // namespace trovanda::term
