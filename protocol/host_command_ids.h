// The services of the PowerBBS host a door asks for: each is a WM_COMMAND to the node's host
// window with the command id as word parameter and the argument as long parameter. The door's
// wrappers (door/host_commands.h) and the host's node window (host/node_window.h) both read the
// ids and what each command hands over from the one list below.
#pragma once

#include "build_profile.h"

// X(Name, id, argument, delivery, pace) for each command, in ascending order of id. Name is the
// door's function for the command; kName is its id.
//
// argument, what the long parameter points at:
//   None    nothing (0)
//   Text    a zero-terminated text, read only
//   Line    a kHostLineBufferSize buffer: a text in, the answer out (a line, or a key)
//   Answer  a kHostAnswerSize buffer: out only, 'Y' = yes
//   InPlace a buffer of the door's size holding a text, rewritten in place
//   Tag     no pointer: the session tag itself, widened to 32 bits with its sign
// delivery: Sent (SendMessage: the door waits for the host's answer) or Posted (PostMessage).
// pace, what the host does with the caller meanwhile:
//   AtOnce  answers without waiting for the caller
//   Polls   asks whether something happened; does not count as the door's activity, so a
//           HostYield loop with only polls in it still sleeps
//   Waits   waits for the caller as long as the caller takes; other nodes run meanwhile
//   Yields  dispatches the node's messages and, when there is nothing to do, waits for some
#define TROVANDA_HOST_COMMANDS(X)                                                                  \
    X(HostPrintText, 10001, Text, Sent, AtOnce) /* shown as is */                                  \
    X(HostPause, 10002, None, Sent, Waits)      /* returns after a key press */                    \
    X(HostInputLine, 10003, Line, Sent, Waits)  /* the maximum length in decimal in */             \
    X(HostClearScreen, 10004, None, Sent, AtOnce)                                                  \
    X(HostAskYesNo, 10007, Answer, Sent, Waits)                                                    \
    X(HostGetHotKey, 10009, Line, Sent, Waits)     /* the allowed keys in */                       \
    X(HostShowFile, 10010, Text, Sent, Waits)      /* a file name */                               \
    X(HostReadKey, 10011, Line, Sent, Waits)       /* a count in decimal in; 3 = Ctrl-C */         \
    X(HostCarrierLost, 10013, Answer, Sent, Polls) /* 'Y' = the caller is gone */                  \
    X(HostDialUp, 10014, Text, Sent, Waits)        /* the door's dial-up command setting */        \
    X(HostKeyWaiting, 10015, Answer, Sent, Polls)  /* 'Y' = a key is waiting */                    \
    X(HostYield, 10017, None, Sent, Yields)                                                        \
    X(HostLog, 10019, Text, Sent, AtOnce) /* one line of the host's log */                         \
    X(HostExpandMacros, 10020, InPlace, Sent, AtOnce)                                              \
    X(HostSendFile, 10026, Text, Sent, Waits)     /* "%d~%s": a count (1), a file name; ZModem */  \
    X(HostSetActivity, 10053, Text, Sent, AtOnce) /* the node's activity */                        \
    X(HostSendFrame, 10080, Text, Sent, AtOnce)   /* "code;text": a frame for the other side */    \
    X(HostEndGui, 10082, Tag, Posted, AtOnce)     /* the tag of the GUI session */

enum HostCommandId {
#define TROVANDA_HOST_COMMAND_ID(Name, id, argument, delivery, pace) k##Name = id,
    TROVANDA_HOST_COMMANDS(TROVANDA_HOST_COMMAND_ID)
#undef TROVANDA_HOST_COMMAND_ID
};

// Each command's place in the list, for the tables below.
enum HostCommandIndex {
#define TROVANDA_HOST_COMMAND_INDEX(Name, id, argument, delivery, pace) kIndexOf##Name,
    TROVANDA_HOST_COMMANDS(TROVANDA_HOST_COMMAND_INDEX)
#undef TROVANDA_HOST_COMMAND_INDEX
        kHostCommandCount, // 18
};

enum {
    kHostLineBufferSize = 256, // a Line argument
    kHostAnswerSize =
        DOOR_HOST_ANSWER_SIZE, // an Answer argument in this profile: trovan32 8, trovan 6
};

enum HostArgument {
    kHostArgumentNone,
    kHostArgumentText,
    kHostArgumentLine,
    kHostArgumentAnswer,
    kHostArgumentInPlace,
    kHostArgumentTag,
};
enum HostDelivery { kHostSent, kHostPosted };
enum HostPace { kHostAtOnce, kHostPolls, kHostWaits, kHostYields };

struct HostCommand {
    DoorLong id;
    const char* name;
    HostArgument argument;
    HostDelivery delivery;
    HostPace pace;
};

inline constexpr HostCommand kHostCommands[kHostCommandCount] = {
#define TROVANDA_HOST_COMMAND_ROW(Name, id, argument, delivery, pace)                              \
    {id, #Name, kHostArgument##argument, kHost##delivery, kHost##pace},
    TROVANDA_HOST_COMMANDS(TROVANDA_HOST_COMMAND_ROW)
#undef TROVANDA_HOST_COMMAND_ROW
};

// The command's place in kHostCommands, or -1 for an id that is not a command.
constexpr DoorInt FindHostCommand(DoorLong id) {
    switch (id) {
#define TROVANDA_HOST_COMMAND_CASE(Name, id, argument, delivery, pace)                             \
    case id:                                                                                       \
        return kIndexOf##Name;
        TROVANDA_HOST_COMMANDS(TROVANDA_HOST_COMMAND_CASE)
#undef TROVANDA_HOST_COMMAND_CASE
    }
    return -1;
}

// The command's name as the door's source calls it, or 0 for an id that is not a command.
constexpr const char* HostCommandName(DoorLong id) {
    return FindHostCommand(id) < 0 ? 0 : kHostCommands[FindHostCommand(id)].name;
}

// The host reads the id from the word parameter, so each must fit a word; ascending order keeps
// each id once (a repeated one would also repeat a case in FindHostCommand).
constexpr bool HostCommandIdsAscendInAWord() {
    for (DoorInt i = 0; i < kHostCommandCount; ++i) {
        if (kHostCommands[i].id <= 0 || kHostCommands[i].id > 0xFFFF)
            return false;
        if (i > 0 && kHostCommands[i].id <= kHostCommands[i - 1].id)
            return false;
    }
    return true;
}
static_assert(HostCommandIdsAscendInAWord(), "host command ids: each in a word, ascending");
static_assert(kHostCommandCount == 18, "the host commands the door uses");
