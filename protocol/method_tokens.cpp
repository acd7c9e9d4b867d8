/*
 * Finds the method index for a token by a linear search of kMethodTokens, ignoring ASCII case.
 */
#include "method_tokens.h"

static char UpperAscii(char c) {
    return (c >= 'a' && c <= 'z') ? (char)(c - 'a' + 'A') : c;
}

static DoorInt EqualIgnoringAsciiCase(const char DOOR_FAR* a, const char* b) {
    while (*a && *b) {
        if (UpperAscii(*a) != UpperAscii(*b))
            return 0;
        ++a;
        ++b;
    }
    return *a == 0 && *b == 0;
}

DoorInt MethodFromToken(const char DOOR_FAR* text) {
    for (DoorInt i = 0; i < kMethodCount; ++i) {
        // Exact has a null token, which must be skipped before the comparison dereferences it.
        if (kMethodTokens[i] && EqualIgnoringAsciiCase(text, kMethodTokens[i]))
            return i;
    }
    return -1;
}
