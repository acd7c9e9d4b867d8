// A stand-in for ctl3d.dll, the 3D-controls library: each call appends its name and arguments
// (hexadecimal) to ctl3d-calls.txt in the current directory and succeeds. Built twice: with every
// function, and without Ctl3dRegister (CTL3D_WITHOUT_REGISTER), for a library that lacks it.
#include <windows.h>

#include <cstdio>

namespace {

void Record(const char* line) {
    FILE* log = std::fopen("ctl3d-calls.txt", "a");
    if (log) {
        std::fputs(line, log);
        std::fputc('\n', log);
        std::fclose(log);
    }
}

void RecordCall(const char* name, const void* first = nullptr, unsigned second = 0,
                int arguments = 0) {
    char line[128];
    if (arguments == 0)
        std::snprintf(line, sizeof line, "%s", name);
    else if (arguments == 1)
        std::snprintf(line, sizeof line, "%s %llx", name,
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(first)));
    else
        std::snprintf(line, sizeof line, "%s %llx %x", name,
                      static_cast<unsigned long long>(reinterpret_cast<uintptr_t>(first)), second);
    Record(line);
}

} // namespace

extern "C" {
#ifndef CTL3D_WITHOUT_REGISTER
BOOL WINAPI Ctl3dRegister(HINSTANCE instance) {
    RecordCall("Ctl3dRegister", instance, 0, 1);
    return TRUE;
}
#endif
BOOL WINAPI Ctl3dAutoSubclass(HINSTANCE instance) {
    RecordCall("Ctl3dAutoSubclass", instance, 0, 1);
    return TRUE;
}
BOOL WINAPI Ctl3dSubclassDlg(HWND dialog, WORD controlKinds) {
    RecordCall("Ctl3dSubclassDlg", dialog, controlKinds, 2);
    return TRUE;
}
BOOL WINAPI Ctl3dColorChange(void) {
    RecordCall("Ctl3dColorChange");
    return TRUE;
}
BOOL WINAPI Ctl3dUnregister(HINSTANCE instance) {
    RecordCall("Ctl3dUnregister", instance, 0, 1);
    return TRUE;
}
}
