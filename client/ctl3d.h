// ctl3d.dll, the 3D-controls library, loaded at run time by that file name. Every call is
// optional: it is skipped when the library is not loaded or lacks the function, and the windows
// then have the plain look.
#pragma once

#include "client_platform.h"

// Loads ctl3d.dll into clientState.ctl3dLibrary, then Ctl3dRegister and Ctl3dAutoSubclass with
// the plug-in's instance (neither when the library lacks Ctl3dRegister).
void StartCtl3d();
void Ctl3dSubclassSearchWindow(); // Ctl3dSubclassDlg(searchWindow, 0xFFFF): all control kinds
void Ctl3dColorsChanged();        // Ctl3dColorChange
// Ctl3dUnregister, then frees the library.
void StopCtl3d();
