// Reading the Archie answer as a person reads it: result text frames are joined into lines, and
// each line is a host, a location, a file or directory match, an address, the search type, or
// noise. No window is touched here; the search window turns the outcome into list entries and
// wait-box texts (result_list.cpp).
#pragma once

#include "build_profile.h"

#include <stdint.h>

enum {
    kLineBufferSize = 260,    // lineBuffer: 259 characters and the terminator
    kResultTextSize = 200,    // currentHost, currentLocation, entryText: 199 and the terminator
    kResultListCapacity = 500 // entries the result list holds; later lines are dropped
};

// The line being assembled and what the lines read so far have said. Lines, words and entries
// longer than their buffers are cut to the buffer's capacity.
struct ResultState {
    char lineBuffer[kLineBufferSize];      // the line being assembled, terminated once complete
    uint16_t lineLength;                   // characters in lineBuffer; 0 after each completed line
    char currentHost[kResultTextSize];     // the word after the last "host" keyword
    char currentLocation[kResultTextSize]; // the word after the last "location:" keyword
    char entryText[kResultTextSize];       // one list entry, then the match count text
    int16_t matchCount;                    // entries added in the current search
};

enum ResultLineKind {
    kResultLineIgnored = 0,    // noise, a host or location change, a full list, a blank line
    kResultLineSearchType = 1, // *text is the wait box's new text ("Search type: ...")
    kResultLineEntry = 2,      // *text is the list entry to add; then call CountMatch
};

// At the start of a search's wait box: no host, no location, no matches yet.
void ResetResultState(ResultState DOOR_FAR* state);

// Takes one character of result text. A CR or LF completes the line: returns 1 when the line is
// not empty (it is then terminated in lineBuffer), else 0. Characters past the buffer's capacity
// are dropped until the line ends.
DoorInt JoinResultChar(ResultState DOOR_FAR* state, char c);

// Reads the completed line in lineBuffer, with listCount entries already in the result list.
// Returns a ResultLineKind; for the search type and an entry, *text points at the text (inside
// lineBuffer or entryText, valid until the state changes).
DoorInt ReadResultLine(ResultState DOOR_FAR* state, DoorInt listCount, const char DOOR_FAR** text);

// One more match: increments matchCount and writes "%d matches" into entryText, which it returns.
const char DOOR_FAR* CountMatch(ResultState DOOR_FAR* state);
