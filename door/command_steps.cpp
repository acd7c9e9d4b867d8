#include "command_steps.h"

#include "command_lines.h"
#include "configuration.h"
#include "results_capture.h"
#include "search_end.h"
#include "search_messages.h"
#include "text_buffers.h"
#include "winsock_services.h"

void AnswerProxy(NodeSession DOOR_FAR* session, const char DOOR_FAR* block) {
    if (FindText(block, doorConfig.proxyPrompt) == 0)
        return;
    char prefix[kShortTextSize + 1];
    prefix[0] = 0;
    if (doorConfig.proxyPrefix[0] != 0) {
        CopyText(prefix, doorConfig.proxyPrefix, kShortTextSize + 1);
        AppendText(prefix, " ", kShortTextSize + 1);
    }
    char line[kCommandLineSize];
    BuildCommandLine(line, kCommandLineSize, prefix, session->settings.server, "\r\n");
    SendText(session->socket, line);
    session->proxyLoginPending = 0;
}

DoorInt InLogin(const NodeSession DOOR_FAR* session) {
    return session->nextStep == MSG_SET_DOMAIN;
}

DoorInt AnswerLogin(NodeSession DOOR_FAR* session, const BlockSigns DOOR_FAR* signs) {
    DoorInt sent = 1;
    if (AsksForLogin(signs)) {
        ForgetLineTail(session, kLineStartAfterDoorLine);
        if (!SendText(session->socket, "archie\r\n"))
            sent = 0;
    }
    if (signs->passwordPrompt) {
        ForgetLineTail(session, kLineStartAfterDoorLine);
        if (!SendText(session->socket, "\r\n"))
            sent = 0;
    }
    return sent;
}

// The value of the search form that a command step sends.
typedef const char DOOR_FAR* (*StepValue)(const SearchSettings DOOR_FAR* settings);

static const char DOOR_FAR* DomainFilter(const SearchSettings DOOR_FAR* settings) {
    return settings->domain;
}

static const char DOOR_FAR* PathFilter(const SearchSettings DOOR_FAR* settings) {
    return settings->path;
}

// The Archie keywords of the method and the sort order (the first one for a value out of range).
static const char DOOR_FAR* SearchMethod(const SearchSettings DOOR_FAR* settings) {
    DoorInt method = settings->method;
    return (method >= 0 && method < kMethodCount) ? kMethodKeywords[method] : kMethodKeywords[0];
}

static const char DOOR_FAR* SortOrder(const SearchSettings DOOR_FAR* settings) {
    DoorInt sortOrder = settings->sortOrder;
    return (sortOrder >= 0 && sortOrder < kSortOrderCount) ? kSortKeywords[sortOrder]
                                                           : kSortKeywords[0];
}

static const char DOOR_FAR* NoValue(const SearchSettings DOOR_FAR*) {
    return "";
}

static const char DOOR_FAR* SearchText(const SearchSettings DOOR_FAR* settings) {
    return settings->findText;
}

// Whether the answer to a row's command is the search's result.
enum AnswerCapture {
    kNoCapture,
    kCapture, // the capture starts before the command goes out
};

// What ends a row and runs its next step.
enum StepEnd {
    kAtPrompt,    // the Archie prompt after the command's answer
    kEmptyAtOnce, // as kAtPrompt; but with an empty value nothing is sent, the next step runs now
};

struct CommandStep {
    DoorMessage step;             // the transfer window's message that runs the row
    const char DOOR_FAR* command; // the line's start; the value, made safe, and CR LF follow
    StepValue value;              // from the node's search form
    AnswerCapture capture;        // kNoCapture or kCapture
    DoorMessage nextStep;         // the step that runs when this one ends
    StepEnd endsAt;               // kAtPrompt or kEmptyAtOnce
};

// One row per Archie prompt, in the order the search runs them: the first prompt runs the first
// row, and the prompt after the answer to find runs MSG_FINISH.
// clang-format off
static const CommandStep kCommandSteps[] = {
    // step           command              value         capture     next step        ends
    {MSG_SET_DOMAIN,  "set match_domain ", DomainFilter, kNoCapture, MSG_SET_PATH,    kEmptyAtOnce},
    {MSG_SET_PATH,    "set match_path ",   PathFilter,   kNoCapture, MSG_SET_SEARCH,  kEmptyAtOnce},
    {MSG_SET_SEARCH,  "set search ",       SearchMethod, kNoCapture, MSG_SET_SORT,    kAtPrompt},
    {MSG_SET_SORT,    "set sortby ",       SortOrder,    kNoCapture, MSG_UNSET_PAGER, kAtPrompt},
    {MSG_UNSET_PAGER, "unset pager",       NoValue,      kNoCapture, MSG_FIND,        kAtPrompt},
    {MSG_FIND,        "find ",             SearchText,   kCapture,   MSG_FINISH,      kAtPrompt},
};
// clang-format on

enum { kCommandStepCount = sizeof kCommandSteps / sizeof kCommandSteps[0] };

const CommandStep DOOR_FAR* FindCommandStep(DoorMessage message) {
    for (DoorInt i = 0; i < kCommandStepCount; ++i) {
        if (kCommandSteps[i].step == message)
            return &kCommandSteps[i];
    }
    return 0;
}

void RunCommandStep(NodeSession DOOR_FAR* session, const CommandStep DOOR_FAR* row) {
    const char DOOR_FAR* value = row->value(&session->settings);
    if (row->endsAt == kEmptyAtOnce && value[0] == 0) {
        SendStep(session->transferWindow, row->nextStep);
        return;
    }
    if (row->capture == kCapture && !session->finished)
        StartCapture(session);
    if (session->finished) {
        EndSearch(session, kEndStopped);
        return;
    }
    char line[kCommandLineSize];
    BuildCommandLine(line, kCommandLineSize, row->command, value, "\r\n");
    if (!SendText(session->socket, line)) {
        EndSearch(session, kEndStopped);
        return;
    }
    ForgetLineTail(session, kLineStartAfterDoorLine);
    session->nextStep = (DoorInt)row->nextStep;
}
