/*
 * Maps a command id to a fixed string for messages such as the one NodeWindow::Answer prints
 * before it aborts. The strings are literals, so callers may keep the pointer and must not free
 * it.
 */
#include "host_command_ids.h"

namespace trovanda::host {

const char* HostCommandName(unsigned id) {
    switch (id) {
    case kHostPrintText:
        return "HostPrintText";
    case kHostPause:
        return "HostPause";
    case kHostInputLine:
        return "HostInputLine";
    case kHostClearScreen:
        return "HostClearScreen";
    case kHostAskYesNo:
        return "HostAskYesNo";
    case kHostGetHotKey:
        return "HostGetHotKey";
    case kHostShowFile:
        return "HostShowFile";
    case kHostReadKey:
        return "HostReadKey";
    case kHostCarrierLost:
        return "HostCarrierLost";
    case kHostDialUp:
        return "HostDialUp";
    case kHostKeyWaiting:
        return "HostKeyWaiting";
    case kHostYield:
        return "HostYield";
    case kHostLog:
        return "HostLog";
    case kHostExpandMacros:
        return "HostExpandMacros";
    case kHostSendFile:
        return "HostSendFile";
    case kHostSetActivity:
        return "HostSetActivity";
    case kHostSendFrame:
        return "HostSendFrame";
    case kHostEndGui:
        return "HostEndGui";
    }
    // Ids in the gaps of the enum, such as 10005, end here, so a caller must test for null before
    // printing.
    return nullptr;
}

} // namespace trovanda::host
