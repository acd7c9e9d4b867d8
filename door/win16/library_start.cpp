// trovan's library start. 16-bit Windows calls it once, when the library is loaded, with the
// module instance, the library's data segment, the size of its local heap and a command line;
// only the instance is used. There is no reason code and no per-process attach: the class and the
// table live from the load until the library is unloaded. It is not exported by name.
#include "exports.h"

extern "C" int WINAPI LibMain(HINSTANCE instance, WORD dataSegment, WORD heapSize,
                              LPSTR commandLine);

int WINAPI LibMain(HINSTANCE instance, WORD, WORD, LPSTR) {
    StartDoorLibrary(instance);
    return 1;
}

// In the processes trovan runs in, the system's load of the library stands for the 16-bit load;
// there is no data segment or local heap to report.
DoorInt DoorLibraryLoaded(HINSTANCE instance) {
    return (DoorInt)LibMain(instance, 0, 0, 0);
}
