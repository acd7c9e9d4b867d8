// On POSIX the plug-in is a shared object: it starts when it is loaded. The layer names the
// module that holds one of its addresses with a small handle, which is what the plug-in keeps as
// its instance (its resources are found by it).
#include "client_state.h"

#include <trovanda_platform.h>

static int clientModule; // an address inside the plug-in

__attribute__((constructor)) static void StartClientModule() {
    StartClientLibrary(PlatformModuleInstance(&clientModule));
}
