// The resource-script reader: the subset of the .rc language that Trovanda's GUI client uses,
// read at build time so that the POSIX build links the same templates and icon that windres
// compiles into the Windows build.
//
// Supported: #include "file" (its #define lines), #include <file> (ignored: the Win32 names are
// built in), #define NAME value, #pragma; // and /* */ comments; resources DIALOG and DIALOGEX
// (memory options ignored) with STYLE, EXSTYLE, CAPTION, CLASS, FONT, LANGUAGE; controls CONTROL,
// LTEXT, RTEXT, CTEXT, EDITTEXT, PUSHBUTTON, DEFPUSHBUTTON, AUTORADIOBUTTON, AUTOCHECKBOX,
// GROUPBOX, LISTBOX, COMBOBOX; ICON "file.ico"; numbers (decimal, 0x hex, L/U suffixes), + - and |
// between them, NOT before a style name; string escapes \n \r \t \a \\ \" "" \xHH \ooo. The
// short forms' styles follow windres: a style that is always there, and one that only applies
// when the line gives none. Anything else is an error naming the file, the line and what was
// expected.
#pragma once

#include <cstdint>
#include <string>
#include <vector>

namespace trovanda::resources {

struct ScriptControl {
    std::string className;
    std::string text;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    int64_t id = 0; // as stored: 16 bits in DIALOG, 32 bits in DIALOGEX
};

// A resource's name: a number, or a text when the script names it with a word or a string.
struct ResourceName {
    int id = 0;
    std::string text; // used when not empty
};

struct ScriptDialog {
    ResourceName name;
    bool extended = false;
    uint32_t style = 0;
    uint32_t exStyle = 0;
    int x = 0, y = 0, cx = 0, cy = 0;
    bool hasClass = false;
    std::string className;
    std::string caption;
    int pointSize = 0; // 0: no FONT
    std::string faceName;
    int weight = 0;
    int italic = 0;
    int charSet = 1; // DEFAULT_CHARSET, as windres writes it
    std::vector<ScriptControl> controls;
};

struct ScriptIcon {
    ResourceName name;
    std::string path; // as found on disk
    std::vector<uint8_t> bytes;
    int imageCount = 0;
};

struct ResourceScript {
    std::vector<ScriptDialog> dialogs;
    std::vector<ScriptIcon> icons;
    std::vector<std::string> inputs; // every file read: the script, its includes, its icons
};

// Reads the script at path. On failure returns false with error = "file:line: message". A
// quoted #include is looked up beside the file that names it, then in each of includeDirs in
// turn (as windres's -I), which is how a script reaches headers made by the build.
bool ReadResourceScript(const std::string& path, ResourceScript& script, std::string& error,
                        const std::vector<std::string>& includeDirs = {});
// The same for a script held in text; files it names are looked up relative to directory.
bool ReadResourceScriptText(const std::string& text, const std::string& fileName,
                            const std::string& directory, ResourceScript& script,
                            std::string& error, const std::vector<std::string>& includeDirs = {});

// C++ source that holds the script's resources in the form of <trovanda_resources.h> and
// registers them when its module is loaded.
std::string GenerateResourceSource(const ResourceScript& script, const std::string& scriptName);

} // namespace trovanda::resources
