// trovan32's own exports beside the shared ones: the library start LibMain and the version query.
#include "library_main.h"

#include "trovanda_version.h"

BOOL WINAPI LibMain(HINSTANCE instance, DWORD reason, LPVOID) {
    if (reason == DLL_PROCESS_ATTACH)
        StartDoorLibrary(instance);
    return 1;
}

BOOL WINAPI POWERBBS_INFO(LPSTR version, LPSTR product) {
    lstrcpy(version, TROVANDA_VERSION);
    lstrcpy(product, "Trovanda");
    return 0;
}

DoorInt DoorLibraryLoaded(HINSTANCE instance) {
    return LibMain(instance, DLL_PROCESS_ATTACH, 0);
}
