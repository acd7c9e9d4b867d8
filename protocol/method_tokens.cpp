#include "method_tokens.h"

const char* const kMethodTokens[kMethodTokenCount] = {
    "SE_SUB",           // 1: sub
    "SE_SUBCASE",       // 2: subcase
    "SE_REGEX",         // 3: regex
    "SE_EXACT_SUB",     // 4: exact_sub
    "SE_EXACT_SUBCASE", // 5: exact_subcase
    "SE_EXACT_REGEX",   // 6: exact_regex
};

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
    for (DoorInt i = 0; i < kMethodTokenCount; ++i) {
        if (EqualIgnoringAsciiCase(text, kMethodTokens[i]))
            return i + 1;
    }
    return -1;
}
