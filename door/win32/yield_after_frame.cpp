#include "frames.h"

// The 32-bit build gives up the rest of its time slice.
void YieldAfterFrame() {
    Sleep(0);
}
