#include "control_widgets.h"

#include <FL/Fl.H>
#include <FL/fl_draw.H>

#include <map>
#include <utility>

namespace trovanda::term {

namespace {

constexpr int kMarkSize = 13; // user32's check box and radio button mark, in pixels
constexpr int kMarkGap = 4;   // between the mark and the text

const Fl_Color kEdgeShadow = fl_rgb_color(128, 128, 128);
const Fl_Color kEdgeLight = fl_rgb_color(255, 255, 255);
const Fl_Color kEdgeDark = fl_rgb_color(0, 0, 0);
const Fl_Color kEdgeFace = fl_rgb_color(192, 192, 192);

void DrawClientEdge(int x, int y, int w, int h, Fl_Color fill) {
    fl_color(fill);
    fl_rectf(x + 2, y + 2, w - 4, h - 4);
    // Outer: shadow above and left, light below and right; inner: dark, then the face colour.
    fl_color(kEdgeShadow);
    fl_xyline(x, y, x + w - 2);
    fl_yxline(x, y, y + h - 2);
    fl_color(kEdgeLight);
    fl_xyline(x, y + h - 1, x + w - 1);
    fl_yxline(x + w - 1, y, y + h - 1);
    fl_color(kEdgeDark);
    fl_xyline(x + 1, y + 1, x + w - 3);
    fl_yxline(x + 1, y + 1, y + h - 3);
    fl_color(kEdgeFace);
    fl_xyline(x + 1, y + h - 2, x + w - 2);
    fl_yxline(x + w - 2, y + 1, y + h - 2);
}

void DrawClientEdgeBox(int x, int y, int w, int h, Fl_Color fill) {
    DrawClientEdge(x, y, w, h, fill);
}

// The round mark: a white disc in a sunken ring, and a black dot when checked.
void DrawRoundMark(int x, int y, bool checked, bool active) {
    int d = kMarkSize - 1;
    fl_color(kEdgeShadow);
    fl_pie(x, y, d, d, 45, 225);
    fl_color(kEdgeLight);
    fl_pie(x, y, d, d, 225, 405);
    fl_color(kEdgeDark);
    fl_pie(x + 1, y + 1, d - 2, d - 2, 45, 225);
    fl_color(kEdgeFace);
    fl_pie(x + 1, y + 1, d - 2, d - 2, 225, 405);
    fl_color(active ? kEdgeLight : kEdgeFace);
    fl_pie(x + 2, y + 2, d - 4, d - 4, 0, 360);
    if (checked) {
        fl_color(active ? kEdgeDark : kEdgeShadow);
        fl_pie(x + 4, y + 4, d - 8, d - 8, 0, 360);
    }
}

// The square mark: a white square in the client edge, and a check when checked.
void DrawSquareMark(int x, int y, bool checked, bool active) {
    DrawClientEdge(x, y, kMarkSize, kMarkSize, active ? kEdgeLight : kEdgeFace);
    if (!checked)
        return;
    fl_color(active ? kEdgeDark : kEdgeShadow);
    for (int i = 0; i < 3; ++i) { // a tick of three-pixel-high strokes
        fl_line(x + 3, y + 5 + i, x + 5, y + 7 + i);
        fl_line(x + 5, y + 7 + i, x + 9, y + 3 + i);
    }
}

} // namespace

Fl_Font DialogFont() {
    static bool named = false;
    if (!named) {
        // The client's templates ask for Arial: fontconfig gives the face that stands in for it
        // (Liberation Sans, made to Arial's widths, where installed; else the sans-serif face).
        Fl::set_font(FL_FREE_FONT, "Arial");
        named = true;
    }
    return FL_FREE_FONT;
}

int FontSizeForBaseUnits(int baseX, int baseY, int* measuredX, int* measuredY) {
    static std::map<std::pair<int, int>, std::pair<int, std::pair<int, int>>> chosen;
    auto key = std::make_pair(baseX, baseY);
    auto found = chosen.find(key);
    if (found == chosen.end()) {
        // The width decides: it is what makes a label fit its control. A rasterizer's line
        // height runs a pixel above Windows' for the same face, so it is reported, not matched.
        static const char kLetters[] = "ABCDEFGHIJKLMNOPQRSTUVWXYZabcdefghijklmnopqrstuvwxyz";
        int best = 6, bestX = 0, bestY = 0;
        double bestMiss = 1e9;
        for (int size = 6; size <= 24; ++size) {
            fl_font(DialogFont(), size);
            double average = fl_width(kLetters) / 52;
            double miss = average > baseX ? average - baseX : baseX - average;
            if (miss < bestMiss) {
                bestMiss = miss;
                best = size;
                bestX = static_cast<int>(average + 0.5);
                bestY = fl_height();
            }
        }
        (void)baseY;
        found = chosen.emplace(key, std::make_pair(best, std::make_pair(bestX, bestY))).first;
    }
    if (measuredX)
        *measuredX = found->second.second.first;
    if (measuredY)
        *measuredY = found->second.second.second;
    return found->second.first;
}

Fl_Boxtype ClientEdgeBox() {
    static bool registered = false;
    if (!registered) {
        Fl::set_boxtype(FL_FREE_BOXTYPE, DrawClientEdgeBox, 2, 2, 4, 4);
        registered = true;
    }
    return FL_FREE_BOXTYPE;
}

void ClippedBox::draw() {
    fl_push_clip(x(), y(), w(), h());
    draw_box();
    // From the rectangle's edge, as user32 writes a static's text (FLTK would keep 3 pixels off).
    draw_label(x() + Fl::box_dx(box()), y(), w() - Fl::box_dw(box()), h(), align());
    fl_pop_clip();
}

void ClippedButton::draw() {
    fl_push_clip(x(), y(), w(), h());
    Fl_Button::draw();
    fl_pop_clip();
}

void MarkButton::draw() {
    fl_push_clip(x(), y(), w(), h());
    if (box() != FL_NO_BOX) {
        fl_color(color());
        fl_rectf(x(), y(), w(), h());
    }
    int markY = y() + (h() - kMarkSize) / 2;
    if (round_)
        DrawRoundMark(x(), markY, value() != 0, active_r());
    else
        DrawSquareMark(x(), markY, value() != 0, active_r());
    int textX = x() + kMarkSize + kMarkGap;
    draw_label(textX, y(), w() - (textX - x()), h(), FL_ALIGN_LEFT | FL_ALIGN_INSIDE);
    if (Fl::focus() == this && visible_focus())
        draw_focus(FL_NO_BOX, textX - 1, y(), w() - (textX - x()) + 1, h());
    fl_pop_clip();
}

} // namespace trovanda::term
