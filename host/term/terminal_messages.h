// How the terminal's loops hand on a message, on both platforms: keys meant for the search
// window go through the dialog manager (IsDialogMessage), as in any modeless dialog. With key
// printing on, each key let go in the search window is followed by a line saying what it left
// there, and each frame the client gives the board is printed as it goes: one transcript that
// the real user32 and the FLTK presentation must give alike.
#pragma once

#include <windows.h>

namespace trovanda::term {

// Runs one message taken from the thread's queue.
void DispatchTerminalMessage(MSG& message);

// Turns key and frame printing on (standard output, one line each, flushed).
void PrintKeysAndFrames(bool print);

// A frame ("code;text") the client sends to the board: printed as "frame code;text" when key
// printing is on.
void NoteFrameToBoard(const char* frame);

} // namespace trovanda::term
