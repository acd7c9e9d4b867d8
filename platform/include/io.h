// The Windows C run-time's low-level file functions (io.h) over POSIX: the door opens, writes,
// closes and deletes its results file and trace log through these in both builds.
#pragma once

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#define _O_RDONLY O_RDONLY
#define _O_WRONLY O_WRONLY
#define _O_RDWR O_RDWR
#define _O_CREAT O_CREAT
#define _O_TRUNC O_TRUNC
#define _O_APPEND O_APPEND
#define _O_BINARY 0 // POSIX files have no text mode
#define _S_IREAD S_IRUSR
#define _S_IWRITE S_IWUSR

#include <limits.h>
#include <string.h>

// The Windows run-time takes "\" and "/" alike as directory separators (".\\TROVAN2.INI");
// the name is handed to POSIX with "/" (cut to PATH_MAX, which no name of ours comes near).
inline const char* PosixFileName(const char* name, char (&buffer)[PATH_MAX]) {
    size_t length = strnlen(name, PATH_MAX - 1);
    for (size_t i = 0; i < length; ++i)
        buffer[i] = name[i] == '\\' ? '/' : name[i];
    buffer[length] = 0;
    return buffer;
}

inline int _open(const char* name, int flags, int mode) {
    char buffer[PATH_MAX];
    return open(PosixFileName(name, buffer), flags, mode);
}
inline int _close(int file) { return close(file); }
inline int _write(int file, const void* bytes, unsigned count) { return (int)write(file, bytes, count); }
inline int _read(int file, void* bytes, unsigned count) { return (int)read(file, bytes, count); }
inline int _unlink(const char* name) {
    char buffer[PATH_MAX];
    return unlink(PosixFileName(name, buffer));
}
