// The FLTK widgets that stand for the layer's static texts and buttons, drawn the way user32
// draws its controls: every text is clipped to its control's rectangle (a label too long for its
// control is cut, never drawn over its neighbour), a radio button's mark is round and a check
// box's square, both white and sunken, and the fields and lists have the sunken two-pixel client
// edge. The font is the display's face for Arial at the size whose base units, measured, come
// nearest the dialog's without passing them.
#pragma once

#include <FL/Enumerations.H>
#include <FL/Fl_Box.H>
#include <FL/Fl_Button.H>

namespace trovanda::term {

// The font the dialogs' texts are drawn in: Arial, as the client's templates name it, or what
// the display's fontconfig gives for it.
Fl_Font DialogFont();

// The font size for a dialog of baseX x baseY base units (6 x 12 for the client's 8-point
// faces): the one whose average letter width (over the 52 letters, as base units are reckoned)
// comes nearest baseX. Needs the display open. The size's measured average width (rounded) and
// line height go to *measuredX and *measuredY when given.
int FontSizeForBaseUnits(int baseX, int baseY, int* measuredX = nullptr, int* measuredY = nullptr);

// The box of a field or list with WS_EX_CLIENTEDGE: two pixels sunken (grey and white outside,
// black and light grey inside), filled with the widget's colour.
Fl_Boxtype ClientEdgeBox();

// A static text or a group box: its box and label drawn inside its rectangle only.
class ClippedBox : public Fl_Box {
  public:
    using Fl_Box::Fl_Box;

  protected:
    void draw() override;
};

// A push button, drawn clipped.
class ClippedButton : public Fl_Button {
  public:
    ClippedButton() : Fl_Button(0, 0, 1, 1) {}

  protected:
    void draw() override;
};

// A check box (square mark) or a radio button (round mark): the mark at the left, vertically
// centred, the text after it; value() is the check, which the presentation sets from the layer.
class MarkButton : public Fl_Button {
  public:
    explicit MarkButton(bool round) : Fl_Button(0, 0, 1, 1), round_(round) {}

  protected:
    void draw() override;

  private:
    bool round_;
};

} // namespace trovanda::term
