#include "prompt_signs.h"

#include "text_buffers.h"

static DoorInt StartsWith(const char DOOR_FAR* text, const char DOOR_FAR* pattern) {
    while (*pattern) {
        if (*text++ != *pattern++)
            return 0;
    }
    return 1;
}

// The login patterns that begin at `at`, each counted by where it ends (see BlockSigns): "ogin: "
// where `at` holds an 'o', "ast " and "assword: " where it holds an 'a'.
static void ReadLoginSignsAt(const char DOOR_FAR* at, const char DOOR_FAR* block,
                             DoorInt blockLineEnded, BlockSigns DOOR_FAR* signs) {
    if (*at == 'o') {
        if (at + 6 > block && StartsWith(at, "ogin: ")) {
            if (blockLineEnded)
                signs->loginAfterLine = 1;
            else
                signs->loginOnLine = 1;
        }
        return;
    }
    if (StartsWith(at, "ast ")) {
        if (at + 4 > block)
            signs->lastLogin = 1;
        else
            signs->lastLoginOnLine = 1;
    }
    if (at + 9 > block && StartsWith(at, "assword: "))
        signs->passwordPrompt = 1;
}

// What makes the last "rchie" a prompt, read from the text behind it: a ">" before any line feed
// or blank. A ">" in the carried tail was seen with its own block.
static DoorInt PromptMarkFollows(const char DOOR_FAR* after, const char DOOR_FAR* block) {
    for (; *after; ++after) {
        if (*after == '>')
            return after >= block;
        if (*after == '\n' || *after == ' ' || *after == '\t')
            return 0;
    }
    return 0;
}

void ReadBlockSigns(const char DOOR_FAR* text, DoorInt blockStart, DoorInt lineStart,
                    BlockSigns DOOR_FAR* signs) {
    signs->lastLogin = 0;
    signs->lastLoginOnLine = 0;
    signs->loginOnLine = 0;
    signs->loginAfterLine = 0;
    signs->passwordPrompt = 0;
    signs->archiePrompt = 0;
    signs->lastLineStart = 0;
    const char DOOR_FAR* block = text + blockStart;
    const char DOOR_FAR* lastArchie = 0;
    DoorInt blankOnLine = lineStart == kLineStartLost; // a blank between the line's start and here
    DoorInt promptEndOpens = lineStart == kLineStartAfterDoorLine; // nothing else on the line yet
    DoorInt blankBeforeArchie = 1;
    DoorInt blockLineEnded = 0; // the block's first line feed lies behind
    for (const char DOOR_FAR* at = text; *at; ++at) {
        if (promptEndOpens && (*at == ' ' || *at == '\t'))
            continue;
        promptEndOpens = 0;
        switch (*at) {
        case '\n':
            blankOnLine = 0;
            signs->lastLineStart = (DoorInt)(at - text) + 1;
            if (at >= block)
                blockLineEnded = 1;
            break;
        case ' ':
        case '\t':
            blankOnLine = 1;
            break;
        case 'a':
        case 'o':
            ReadLoginSignsAt(at, block, blockLineEnded, signs);
            break;
        case 'r':
            if (StartsWith(at, "rchie")) {
                lastArchie = at;
                blankBeforeArchie = blankOnLine;
            }
            break;
        default:
            break;
        }
    }
    if (lastArchie != 0 && !blankBeforeArchie)
        signs->archiePrompt = PromptMarkFollows(lastArchie + 5, block);
}

DoorInt AsksForLogin(const BlockSigns DOOR_FAR* signs) {
    if (signs->lastLogin)
        return 0;
    return signs->loginAfterLine || (signs->loginOnLine && !signs->lastLoginOnLine);
}

DoorInt PutLineTail(const NodeSession DOOR_FAR* session, char DOOR_FAR* text) {
    DoorInt tailLength = 0;
    while (tailLength < kLineTailSize - 1 && session->lineTail[tailLength])
        ++tailLength;
    CopyBytes(text, session->lineTail, tailLength);
    return tailLength;
}

void CarryLineTail(NodeSession DOOR_FAR* session, const char DOOR_FAR* text, DoorInt length,
                   DoorInt lastLineStart) {
    DoorInt lineStart = lastLineStart == 0 ? session->lineTailStart : (DoorInt)kLineStartKept;
    DoorInt start = lastLineStart;
    if (length - start > kLineTailSize - 1) {
        start = length - (kLineTailSize - 1);
        lineStart = kLineStartLost;
    }
    CopyBytes(session->lineTail, text + start, length - start);
    session->lineTail[length - start] = 0;
    session->lineTailStart = lineStart;
}

void ForgetLineTail(NodeSession DOOR_FAR* session, DoorInt lineStart) {
    session->lineTail[0] = 0;
    session->lineTailStart = lineStart;
}
