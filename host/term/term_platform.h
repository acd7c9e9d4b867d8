// What differs between the terminal's platforms: finding the client's search window among the
// thread's windows, and the message loop that waits on the board and the windows together.
#pragma once

#include <windows.h>

#include <string>

namespace trovanda::term {

class BoardSession;

// The client's search window (class TrovanPA), or null.
HWND FindSearchWindow();

// Runs the session's messages (and on a display the presentation's events) until it is done.
// offerSeconds: how long the board may take to offer the GUI protocol.
void RunTerminalLoop(BoardSession& session, bool headless, int offerSeconds);

// When a top-level window of the client is first shown, print each control's identifier and the
// rectangle it is drawn in, in pixels of the window's client area ("control ID X Y W H"): how the
// presentation placed the template's controls. POSIX only; the Windows build draws none itself.
void ReportGeometryOnShow(bool report);

// When the search window is first shown, draw each control that has a text alone on the
// window's background, read the picture back and print "ink ID X Y W H inside N outside M": the
// pixels of the control's ink within its rectangle and beyond it (user32 clips a control's
// drawing to its rectangle: beyond must be 0). POSIX only.
void ReportLabelInkOnShow(bool report);

// Whether a display can be opened (POSIX: $DISPLAY names one); the Windows build always can.
bool DisplayAvailable(std::string& why);

} // namespace trovanda::term
