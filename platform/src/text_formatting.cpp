// wsprintf and the lstr... text calls.
//
// wsprintf follows Windows rather than the C library: every number is a 32-bit int ("l" and "h"
// change nothing), there is no floating point, no "*" width and no "%n", and the output stops at
// 1024 bytes with its terminator (the result is then 1024). Each conversion is handed to snprintf
// without its size prefix, reading exactly the int that Win32 code passes.
#include <windows.h>

#include <cctype>
#include <cstdio>
#include <cstring>
#include <strings.h>

namespace {

constexpr size_t kFormatLimit = 1024; // bytes, terminator included

class Output {
  public:
    explicit Output(char* buffer) : buffer_(buffer) {}
    void Append(const char* text, size_t length) {
        size_t room = kFormatLimit - 1 - used_;
        size_t count = length < room ? length : room;
        memcpy(buffer_ + used_, text, count);
        used_ += count;
        cut_ |= count < length;
    }
    void MarkCut() { cut_ = true; }
    int Finish() {
        buffer_[used_] = 0;
        return cut_ ? static_cast<int>(kFormatLimit) : static_cast<int>(used_);
    }

  private:
    char* buffer_;
    size_t used_ = 0;
    bool cut_ = false;
};

int Sign(int value) {
    return value < 0 ? -1 : (value > 0 ? 1 : 0);
}

} // namespace

extern "C" {

int WINAPI wvsprintfA(LPSTR buffer, LPCSTR format, va_list arguments) {
    if (buffer == nullptr || format == nullptr)
        return -1;
    Output out(buffer);
    const char* at = format;
    while (*at) {
        if (*at != '%') {
            const char* plain = at;
            while (*at && *at != '%')
                ++at;
            out.Append(plain, static_cast<size_t>(at - plain));
            continue;
        }
        const char* specStart = at++;
        char spec[32] = "%";
        size_t specLength = 1;
        auto add = [&](char c) {
            if (specLength < sizeof spec - 2)
                spec[specLength++] = c;
        };
        while (*at == '-' || *at == '#' || *at == '0')
            add(*at++);
        while (isdigit(static_cast<unsigned char>(*at)))
            add(*at++);
        if (*at == '.') {
            add(*at++);
            while (isdigit(static_cast<unsigned char>(*at)))
                add(*at++);
        }
        if (*at == 'l' || *at == 'h')
            ++at;
        char type = *at;
        if (type == 0) { // a lone "%" at the end is printed as it is
            out.Append(specStart, static_cast<size_t>(at - specStart));
            break;
        }
        ++at;
        char piece[kFormatLimit];
        int length = 0;
        switch (type) {
        case 'd':
        case 'i': {
            int value = va_arg(arguments, int);
            add('d');
            spec[specLength] = 0;
            length = snprintf(piece, sizeof piece, spec, value);
            break;
        }
        case 'u':
        case 'x':
        case 'X': {
            unsigned value = va_arg(arguments, unsigned);
            add(type);
            spec[specLength] = 0;
            length = snprintf(piece, sizeof piece, spec, value);
            break;
        }
        case 'c':
        case 'C': {
            int value = va_arg(arguments, int);
            add('c');
            spec[specLength] = 0;
            length = snprintf(piece, sizeof piece, spec, static_cast<unsigned char>(value));
            break;
        }
        case 's':
        case 'S': {
            const char* text = va_arg(arguments, const char*);
            add('s');
            spec[specLength] = 0;
            length = snprintf(piece, sizeof piece, spec, text ? text : "(null)");
            break;
        }
        case '%':
            piece[0] = '%';
            length = 1;
            break;
        default: // unknown conversions print their letter, as Windows does
            piece[0] = type;
            length = 1;
            break;
        }
        if (length > 0) {
            size_t produced = static_cast<size_t>(length);
            size_t kept = produced < sizeof piece ? produced : sizeof piece - 1;
            out.Append(piece, kept);
            if (kept < produced)
                out.MarkCut();
        }
    }
    return out.Finish();
}

int WINAPIV wsprintfA(LPSTR buffer, LPCSTR format, ...) {
    va_list arguments;
    va_start(arguments, format);
    int count = wvsprintfA(buffer, format, arguments);
    va_end(arguments);
    return count;
}

LPSTR WINAPI lstrcpyA(LPSTR destination, LPCSTR source) {
    if (!destination || !source)
        return nullptr;
    return strcpy(destination, source);
}

// Copies at most size - 1 characters and always terminates.
LPSTR WINAPI lstrcpynA(LPSTR destination, LPCSTR source, int size) {
    if (!destination || !source || size <= 0)
        return destination;
    int i = 0;
    for (; i < size - 1 && source[i]; ++i)
        destination[i] = source[i];
    destination[i] = 0;
    return destination;
}

LPSTR WINAPI lstrcatA(LPSTR destination, LPCSTR source) {
    if (!destination || !source)
        return nullptr;
    return strcat(destination, source);
}

int WINAPI lstrlenA(LPCSTR text) {
    return text ? static_cast<int>(strlen(text)) : 0;
}

// Letters compare without regard to case first; only then does case decide, lower before upper,
// as in the Windows word sort.
int WINAPI lstrcmpA(LPCSTR a, LPCSTR b) {
    a = a ? a : "";
    b = b ? b : "";
    int folded = strcasecmp(a, b);
    if (folded != 0)
        return Sign(folded);
    for (; *a && *b; ++a, ++b)
        if (*a != *b)
            return islower(static_cast<unsigned char>(*a)) ? -1 : 1;
    return 0;
}

int WINAPI lstrcmpiA(LPCSTR a, LPCSTR b) {
    return Sign(strcasecmp(a ? a : "", b ? b : ""));
}

} // extern "C"
