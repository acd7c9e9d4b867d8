// What the door sends at the Archie server's prompts: the login answers (through a proxy, the
// target line first) and the command steps, one row per prompt (set match_domain, set match_path,
// set search, set sortby, unset pager, find).
#pragma once

#include "build_profile.h"
#include "door_platform.h"
#include "prompt_signs.h"
#include "session_records.h"

struct CommandStep; // a row of the table, in command_steps.cpp

// Tells the proxy which Archie server to connect to, at the first of its blocks that holds its
// prompt: "ProxyPrefix server" and CR LF, in one send.
void AnswerProxy(NodeSession DOOR_FAR* session, const char DOOR_FAR* block);

// The login ends at the first Archie prompt, which runs the first command step. Only until then
// are "ogin: " and "assword: " questions: after it the server echoes the door's own commands and
// lists names the door did not choose.
DoorInt InLogin(const NodeSession DOOR_FAR* session);

// Answers the block's login questions: "archie" to the login name, an empty line to the password.
// 1 = every answer due went out.
DoorInt AnswerLogin(NodeSession DOOR_FAR* session, const BlockSigns DOOR_FAR* signs);

// The row a message runs; 0 for a message that is no command step.
const CommandStep DOOR_FAR* FindCommandStep(DoorMessage message);

// The rule of every row: nothing goes out once the search has ended (nor does the capture start);
// a command that cannot be sent ends the search; a sent command waits for the next prompt.
void RunCommandStep(NodeSession DOOR_FAR* session, const CommandStep DOOR_FAR* row);
