// libFuzzer target for the client's reading of result text: random bytes go through the line
// joining one character at a time, as the result-text frames deliver them, and every completed
// line is read as the search window reads it, with a list that fills up to its capacity. Checks
// that every buffer stays terminated within its capacity, that the texts handed out lie inside
// them, and that the count never passes the list's capacity.
#include <stddef.h>
#include <stdint.h>
#include <stdlib.h>
#include <string.h>

#include "result_lines.h"

namespace {

void Require(bool condition) {
    if (!condition)
        abort();
}

bool TerminatedWithin(const char* text, size_t capacity) {
    return memchr(text, '\0', capacity) != nullptr;
}

bool Inside(const char* text, const void* block, size_t size) {
    const char* start = static_cast<const char*>(block);
    return text >= start && text < start + size;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    ResultState state;
    memset(&state, 0, sizeof state); // as the client's state starts when the library is loaded
    ResetResultState(&state);
    DoorInt listCount = 0;
    for (size_t i = 0; i < size; ++i) {
        const DoorInt complete = JoinResultChar(&state, static_cast<char>(data[i]));
        Require(state.lineLength < kLineBufferSize);
        if (!complete)
            continue;
        Require(TerminatedWithin(state.lineBuffer, kLineBufferSize));
        const char* text = nullptr;
        const DoorInt kind = ReadResultLine(&state, listCount, &text);
        Require(TerminatedWithin(state.currentHost, kResultTextSize));
        Require(TerminatedWithin(state.currentLocation, kResultTextSize));
        if (kind == kResultLineIgnored)
            continue;
        Require(text != nullptr);
        Require(Inside(text, &state, sizeof state));
        Require(TerminatedWithin(
            text,
            sizeof state - static_cast<size_t>(text - reinterpret_cast<const char*>(&state))));
        if (kind == kResultLineEntry) {
            Require(listCount < kResultListCapacity);
            ++listCount;
            const char* count = CountMatch(&state);
            Require(TerminatedWithin(count, kResultTextSize));
            Require(state.matchCount == listCount);
        }
    }
    return 0;
}
