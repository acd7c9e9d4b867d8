// A door plug-in as a PowerBBS host sees it: a library loaded by file name whose exports are
// called under their fixed, undecorated names with the Windows standard calling convention.
#pragma once

#include <windows.h>

#include <cstdint>
#include <memory>
#include <string>

#include "shared_library.h"

namespace trovanda::host {

// The exports' signatures. Every 32-bit argument the door reads as a number is int32_t.
using LibMainFunction = BOOL(WINAPI*)(HINSTANCE instance, DWORD reason, LPVOID reserved);
using TransferProcFunction = LRESULT(WINAPI*)(HWND window, UINT message, WPARAM wParam,
                                              LPARAM lParam);
using MainFunction = LRESULT(WINAPI*)(HWND hostWindow);
using DllGuiFunction = LRESULT(WINAPI*)(HWND hostWindow, int32_t* firstCode, int32_t* lastCode,
                                        int32_t sessionTag);
using EndFunction = LRESULT(WINAPI*)(HWND hostWindow, int32_t ignored);
using FrameFunction = LRESULT(WINAPI*)(HWND hostWindow, int32_t code, char* text,
                                       int32_t sessionTag);
using InfoFunction = BOOL(WINAPI*)(char* version, char* product);

// What POWERBBS_INFO wrote, and the code range POWERBBS_DLLGUI reported.
struct PluginInfo {
    std::string version;
    std::string product;
    BOOL result = 0;
    size_t versionBytesWritten = 0; // how far into each buffer the export wrote
    size_t productBytesWritten = 0;
};

struct GuiCodeRange {
    int32_t firstCode = 0;
    int32_t lastCode = 0;
};

// A loaded plug-in. It stays loaded until the process ends, as a host keeps its plug-ins: the
// window classes it registered keep pointing into it, and loading it again must not run its
// start a second time. A missing export is a null function; calling it is the caller's fault, so
// ask Has...() first for plug-ins that lack some (the GUI client has no POWERBBS_MAIN).
class DoorPlugin {
  public:
    // Loads fileName (a path; no search of library directories is wanted). On failure returns
    // null and puts the loader's message into error.
    static std::unique_ptr<DoorPlugin> Load(const std::string& fileName, std::string& error);

    const std::string& fileName() const { return fileName_; }

    bool HasLibMain() const { return libMain_ != nullptr; }
    bool HasTransferProc() const { return transferProc_ != nullptr; }
    bool HasMain() const { return main_ != nullptr; }
    bool HasDllGui() const { return dllGui_ != nullptr; }
    bool HasEnd() const { return end_ != nullptr; }
    bool HasFrame() const { return frame_ != nullptr; }
    bool HasInfo() const { return info_ != nullptr; }

    LRESULT Main(HWND hostWindow) const { return main_(hostWindow); }
    LRESULT DllGui(HWND hostWindow, GuiCodeRange& codes, int32_t sessionTag) const;
    LRESULT End(HWND hostWindow) const { return end_(hostWindow, 0); }
    // The text is copied into a buffer of the call's own: the export gets a writable string that
    // lives for the duration of the call only.
    LRESULT Frame(HWND hostWindow, int32_t code, const std::string& text, int32_t sessionTag) const;
    // Calls POWERBBS_INFO with two 64-byte buffers filled with a sentinel, and reads back what it
    // wrote (up to each buffer's first zero byte, or all 63 bytes when it wrote none).
    PluginInfo Info() const;

  private:
    DoorPlugin() = default;

    std::string fileName_;
    SharedLibrary library_;
    LibMainFunction libMain_ = nullptr;
    TransferProcFunction transferProc_ = nullptr;
    MainFunction main_ = nullptr;
    DllGuiFunction dllGui_ = nullptr;
    EndFunction end_ = nullptr;
    FrameFunction frame_ = nullptr;
    InfoFunction info_ = nullptr;
};

} // namespace trovanda::host
