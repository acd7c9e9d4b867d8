#include "frames.h"

// One look at the queue without taking anything out of it: under 16-bit Windows this is where
// other tasks get to run before the door goes on. Its result does not matter.
void YieldAfterFrame() {
    MSG message;
    PeekMessage(&message, 0, 0, 0, PM_NOREMOVE);
}
