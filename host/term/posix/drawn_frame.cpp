/*
 * Measures and paints a pop-up's frame with FLTK, and asks the X server about window managers and
 * window ownership. FrameOf turns window styles into side widths, and DrawCaptionAndFrame paints
 * from those same widths, so frame and client area agree. The Xlib calls use fl_display, so the
 * display must be open first.
 */
#include "drawn_frame.h"

#include <FL/Fl.H>
#include <FL/Fl_Window.H>
#include <FL/fl_draw.H>
#include <FL/x.H>

namespace trovanda::term {

bool WindowManagerRuns() {
    // True means look up only: if no client ever created the atom, the result is None.
    Atom check = XInternAtom(fl_display, "_NET_SUPPORTING_WM_CHECK", True);
    if (check == None)
        return false;
    Atom type = None;
    int format = 0;
    unsigned long count = 0, after = 0;
    unsigned char* data = nullptr;
    bool found = XGetWindowProperty(fl_display, RootWindow(fl_display, fl_screen), check, 0, 1,
                                    False, AnyPropertyType, &type, &format, &count, &after,
                                    &data) == Success &&
                 data && count > 0;
    // Xlib can return a buffer even for an empty property, so it is freed whatever found says.
    if (data)
        XFree(data);
    return found;
}

FrameSizes FrameOf(DWORD style, DWORD exStyle) {
    RECT rect = {0, 0, 0, 0};
    // Growing an empty rectangle leaves the frame alone: {-3, -22, 3, 3} gives left 3, top 22,
    // right 3, bottom 3.
    AdjustWindowRectEx(&rect, style, FALSE, exStyle);
    FrameSizes frame;
    frame.left = static_cast<int>(-rect.left);
    frame.top = static_cast<int>(-rect.top);
    frame.right = static_cast<int>(rect.right);
    frame.bottom = static_cast<int>(rect.bottom);
    return frame;
}

void DrawCaptionAndFrame(int w, int h, const FrameSizes& frame, const char* title) {
    // The raised dialog frame: light grey and white outside, grey and black inside, then the
    // face colour up to the client area.
    const Fl_Color face = fl_rgb_color(192, 192, 192);
    fl_color(face);
    for (int i = 0; i < frame.left; ++i)
        fl_rect(i, i, w - 2 * i, h - 2 * i);
    fl_color(face);
    fl_xyline(0, 0, w - 1);
    fl_yxline(0, 0, h - 1);
    fl_color(fl_rgb_color(255, 255, 255));
    fl_xyline(1, 1, w - 2);
    fl_yxline(1, 1, h - 2);
    fl_color(fl_rgb_color(0, 0, 0));
    fl_xyline(0, h - 1, w - 1);
    fl_yxline(w - 1, 0, h - 1);
    fl_color(fl_rgb_color(128, 128, 128));
    fl_xyline(1, h - 2, w - 2);
    fl_yxline(w - 2, 1, h - 2);
    // The caption bar between the frame's sides, one pixel line above the client area.
    int barX = frame.left, barY = frame.left;
    // With top 22 and left 3 the bar is 18 high, rows 3 to 20; row 21 stays face colour and the
    // client area starts at 22. The title is then 12 pixels.
    int barW = w - frame.left - frame.right, barH = frame.top - frame.left - 1;
    if (barH <= 0 || barW <= 0)
        return;
    fl_color(fl_rgb_color(0, 0, 128));
    fl_rectf(barX, barY, barW, barH);
    fl_color(fl_rgb_color(255, 255, 255));
    fl_font(FL_HELVETICA_BOLD, barH - 6 > 8 ? barH - 6 : 8);
    fl_push_clip(barX, barY, barW, barH);
    fl_draw(title ? title : "", barX + 3, barY, barW - 6, barH, FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    fl_pop_clip();
}

void MarkTransientFor(Fl_Window* box, Fl_Window* owner) {
    // fl_xid is valid only for a shown window.
    if (!box || !owner || !box->shown() || !owner->shown())
        return;
    XSetTransientForHint(fl_display, fl_xid(box), fl_xid(owner));
}

} // namespace trovanda::term
