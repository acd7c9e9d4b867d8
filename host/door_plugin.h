// A door plug-in as a PowerBBS host sees it: a library loaded by file name whose exports are
// called under their fixed, undecorated names with the Windows standard calling convention.
//
// Two export tables are known. trovan32's (LibMain, TransferProc, the POWERBBS_ exports with
// POWERBBS_INFO) takes the system's window handles and 32-bit values. trovan's (TRANSFERPROC and
// four POWERBBS_ exports, also by the ordinals 1 to 5 where the platform has ordinals) takes the
// 16-bit widths of a 16-bit PowerBBS host: 16-bit window handles, session tags and message
// arguments, 32-bit frame codes and long parameters, and 6-byte answer buffers. The host tells
// them apart by TRANSFERPROC and calls each with its own widths.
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

// trovan's exports, with the widths of its table.
using TransferProc16Function = LRESULT(WINAPI*)(uint16_t window, uint16_t message, uint16_t wParam,
                                                LPARAM lParam);
using Main16Function = LRESULT(WINAPI*)(uint16_t hostWindow);
using DllGui16Function = LRESULT(WINAPI*)(uint16_t hostWindow, int32_t* firstCode,
                                          int32_t* lastCode, uint16_t sessionTag);
using End16Function = LRESULT(WINAPI*)(uint16_t hostWindow, uint16_t ignored);
using Frame16Function = LRESULT(WINAPI*)(uint16_t hostWindow, int32_t code, char* text,
                                         uint16_t sessionTag);

// trovan's exports by ordinal, in its table's order.
inline constexpr const char* kOrdinalExports[] = {
    "TRANSFERPROC", "POWERBBS_MAIN", "POWERBBS_DLLGUI", "POWERBBS_END", "POWERBBS_FRAME"};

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
    // True for trovan's export table: the exports are called with 16-bit widths.
    bool sixteenBit() const { return sixteenBit_; }
    // The size of the door's answer buffers (HostAskYesNo, HostCarrierLost, HostKeyWaiting).
    size_t answerBufferSize() const { return sixteenBit_ ? 6 : 8; }
    // The export table as found: one line per known name ("export POWERBBS_MAIN" or "no export
    // POWERBBS_INFO"), then one per ordinal 1 to 5 that the platform resolves ("ordinal 2
    // POWERBBS_MAIN", or "ordinal 2 is none of the known exports").
    std::string DescribeExports() const;

    bool HasLibMain() const { return libMain_ != nullptr; }
    bool HasTransferProc() const { return transferProc_ != nullptr; }
    bool HasMain() const { return main_ != nullptr; }
    bool HasDllGui() const { return dllGui_ != nullptr; }
    bool HasEnd() const { return end_ != nullptr; }
    bool HasFrame() const { return frame_ != nullptr; }
    bool HasInfo() const { return info_ != nullptr; }

    // The session tag goes to trovan as its low 16 bits.
    LRESULT Main(HWND hostWindow) const;
    // The session tag as the door hands it back with HostEndGui: trovan holds the low 16 bits in
    // its 16-bit integer and widens them with their sign, so 0x54560001 comes back as 1 and
    // 0x5456FFFF as -1. A host compares what the door hands back with this.
    int32_t TagHandedBack(int32_t sessionTag) const;
    LRESULT DllGui(HWND hostWindow, GuiCodeRange& codes, int32_t sessionTag) const;
    LRESULT End(HWND hostWindow) const;
    // The text is copied into a buffer of the call's own: the export gets a writable string that
    // lives for the duration of the call only.
    LRESULT Frame(HWND hostWindow, int32_t code, const std::string& text, int32_t sessionTag) const;
    // Calls POWERBBS_INFO with two 64-byte buffers filled with a sentinel, and reads back what it
    // wrote (up to each buffer's first zero byte, or all 63 bytes when it wrote none).
    PluginInfo Info() const;

  private:
    DoorPlugin() = default;

    std::string fileName_;
    bool sixteenBit_ = false;
    SharedLibrary library_;
    LibMainFunction libMain_ = nullptr;
    TransferProcFunction transferProc_ = nullptr;
    MainFunction main_ = nullptr;
    DllGuiFunction dllGui_ = nullptr;
    EndFunction end_ = nullptr;
    FrameFunction frame_ = nullptr;
    InfoFunction info_ = nullptr;
    // The same exports with trovan's widths (set only for its table).
    Main16Function main16_ = nullptr;
    DllGui16Function dllGui16_ = nullptr;
    End16Function end16_ = nullptr;
    Frame16Function frame16_ = nullptr;
};

} // namespace trovanda::host
