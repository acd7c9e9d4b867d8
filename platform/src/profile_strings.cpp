// Initialisation files ("profile strings") with Windows semantics.
//
// Reading: section and key names match without regard to case; the first section and the first
// key of a name count; blanks around names and values are dropped, in the file and in the names
// asked for; a value enclosed in matching single or double quotes loses them. A line without "="
// holds no key, and a comment line (";" first) is a key only for whoever asks for it by name: key
// lists leave both out. A missing file, section or key gives the default (its trailing blanks
// dropped), also for a list; the answer is cut to the buffer and the result is the number of
// characters copied. Only a missing file sets the last error (ERROR_FILE_NOT_FOUND).
//
// Writing changes only the line concerned (or adds one) and leaves every other byte of the file as
// it was; a missing file is created. New lines use the file's own line ends (CR LF for a new file).
#include "layer_state.h"

#include <trovanda_platform.h>

#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <dirent.h>
#include <fstream>
#include <iterator>
#include <optional>
#include <sstream>
#include <string_view>
#include <strings.h>
#include <unistd.h>

namespace trovanda::platform {

namespace {

std::string& WindowsDirectorySetting() {
    static std::string* directory = new std::string;
    return *directory;
}

std::string WindowsDirectory() {
    {
        std::lock_guard guard(LayerLock());
        if (!WindowsDirectorySetting().empty())
            return WindowsDirectorySetting();
    }
    char here[4096];
    return getcwd(here, sizeof here) ? std::string(here) : std::string(".");
}

bool IsBlank(char c) {
    return c == ' ' || c == '\t' || c == '\r' || c == '\n' || c == '\f' || c == '\v';
}

std::string_view Trim(std::string_view text) {
    while (!text.empty() && IsBlank(text.front()))
        text.remove_prefix(1);
    while (!text.empty() && IsBlank(text.back()))
        text.remove_suffix(1);
    return text;
}

bool SameName(std::string_view a, std::string_view b) {
    return a.size() == b.size() && strncasecmp(a.data(), b.data(), a.size()) == 0;
}

// The file a profile name means: a bare name lives in the Windows directory. When no file of
// exactly that name exists, one whose name differs only in case is taken, as Windows would.
std::string ResolveProfilePath(const char* fileName) {
    std::string name = fileName;
    for (char& c : name)
        if (c == '\\')
            c = '/'; // a backslash separates directories too: .\TROVAN2.INI is in "."
    std::string directory;
    std::string leaf;
    size_t slash = name.find_last_of('/');
    if (slash == std::string::npos) {
        directory = WindowsDirectory();
        leaf = name;
    } else {
        directory = slash == 0 ? "/" : name.substr(0, slash);
        leaf = name.substr(slash + 1);
    }
    std::string path = directory + (directory.back() == '/' ? "" : "/") + leaf;
    if (access(path.c_str(), F_OK) == 0)
        return path;
    if (DIR* listing = opendir(directory.c_str())) {
        while (dirent* entry = readdir(listing))
            if (strcasecmp(entry->d_name, leaf.c_str()) == 0) {
                path = directory + (directory.back() == '/' ? "" : "/") + entry->d_name;
                break;
            }
        closedir(listing);
    }
    return path;
}

std::optional<std::string> ReadWholeFile(const std::string& path) {
    std::ifstream in(path, std::ios::binary);
    if (!in)
        return std::nullopt;
    return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
}

// One line of the file, as its byte range, and what it holds.
struct ProfileLine {
    size_t begin = 0; // first byte
    size_t end = 0;   // one past the last byte before the line end
    size_t next = 0;  // first byte of the following line
    enum Kind { kBlank, kSection, kEntry } kind = kBlank;
    std::string_view name;                 // section or key name, trimmed
    std::optional<std::string_view> value; // an entry's value, trimmed; none without "="
};

std::vector<ProfileLine> ParseLines(const std::string& text) {
    std::vector<ProfileLine> lines;
    size_t at = 0;
    while (at < text.size()) {
        ProfileLine line;
        line.begin = at;
        size_t lineEnd = text.find('\n', at);
        line.next = lineEnd == std::string::npos ? text.size() : lineEnd + 1;
        line.end = lineEnd == std::string::npos ? text.size() : lineEnd;
        if (line.end > line.begin && text[line.end - 1] == '\r')
            --line.end;
        std::string_view content = Trim(std::string_view(text).substr(at, line.end - at));
        if (content.empty()) {
            line.kind = ProfileLine::kBlank;
        } else if (content.front() == '[') {
            line.kind = ProfileLine::kSection;
            size_t close = content.find(']');
            line.name = Trim(content.substr(
                1, close == std::string_view::npos ? std::string_view::npos : close - 1));
        } else {
            line.kind = ProfileLine::kEntry;
            size_t equals = content.find('=');
            line.name = Trim(content.substr(0, equals));
            if (equals != std::string_view::npos)
                line.value = Trim(content.substr(equals + 1));
        }
        lines.push_back(line);
        at = line.next;
    }
    return lines;
}

// Lines [first, last) of the first section named `section`; first = npos when there is none.
struct SectionRange {
    size_t header = std::string::npos;
    size_t first = 0;
    size_t last = 0;
};

SectionRange FindSection(const std::vector<ProfileLine>& lines, std::string_view section) {
    SectionRange range;
    for (size_t i = 0; i < lines.size(); ++i) {
        if (lines[i].kind != ProfileLine::kSection || !SameName(lines[i].name, section))
            continue;
        range.header = i;
        range.first = i + 1;
        range.last = range.first;
        while (range.last < lines.size() && lines[range.last].kind != ProfileLine::kSection)
            ++range.last;
        break;
    }
    return range;
}

// The first line of the key in the section; reading skips lines without "=", which hold no value.
std::optional<size_t> FindKey(const std::vector<ProfileLine>& lines, const SectionRange& range,
                              std::string_view key, bool withValue = false) {
    if (range.header == std::string::npos)
        return std::nullopt;
    for (size_t i = range.first; i < range.last; ++i)
        if (lines[i].kind == ProfileLine::kEntry && SameName(lines[i].name, key) &&
            (!withValue || lines[i].value))
            return i;
    return std::nullopt;
}

std::string_view Unquote(std::string_view value) {
    if (value.size() >= 2 && (value.front() == '"' || value.front() == '\'') &&
        value.back() == value.front())
        return value.substr(1, value.size() - 2);
    return value;
}

// Copies text cut to size - 1 characters; returns the count copied.
DWORD CopyCut(std::string_view text, LPSTR buffer, DWORD size) {
    size_t count = std::min<size_t>(text.size(), size - 1);
    memcpy(buffer, text.data(), count);
    buffer[count] = 0;
    return static_cast<DWORD>(count);
}

// Copies names, each terminated, and a final terminator. A list cut short fills size - 1 bytes,
// its last name cut and terminated, and counts size - 2.
DWORD CopyNameList(const std::vector<std::string_view>& names, LPSTR buffer, DWORD size) {
    if (size < 2) {
        buffer[0] = 0;
        return 0;
    }
    size_t used = 0;
    for (std::string_view name : names) {
        if (used + name.size() + 1 > size - 1) {
            size_t room = size - 2 - used;
            memcpy(buffer + used, name.data(), std::min(room, name.size()));
            buffer[size - 2] = 0;
            return size - 2;
        }
        memcpy(buffer + used, name.data(), name.size());
        used += name.size();
        buffer[used++] = 0;
    }
    buffer[used] = 0;
    return static_cast<DWORD>(used == 0 ? 0 : used);
}

std::string LineEndOf(const std::string& text) {
    size_t newline = text.find('\n');
    if (newline == std::string::npos)
        return "\r\n";
    return newline > 0 && text[newline - 1] == '\r' ? "\r\n" : "\n";
}

bool WriteWholeFile(const std::string& path, const std::string& text) {
    std::string temporary = path + ".trovanda-new";
    {
        std::ofstream out(temporary, std::ios::binary | std::ios::trunc);
        if (!out)
            return false;
        out.write(text.data(), static_cast<std::streamsize>(text.size()));
        out.flush();
        if (!out) {
            unlink(temporary.c_str());
            return false;
        }
    }
    if (rename(temporary.c_str(), path.c_str()) != 0) {
        unlink(temporary.c_str());
        return false;
    }
    return true;
}

} // namespace

} // namespace trovanda::platform

