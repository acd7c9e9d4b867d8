// trovan32's own exports beside the shared ones: the library start LibMain and the version query.
#include "library_main.h"

BOOL WINAPI LibMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        StartDoorLibrary(instance);
    return 1;
}

BOOL WINAPI POWERBBS_INFO(LPSTR version, LPSTR product) {
    lstrcpy(version, "1.5");
    lstrcpy(product, "Trovanda");
    return 0;
}

DoorInt DoorLibraryLoaded(HINSTANCE instance) {
    return LibMain(instance, DLL_PROCESS_ATTACH, 0);
}
