// Archie command lines built from text the caller or the GUI client typed. Such text must stay one
// line of telnet data: CR, LF and NUL are left out (they would end the line early and let the
// caller send commands of their own), and a byte 255 goes out doubled, as telnet requires of a data
// byte that equals IAC.
#pragma once

#include "build_profile.h"

enum {
    // The longest line: a 49-character proxy prefix, a blank, a 199-character server name with
    // every byte doubled, CR LF and the terminator.
    kCommandLineSize = 512,
};

// Builds before + value (made safe as above) + after into line, cut to lineSize - 1 characters
// (a doubled 255 is never split). Returns the length of the line.
DoorInt BuildCommandLine(char DOOR_FAR* line, DoorInt lineSize, const char DOOR_FAR* before,
                         const char DOOR_FAR* value, const char DOOR_FAR* after);
