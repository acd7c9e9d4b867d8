// GUI frames between the door and the client: "ccccccc;text", a seven-digit code, ";" and a text,
// built in a 256-byte buffer. The same six codes serve both directions with different meanings.
#pragma once

#include "build_profile.h"

// The one list of frame codes, in order and without gaps, each with its two meanings.
// X(Name, RequestName, code) for each; from it come, for the door's frames to the client,
// kFrame<Name> (the code as a number, for POWERBBS_FRAME) and kFrame<Name>Digits (the code as the
// text that begins a frame, for SendFrame), and for the client's frames to the door (a search
// request: server first, find text last), kRequest<RequestName> and kRequest<RequestName>Digits.
//
//   Server -> client                                   Client -> server
#define TROVANDA_FRAME_CODES(X)                                                                    \
    X(SessionOpen, WindowClosing, 1200241) /* status line, session open | one blank */             \
    X(ResultText, Server, 1200242)  /* piece of the Archie answer | server name; resets the form */ \
    X(SearchEnd, Domain, 1200243)   /* one blank, or error text   | domain filter, when not empty */\
    X(Progress, Path, 1200244)      /* progress text              | path filter, when not empty */ \
    X(Method, Method, 1200245)      /*                            | method token; none for exact */\
    X(Find, FindText, 1200246)      /*                            | search text, starts the search */

enum : DoorLong {
#define TROVANDA_FRAME_NUMBER(Name, RequestName, code) kFrame##Name = code, kRequest##RequestName = code,
    TROVANDA_FRAME_CODES(TROVANDA_FRAME_NUMBER)
#undef TROVANDA_FRAME_NUMBER
};

#define TROVANDA_FRAME_DIGITS(Name, RequestName, code)                                             \
    inline constexpr char kFrame##Name##Digits[] = #code;                                          \
    inline constexpr const char* kRequest##RequestName##Digits = kFrame##Name##Digits;
TROVANDA_FRAME_CODES(TROVANDA_FRAME_DIGITS)
#undef TROVANDA_FRAME_DIGITS

enum {
#define TROVANDA_FRAME_ONE(Name, RequestName, code) +1
    kFrameCodeCount = 0 TROVANDA_FRAME_CODES(TROVANDA_FRAME_ONE),
#undef TROVANDA_FRAME_ONE
};

inline constexpr DoorLong kFrameCodesInOrder[kFrameCodeCount] = {
#define TROVANDA_FRAME_ENTRY(Name, RequestName, code) code,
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
enum {
    kFrameCodeDigits = 7,                   // the code that begins every frame
    kFrameTextOffset = kFrameCodeDigits + 1, // the text, after the code and ";"
};
static_assert(sizeof(kFrameSessionOpenDigits) == kFrameCodeDigits + 1,
              "a frame code is seven digits");

enum { kFrameBufferSize = 256 };

// Reads the code of a frame of length bytes (its text need not end in a zero byte): 1 with *code
// the value of the seven digits and *text where the text begins, when the frame begins with seven
// digits and ";"; 0 otherwise, with *code and *text untouched. Every reader of frames (door,
// board, terminals) splits them here.
inline DoorInt SplitFrame(const char DOOR_FAR* frame, DoorLong length, DoorLong DOOR_FAR* code,
                          const char DOOR_FAR* DOOR_FAR* text) {
    if (frame == 0 || length < kFrameTextOffset || frame[kFrameCodeDigits] != ';')
        return 0;
    DoorLong value = 0;
    for (DoorInt i = 0; i < kFrameCodeDigits; ++i) {
        if (frame[i] < '0' || frame[i] > '9')
            return 0;
        value = value * 10 + (frame[i] - '0');
    }
    *code = value;
    *text = frame + kFrameTextOffset;
    return 1;
}

// Builds "code;text" into buffer (kFrameBufferSize bytes), cutting the text so that it fits.
// Returns the length of the frame string.
DoorInt BuildFrame(char DOOR_FAR* buffer, const char DOOR_FAR* code, const char DOOR_FAR* text);
