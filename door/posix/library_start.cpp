// On POSIX the plug-in is a shared object: its library start runs when it is loaded.
#include "exports.h"

static int doorModule; // its address stands for the module instance

__attribute__((constructor)) static void StartDoorLibraryOnLoad() {
    DoorLibraryLoaded((HINSTANCE)&doorModule);
}
