// Faults a session can be told to commit, so that a client's failure paths can be driven over
// a real connection. All are off by default.
#pragma once

#include <cstddef>
#include <optional>

namespace trovanda::archie {

struct FaultSwitches {
    // Close the connection once this many bytes of a find answer (from "# Search type" on,
    // as sent on the wire) have gone out.
    std::optional<size_t> closeAfterAnswerBytes;
    // Wait this long before writing an archie prompt: every prompt, or only the stallPrompt-th
    // (1 = the first prompt after the login).
    int stallBeforePromptMs = 0;
    int stallPrompt = 0;
    // Write each archie prompt in two pieces, the first of this many bytes (0: up to the ">"),
    // with a pause between them.
    bool splitPrompt = false;
    size_t splitPromptAt = 0;
    int splitPromptPauseMs = 200;
    // Add a FILE line of this many characters to every find answer.
    size_t overlongLine = 0;
    // Send this many telnet commands (NOP, GA, DM, option requests, subnegotiations) as one
    // block just before every find answer.
    size_t telnetBurst = 0;
    // Refuse every login, "archie" included, and close after the third attempt.
    bool refuseLogin = false;
};

} // namespace trovanda::archie
