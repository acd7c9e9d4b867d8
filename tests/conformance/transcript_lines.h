// How the conformance programs print their transcripts: one fact per line, written out at once,
// so that a program that hangs or crashes still shows everything it saw before.
#pragma once

#include <stdarg.h>
#include <stdio.h>

inline void Line(const char* format, ...) {
    va_list arguments;
    va_start(arguments, format);
    vprintf(format, arguments);
    va_end(arguments);
    printf("\n");
    fflush(stdout);
}

inline void Section(const char* title) {
    Line("== %s ==", title);
}
