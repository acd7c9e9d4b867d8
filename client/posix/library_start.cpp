// On POSIX the plug-in is a shared object: it starts when it is loaded. Any address inside the
// plug-in names its module for the layer (its resources included).
#include "exports.h"

static int clientModule; // its address stands for the module instance

__attribute__((constructor)) static void StartClientModule() {
    StartClientLibrary((HINSTANCE)&clientModule);
}
