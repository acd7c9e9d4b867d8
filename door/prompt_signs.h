// The prompt signs of a received block, with no input or output: what the block says to the search
// (a login or password question, a "Last login" line, the Archie prompt), read behind the line
// it continues, and the line carried over from block to block (the node's lineTail). Tests run it
// without a socket.
#pragma once

#include "build_profile.h"
#include "session_records.h"

// What a received block says to the search. The rules read the block behind the line it
// continues (the carried tail of earlier blocks, lineTail) and count a pattern when it ends in
// the block: one that lies wholly in the block is found as the block alone shows it, one that a
// block boundary has cut is found in the block that completes it, and none is found twice. All
// patterns are case-sensitive.
struct BlockSigns {
    DoorInt lastLogin;       // "ast " ends in the block: a "Last login" line, not a login question
    DoorInt lastLoginOnLine; // "ast " in the carried start of the line the block continues
    DoorInt loginOnLine;     // "ogin: " ends in the block on that line, before the block's first LF
    DoorInt loginAfterLine;  // "ogin: " ends in the block after its first line feed
    DoorInt passwordPrompt;  // "assword: " ends in the block
    DoorInt archiePrompt;    // the Archie prompt's ">" is in the block (see ReadBlockSigns)
    DoorInt lastLineStart;   // where the text's last line begins: after its last LF, or 0
};

// One pass over text (the carried tail, blockStart bytes, then the block) finds every pattern:
// the relay runs this on every block of the answer.
//
// The Archie prompt: behind the last "rchie" a ">" comes before any line feed, and nothing from
// the start of that line to the ">" is a blank. A prompt is the first thing on its line ("archie>
// ", "FUNET-archie> ", with or without the echo of a command after it), while the same letters
// inside a line of text are not a prompt: the answer's "# Search type: sub, Domain: de:archie>."
// or a listed file named "x.archie>y". A line starts after a line feed, or where the server
// writes again after a line of the door's (ForgetLineTail), behind the blanks that still end the
// prompt answered. A line whose start was lost has run too long to be a prompt's. lineStart says
// how the text's first line began (a kLineStart value).
void ReadBlockSigns(const char DOOR_FAR* text, DoorInt blockStart, DoorInt lineStart,
                    BlockSigns DOOR_FAR* signs);

// The login question of the block: "ogin: " where no "ast " marks a "Last login" line. A
// "Last login" line cut by the block boundary is still that line: an "ast " in its carried start
// counts for an "ogin: " on the same line.
DoorInt AsksForLogin(const BlockSigns DOOR_FAR* signs);

// Puts the carried line tail at the start of text, where the block is then received behind it, so
// that the rules read both as one; returns the tail's length.
DoorInt PutLineTail(const NodeSession DOOR_FAR* session, char DOOR_FAR* text);

// Carries the line the text ends in over to the next block: the text after its last line feed,
// or the whole line so far when the block had none, cut to the last kLineTailSize - 1 bytes and
// marked when its start no longer fits.
void CarryLineTail(NodeSession DOOR_FAR* session, const char DOOR_FAR* text, DoorInt length,
                   DoorInt lastLineStart);

// A line the door sends ends the line in progress: what the server writes after it begins a new
// one, even where it echoes nothing and starts with no line feed ("login: " and then "archie> ").
// The start of a search begins a line too (lineStart kLineStartKept).
void ForgetLineTail(NodeSession DOOR_FAR* session, DoorInt lineStart);
