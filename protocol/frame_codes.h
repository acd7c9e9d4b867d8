// GUI frames between the door and the client: "ccccccc;text", a seven-digit code, ";" and a text,
// built in a 256-byte buffer. The same six codes serve both directions with different meanings.
#pragma once

#include "build_profile.h"

// The one list of frame codes, in order and without gaps. X(Name, code) for each; from it come
// kFrame<Name> (the code as a number, for POWERBBS_FRAME) and kFrame<Name>Digits (the code as the
// text that begins a frame, for SendFrame).
//
//   Server -> client                               Client -> server
#define TROVANDA_FRAME_CODES(X)                                                                    \
    X(SessionOpen, 1200241) /* status line, session open | window closing (one blank) */           \
    X(ResultText, 1200242)  /* piece of the Archie answer | Archie server name */                  \
    X(SearchEnd, 1200243)   /* one blank, or error text   | domain filter */                       \
    X(Progress, 1200244)    /* progress text              | path filter */                         \
    X(Method, 1200245)      /*                            | method token */                        \
    X(Find, 1200246)        /*                            | search text, starts the search */

enum : DoorLong {
#define TROVANDA_FRAME_NUMBER(Name, code) kFrame##Name = code,
    TROVANDA_FRAME_CODES(TROVANDA_FRAME_NUMBER)
#undef TROVANDA_FRAME_NUMBER
};

#define TROVANDA_FRAME_DIGITS(Name, code) inline constexpr char kFrame##Name##Digits[] = #code;
TROVANDA_FRAME_CODES(TROVANDA_FRAME_DIGITS)
#undef TROVANDA_FRAME_DIGITS

enum {
#define TROVANDA_FRAME_ONE(Name, code) +1
    kFrameCodeCount = 0 TROVANDA_FRAME_CODES(TROVANDA_FRAME_ONE),
#undef TROVANDA_FRAME_ONE
};

inline constexpr DoorLong kFrameCodesInOrder[kFrameCodeCount] = {
#define TROVANDA_FRAME_ENTRY(Name, code) code,
    TROVANDA_FRAME_CODES(TROVANDA_FRAME_ENTRY)
#undef TROVANDA_FRAME_ENTRY
};

// The range both plug-ins report from POWERBBS_DLLGUI.
enum : DoorLong {
    kFirstFrameCode = kFrameCodesInOrder[0],
    kLastFrameCode = kFrameCodesInOrder[kFrameCodeCount - 1],
};

// A caller tests a code against the range only, so the list must be one unbroken run.
constexpr bool FrameCodesAreOneRun() {
    for (DoorInt i = 1; i < kFrameCodeCount; ++i) {
        if (kFrameCodesInOrder[i] != kFrameCodesInOrder[i - 1] + 1)
            return false;
    }
    return true;
}
static_assert(FrameCodesAreOneRun(), "frame codes must run without gaps");
static_assert(kFirstFrameCode == 1200241 && kLastFrameCode == 1200246, "the reported frame range");
static_assert(sizeof(kFrameSessionOpenDigits) == 8, "a frame code is seven digits");

enum { kFrameBufferSize = 256 };

// Builds "code;text" into buffer (kFrameBufferSize bytes), cutting the text so that it fits.
// Returns the length of the frame string.
DoorInt BuildFrame(char DOOR_FAR* buffer, const char DOOR_FAR* code, const char DOOR_FAR* text);
