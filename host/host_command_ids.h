// The commands a door sends to a node window: WM_COMMAND with the id as word parameter and the
// argument as long parameter. All are sent (synchronous) except HostEndGui, which is posted.
#pragma once

namespace trovanda::host {

enum HostCommandId : unsigned {
    kHostPrintText = 10001,    // text, shown as is
    kHostPause = 10002,        // 0; returns after a key press
    kHostInputLine = 10003,    // 256-byte buffer: the maximum length in decimal in, the line out
    kHostClearScreen = 10004,  // 0
    kHostAskYesNo = 10007,     // answer buffer: 'Y' = yes
    kHostGetHotKey = 10009,    // 256-byte buffer: the allowed keys in, the key chosen out
    kHostShowFile = 10010,     // file name
    kHostReadKey = 10011,      // 256-byte buffer: a count in decimal in, the key out; 3 = Ctrl-C
    kHostCarrierLost = 10013,  // answer buffer: 'Y' = the caller is gone
    kHostDialUp = 10014,       // the door's dial-up command setting
    kHostKeyWaiting = 10015,   // answer buffer: 'Y' = a key is waiting
    kHostYield = 10017,        // 0; the thread's pending messages are dispatched
    kHostLog = 10019,          // text: one line of the host's log
    kHostExpandMacros = 10020, // buffer holding a text, expanded in place
    kHostSendFile = 10026,     // "%d~%s": a count (1), "~", a file name; sent by ZModem
    kHostSetActivity = 10053,  // text: the node's activity
    kHostSendFrame = 10080,    // "code;text": a frame for the other side
    kHostEndGui = 10082,       // the session tag of the GUI session; posted
};

enum : unsigned {
    kHostLineBufferSize = 256, // HostInputLine, HostGetHotKey, HostReadKey
    kHostAnswerSize = 8,       // HostAskYesNo, HostCarrierLost, HostKeyWaiting (trovan: 6)
};

// The command's name as the door's source calls it, or null for an id that is not a command.
const char* HostCommandName(unsigned id);

} // namespace trovanda::host