using namespace trovanda::platform;

extern "C" {

DWORD WINAPI GetPrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR defaultValue, LPSTR buffer,
                                      DWORD bufferSize, LPCSTR fileName) {
    if (buffer == nullptr || bufferSize == 0)
        return 0;
    std::string_view fallback = defaultValue ? defaultValue : "";
    while (!fallback.empty() && fallback.back() == ' ')
        fallback.remove_suffix(1);

    std::optional<std::string> text;
    if (fileName != nullptr && fileName[0] != 0)
        text = ReadWholeFile(ResolveProfilePath(fileName));
    if (!text) {
        SetLastError(ERROR_FILE_NOT_FOUND);
        return CopyCut(fallback, buffer, bufferSize);
    }
    std::vector<ProfileLine> lines = ParseLines(*text);

    if (section == nullptr) {
        std::vector<std::string_view> names;
        for (const ProfileLine& line : lines)
            if (line.kind == ProfileLine::kSection)
                names.push_back(line.name);
        return CopyNameList(names, buffer, bufferSize);
    }
    SectionRange range = FindSection(lines, Trim(section));
    if (key == nullptr) {
        if (range.header == std::string::npos)
            return CopyCut(fallback, buffer, bufferSize);
        std::vector<std::string_view> names;
        for (size_t i = range.first; i < range.last; ++i)
            if (lines[i].kind == ProfileLine::kEntry && lines[i].value &&
                !lines[i].name.starts_with(';'))
                names.push_back(lines[i].name);
        return CopyNameList(names, buffer, bufferSize);
    }
    std::optional<size_t> found = FindKey(lines, range, Trim(key), true);
    if (!found)
        return CopyCut(fallback, buffer, bufferSize);
    std::string_view stored = lines[*found].value.value_or("");
    std::string_view value = Unquote(stored);
    // Windows (as Wine shows) cuts a quoted value to the buffer before it drops the closing
    // quote: one that fills the buffer exactly loses its last character in the quote's place.
    if (value.size() != stored.size() && !value.empty() && value.size() + 1 == bufferSize)
        value.remove_suffix(1);
    return CopyCut(value, buffer, bufferSize);
}

