/*
 * Applies ctl3d's look to the client's dialogs when that library loads, and otherwise leaves them
 * alone. Functions are looked up by name at each use through the shared module handle, so
 * StartCtl3d comes first, after StartClientLibrary has stored the instance.
 */
#include "ctl3d.h"

#include "client_state.h"

typedef BOOL(WINAPI* Ctl3dInstanceCall)(HINSTANCE instance);
typedef BOOL(WINAPI* Ctl3dSubclassDlgCall)(HWND dialog, WORD controlKinds);
typedef BOOL(WINAPI* Ctl3dColorChangeCall)(void);

enum { kAllControlKinds = 0xFFFF };

static FARPROC Ctl3dFunction(const char* name) {
    // With no library loaded the lookup yields 0, which callers take as "skip the call".
    if (clientState.ctl3dLibrary == 0)
        return 0;
    return GetProcAddress(clientState.ctl3dLibrary, name);
}

static void CallWithInstance(const char* name) {
    Ctl3dInstanceCall call = (Ctl3dInstanceCall)Ctl3dFunction(name);
    if (call != 0)
        call(clientState.instance);
}

void StartCtl3d() {
    clientState.ctl3dLibrary = LoadLibrary("ctl3d.dll");
    if (Ctl3dFunction("Ctl3dRegister") == 0)
        return;
    CallWithInstance("Ctl3dRegister");
    CallWithInstance("Ctl3dAutoSubclass");
}

void Ctl3dSubclassSearchWindow() {
    Ctl3dSubclassDlgCall call = (Ctl3dSubclassDlgCall)Ctl3dFunction("Ctl3dSubclassDlg");
    if (call != 0)
        call(clientState.searchWindow, kAllControlKinds);
}

void Ctl3dColorsChanged() {
    Ctl3dColorChangeCall call = (Ctl3dColorChangeCall)Ctl3dFunction("Ctl3dColorChange");
    if (call != 0)
        call();
}

void StopCtl3d() {
    // Unregistering runs code inside the library, so it must precede FreeLibrary.
    CallWithInstance("Ctl3dUnregister");
    if (clientState.ctl3dLibrary != 0)
        FreeLibrary(clientState.ctl3dLibrary);
    // A zero handle keeps later lookups away from the freed module.
    clientState.ctl3dLibrary = 0;
}
