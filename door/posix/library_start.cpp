// On POSIX the plug-in is a shared object: it runs its process-attach start when it is loaded.
#include "exports.h"

static int doorModule; // its address stands for the module instance

__attribute__((constructor)) static void StartDoorLibrary() {
    LibMain((HINSTANCE)&doorModule, 1, 0);
}