UINT WINAPI GetPrivateProfileIntA(LPCSTR section, LPCSTR key, int defaultValue, LPCSTR fileName) {
    char text[64];
    if (GetPrivateProfileStringA(section, key, "", text, sizeof text, fileName) == 0)
        return static_cast<UINT>(defaultValue);
    return static_cast<UINT>(strtol(text, nullptr, 10));
}

BOOL WINAPI WritePrivateProfileStringA(LPCSTR section, LPCSTR key, LPCSTR value, LPCSTR fileName) {
    if (section == nullptr || fileName == nullptr || fileName[0] == 0) {
        SetLastError(ERROR_INVALID_PARAMETER);
        return FALSE;
    }
    std::string path = ResolveProfilePath(fileName);
    std::optional<std::string> existing = ReadWholeFile(path);
    std::string text = existing.value_or("");
    std::string lineEnd = LineEndOf(text);
    std::vector<ProfileLine> lines = ParseLines(text);
    SectionRange range = FindSection(lines, section);
    std::string updated;

    if (key == nullptr) { // remove the whole section
        if (range.header == std::string::npos)
            return TRUE;
        size_t from = lines[range.header].begin;
        size_t to = range.last < lines.size() ? lines[range.last].begin : text.size();
        updated = text.substr(0, from) + text.substr(to);
    } else if (value == nullptr) { // remove the key
        std::optional<size_t> found = FindKey(lines, range, key);
        if (!found)
            return TRUE;
        updated = text.substr(0, lines[*found].begin) + text.substr(lines[*found].next);
    } else if (std::optional<size_t> found = FindKey(lines, range, key)) {
        const ProfileLine& line = lines[*found];
        std::string replacement = std::string(line.name) + "=" + value;
        updated = text.substr(0, line.begin) + replacement + text.substr(line.end);
    } else if (range.header != std::string::npos) {
        // After the section's last entry (or its header), before any blank lines that follow.
        size_t after = range.header;
        for (size_t i = range.first; i < range.last; ++i)
            if (lines[i].kind != ProfileLine::kBlank)
                after = i;
        const ProfileLine& line = lines[after];
        std::string insertion = std::string(key) + "=" + value + lineEnd;
        if (line.next == line.end) // the last line had no line end
            insertion = lineEnd + std::string(key) + "=" + value;
        updated = text.substr(0, line.next) + insertion + text.substr(line.next);
    } else {
        updated = text;
        if (!updated.empty() && updated.back() != '\n')
            updated += lineEnd;
        updated += "[" + std::string(section) + "]" + lineEnd + key + "=" + value + lineEnd;
    }
    if (!WriteWholeFile(path, updated)) {
        SetLastError(errno == ENOENT ? 3 /* ERROR_PATH_NOT_FOUND */ : ERROR_ACCESS_DENIED);
        return FALSE;
    }
    return TRUE;
}

UINT WINAPI GetWindowsDirectoryA(LPSTR buffer, UINT bufferSize) {
    std::string directory = WindowsDirectory();
    if (buffer == nullptr || bufferSize <= directory.size())
        return static_cast<UINT>(directory.size() + 1);
    memcpy(buffer, directory.c_str(), directory.size() + 1);
    return static_cast<UINT>(directory.size());
}

void PlatformSetWindowsDirectory(const char* dir) {
    std::string directory = dir ? dir : "";
    while (directory.size() > 1 && directory.back() == '/')
        directory.pop_back();
    std::lock_guard guard(LayerLock());
    WindowsDirectorySetting() = directory;
}

} // extern "C"
