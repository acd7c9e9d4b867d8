#include "result_lines.h"

#include "client_platform.h"

static char LowerAscii(char c) {
    return (c >= 'A' && c <= 'Z') ? (char)(c - 'A' + 'a') : c;
}

// 1 when text begins with prefix, letters compared without regard to case.
static DoorInt StartsWithIgnoringCase(const char DOOR_FAR* text, const char* prefix) {
    while (*prefix) {
        if (LowerAscii(*text) != LowerAscii(*prefix))
            return 0;
        ++text;
        ++prefix;
    }
    return 1;
}

static DoorInt StartsWith(const char DOOR_FAR* text, const char* prefix) {
    while (*prefix) {
        if (*text != *prefix)
            return 0;
        ++text;
        ++prefix;
    }
    return 1;
}

// 1 when the word of the given length equals keyword, letters compared without regard to case.
static DoorInt WordIs(const char DOOR_FAR* word, DoorInt length, const char* keyword) {
    DoorInt i = 0;
    for (; i < length; ++i) {
        if (keyword[i] == 0 || LowerAscii(word[i]) != LowerAscii(keyword[i]))
            return 0;
    }
    return keyword[i] == 0;
}

static const char DOOR_FAR* SkipBlanks(const char DOOR_FAR* text) {
    while (*text == ' ')
        ++text;
    return text;
}

// Copies the word at text (up to a blank or the end) into a buffer of kResultTextSize, cut.
static void CopyWord(char DOOR_FAR* buffer, const char DOOR_FAR* text) {
    DoorInt length = 0;
    while (text[length] && text[length] != ' ' && length < kResultTextSize - 1) {
        buffer[length] = text[length];
        ++length;
    }
    buffer[length] = 0;
}

// Appends text to the entry under construction, cut at the entry's capacity.
static void AppendEntry(char DOOR_FAR* entry, DoorInt DOOR_FAR* length, const char DOOR_FAR* text) {
    while (*text && *length < kResultTextSize - 1)
        entry[(*length)++] = *text++;
    entry[*length] = 0;
}

void ResetResultState(ResultState DOOR_FAR* state) {
    state->matchCount = 0;
    state->currentHost[0] = 0;
    state->currentLocation[0] = 0;
}

DoorInt JoinResultChar(ResultState DOOR_FAR* state, char c) {
    if (c == 13 || c == 10) {
        state->lineBuffer[state->lineLength] = 0;
        DoorInt complete = state->lineLength > 0;
        state->lineLength = 0;
        return complete;
    }
    if (state->lineLength < kLineBufferSize - 1)
        state->lineBuffer[state->lineLength++] = c;
    return 0;
}

// The entry a file or directory line names: the current host and location, then the line's last
// word (what follows its last blank), a directory's with a "/" after it.
static const char DOOR_FAR* BuildEntry(ResultState DOOR_FAR* state, const char DOOR_FAR* rest,
                                       DoorInt directory) {
    const char DOOR_FAR* name = rest;
    for (const char DOOR_FAR* at = rest; *at; ++at) {
        if (*at == ' ')
            name = at + 1;
    }
    DoorInt length = 0;
    state->entryText[0] = 0;
    AppendEntry(state->entryText, &length, "ftp://");
    AppendEntry(state->entryText, &length, state->currentHost);
    AppendEntry(state->entryText, &length, state->currentLocation);
    AppendEntry(state->entryText, &length, "/");
    AppendEntry(state->entryText, &length, name);
    if (directory)
        AppendEntry(state->entryText, &length, "/");
    return state->entryText;
}

// A line of the long answer, led by a keyword: host and location lines set what the entries
// after them name, file and directory lines are entries.
static DoorInt ReadKeywordLine(ResultState DOOR_FAR* state, const char DOOR_FAR* line,
                               const char DOOR_FAR** text) {
    DoorInt keywordLength = 0;
    while (line[keywordLength] && line[keywordLength] != ' ')
        ++keywordLength;
    const char DOOR_FAR* rest = line + keywordLength;

    // A host or location keyword without a word empties the field: the lines below it then name
    // no host rather than the previous one.
    if (WordIs(line, keywordLength, "host")) {
        CopyWord(state->currentHost, SkipBlanks(rest));
        return kResultLineIgnored;
    }
    if (WordIs(line, keywordLength, "location:")) {
        CopyWord(state->currentLocation, SkipBlanks(rest));
        return kResultLineIgnored;
    }
    DoorInt directory = WordIs(line, keywordLength, "directory");
    if (!directory && !WordIs(line, keywordLength, "file"))
        return kResultLineIgnored;
    // A file or directory keyword with nothing but blanks after it names nothing.
    if (*SkipBlanks(rest) == 0)
        return kResultLineIgnored;
    *text = BuildEntry(state, rest, directory);
    return kResultLineEntry;
}

DoorInt ReadResultLine(ResultState DOOR_FAR* state, DoorInt listCount, const char DOOR_FAR** text) {
    if (listCount >= kResultListCapacity)
        return kResultLineIgnored;
    const char DOOR_FAR* line = SkipBlanks(state->lineBuffer);
    if (StartsWithIgnoringCase(line, "# Search type:")) {
        *text = line + 2;
        return kResultLineSearchType;
    }
    if (StartsWith(line, "ftp://")) {
        *text = line;
        return kResultLineEntry;
    }
    if (*line == 0)
        return kResultLineIgnored;
    return ReadKeywordLine(state, line, text);
}

const char DOOR_FAR* CountMatch(ResultState DOOR_FAR* state) {
    ++state->matchCount;
    wsprintf(state->entryText, "%d matches", (int)state->matchCount);
    return state->entryText;
}
