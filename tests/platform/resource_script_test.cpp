// The resource-script reader: the control lines of the client's templates with the styles
// windres gives them, and scripts it must refuse with file, line and what was expected.
#include "resource_script.h"

#include <windows.h>

#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cstdio>
#include <fstream>

namespace trovanda::resources {
namespace {

// Feeds resource scripts to the reader and checks the model it builds or the exact error it
// returns. Short scripts go through ReadResourceScriptText as strings, with ReadOneControl
// wrapping a single control line in a minimal dialog. The tests of includes and icons need real
// files, so they write them to a temporary folder, call ReadResourceScript and delete them again.
// The tables carry literal styles and messages, so a change of default style or wording in the
// reader has to be made here too.
ScriptControl ReadOneControl(const std::string& line, bool extended = false) {
    std::string text = std::string("1 ") + (extended ? "DIALOGEX" : "DIALOG") +
                       " 0, 0, 10, 10\nBEGIN\n    " + line + "\nEND\n";
    ResourceScript script;
    std::string error;
    EXPECT_TRUE(ReadResourceScriptText(text, "t.rc", ".", script, error)) << line << ": " << error;
    // The EXPECT above does not stop the function, so this guard keeps a failed read from indexing
    // an empty vector. The caller then compares against an empty control and reports the line as
    // well.
    if (script.dialogs.size() != 1 || script.dialogs[0].controls.size() != 1)
        return {};
    return script.dialogs[0].controls[0];
}

// Styles as i686-w64-mingw32-windres writes them for the same lines.
TEST(ResourceScript, ControlLinesGetWindresStyles) {
    // One control line and what the reader must make of it. The id is 64 bits wide so that it can
    // hold both 65535 and -1 as different values.
    struct Case {
        const char* line;
        const char* className;
        const char* text;
        uint32_t style;
        int64_t id;
    };
    // A short form has default styles, and some vanish once the line gives its own. Plain LTEXT is
    // 0x50020000: WS_CHILD 0x40000000, WS_VISIBLE 0x10000000 and WS_GROUP 0x00020000. With
    // WS_DISABLED it is 0x58000000, the group bit gone. EDITTEXT keeps its border and tab stop in
    // the same case, giving 0x58810000. NOT takes a bit away, as in 0x40000009 for a hidden radio
    // button.
    const Case cases[] = {
        {"LTEXT \"Seach for\", -1, 6, 8, 32, 10", "STATIC", "Seach for", 0x50020000, 65535},
        {"LTEXT \"a\", -1, 6, 8, 32, 10, WS_DISABLED", "STATIC", "a", 0x58000000, 65535},
        {"RTEXT \"on Archie Server\", -1, 102, 31, 67, 10", "STATIC", "on Archie Server",
         0x50020002, 65535},
        {"CTEXT \"please wait ...\", 101, 0, 6, 100, 22, SS_CENTER", "STATIC", "please wait ...",
         0x50000001, 101},
        {"EDITTEXT 107, 40, 6, 180, 11, ES_AUTOHSCROLL", "EDIT", "", 0x50810080, 107},
        {"EDITTEXT 112, 1, 2, 3, 4, WS_DISABLED", "EDIT", "", 0x58810000, 112},
        {"PUSHBUTTON \"Search\", 105, 226, 7, 32, 10, WS_DISABLED", "BUTTON", "Search", 0x58010000,
         105},
        {"DEFPUSHBUTTON \"OK\", IDOK, 1, 2, 3, 4", "BUTTON", "OK", 0x50010001, 1},
        {"AUTORADIOBUTTON \"Substring\", 104, 7, 30, 62, 10, WS_GROUP | WS_TABSTOP", "BUTTON",
         "Substring", 0x50030009, 104},
        {"AUTORADIOBUTTON \"f\", 200, 7, 30, 62, 10, WS_DISABLED", "BUTTON", "f", 0x58000009, 200},
        {"AUTORADIOBUTTON \"f\", 104, 7, 30, 62, 10, NOT WS_TABSTOP", "BUTTON", "f", 0x50000009,
         104},
        {"AUTOCHECKBOX \"Exact first\", 110, 50, 78, 44, 10, WS_DISABLED", "BUTTON", "Exact first",
         0x58010003, 110},
        {"GROUPBOX \"\", 113, 5, 23, 96, 68", "BUTTON", "", 0x50000007, 113},
        {"LISTBOX 102, 5, 94, 258, 18, LBS_NOTIFY | LBS_USETABSTOPS | LBS_NOINTEGRALHEIGHT | "
         "WS_VSCROLL | WS_BORDER",
         "LISTBOX", "", 0x50a00181, 102},
        {"LISTBOX 102, 5, 94, 258, 18", "LISTBOX", "", 0x50800001, 102},
        {"COMBOBOX 111, 170, 29, 90, 59, CBS_DROPDOWNLIST | CBS_SORT | WS_VSCROLL | WS_TABSTOP",
         "COMBOBOX", "", 0x50210103, 111},
        {"COMBOBOX 111, 170, 29, 90, 59", "COMBOBOX", "", 0x50010001, 111},
        {"CONTROL \"j\", 121, \"Button\", BS_AUTORADIOBUTTON | NOT WS_VISIBLE, 1, 2, 3, 4",
         "Button", "j", 0x40000009, 121},
        {"CONTROL \"\", 130, \"Static\", SS_LEFT, 1, 2, 3, 4", "Static", "", 0x50000000, 130},
        {"LTEXT \"a\\tb\"\"c\\\\\\x41\\101\", -1, 1, 2, 3, 4", "STATIC", "a\tb\"c\\AA", 0x50020000,
         65535},
    };
    for (const Case& c : cases) {
        ScriptControl control = ReadOneControl(c.line);
        EXPECT_EQ(control.className, c.className) << c.line;
        EXPECT_EQ(control.text, c.text) << c.line;
        // The hexadecimal output affects only the failure message; the comparison is between
        // numbers.
        EXPECT_EQ(control.style, c.style) << c.line << std::hex << " got " << control.style;
        EXPECT_EQ(control.id, c.id) << c.line;
    }
    // A DIALOG control has a 16-bit id, so -1 reads as 65535 in the table above. DIALOGEX has 32
    // bits for it and keeps -1.
    EXPECT_EQ(ReadOneControl("LTEXT \"a\", -1, 1, 2, 3, 4", true).id, -1);
}

TEST(ResourceScript, DialogHeaderDefinesAndIcon) {
    // mkdtemp writes the unique name over the six X's, so this must be a writable array and not a
    // pointer to a literal.
    char directory[] = "/tmp/trovanda-rc-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string dir = directory;
    // The stream is a temporary that closes at the end of the statement, so the file is complete
    // before the reader opens it. The comment after the first define must not become part of its
    // value.
    std::ofstream(dir + "/ids.h")
        << "#pragma once\n#define IDD_MAIN 1 // the window\n#define IDC_FIND 107\n";
    // The bytes not listed are zero, as the language fills up a partly initialised array.
    const unsigned char icon[22] = {0, 0, 1, 0, 1, 0, 16, 16};
    std::ofstream(dir + "/a.ico", std::ios::binary)
        .write(reinterpret_cast<const char*>(icon), sizeof icon);
    std::ofstream(dir + "/a.rc") << "#include <windows.h>\n#include \"ids.h\"\n"
                                    "IDD_MAIN DIALOG DISCARDABLE 34, 34, 269, 126\n"
                                    "STYLE WS_OVERLAPPEDWINDOW\nCLASS \"TrovanPA\"\n"
                                    "CAPTION \"Trovanda 1.5\"\nFONT 8, \"Arial\"\n{\n"
                                    "  EDITTEXT IDC_FIND, 40, 6, 180, 11\n}\n"
                                    "2 DIALOGEX 15, 26, 100, 28\nFONT 8, \"MS Sans Serif\"\n"
                                    "BEGIN\nEND\n3 ICON \"a.ico\"\n";
    ResourceScript script;
    std::string error;
    ASSERT_TRUE(ReadResourceScript(dir + "/a.rc", script, error)) << error;
    ASSERT_EQ(script.dialogs.size(), 2u);
    const ScriptDialog& main = script.dialogs[0];
    EXPECT_EQ(main.name.id, 1);
    // The script's STYLE line does not name DS_SETFONT; the FONT line adds it.
    EXPECT_EQ(main.style, static_cast<uint32_t>(WS_OVERLAPPEDWINDOW | DS_SETFONT));
    EXPECT_EQ(main.className, "TrovanPA");
    EXPECT_EQ(main.caption, "Trovanda 1.5");
    EXPECT_EQ(main.faceName, "Arial");
    ASSERT_EQ(main.controls.size(), 1u);
    // The control's id is written as IDC_FIND, so 107 shows that defines from an included header
    // reach the control lines.
    EXPECT_EQ(main.controls[0].id, 107);
    // No STYLE: windres's default pop-up; DIALOGEX's font gets the default character set.
    EXPECT_EQ(script.dialogs[1].style,
              static_cast<uint32_t>(WS_POPUP | WS_BORDER | WS_SYSMENU | DS_SETFONT));
    EXPECT_EQ(script.dialogs[1].charSet, 1);
    ASSERT_EQ(script.icons.size(), 1u);
    EXPECT_EQ(script.icons[0].imageCount, 1);
    // The script also includes windows.h, which must not appear among the inputs.
    EXPECT_EQ(script.inputs.size(), 3u); // the script, its header, its icon
    std::string source = GenerateResourceSource(script, "a.rc");
    EXPECT_NE(source.find("PlatformRegisterResources"), std::string::npos);
    std::remove((dir + "/a.rc").c_str());
    std::remove((dir + "/ids.h").c_str());
    std::remove((dir + "/a.ico").c_str());
    rmdir(directory);
}

// A header made by the build (the version) lies in an include folder, not beside the script.
TEST(ResourceScript, QuotedIncludeFoundInAnIncludeFolder) {
    char directory[] = "/tmp/trovanda-rc-XXXXXX";
    ASSERT_NE(mkdtemp(directory), nullptr);
    std::string dir = directory;
    mkdir((dir + "/made").c_str(), 0700);
    std::ofstream(dir + "/made/version.h") << "#define TITLE \"Trovanda 9.9\"\n";
    std::ofstream(dir + "/a.rc") << "#include \"version.h\"\n1 DIALOG 0, 0, 10, 10\n"
                                    "CAPTION TITLE\nBEGIN\nEND\n";
    ResourceScript script;
    std::string error;
    // Without include folders the header is looked for only beside the script, so this read must
    // fail.
    EXPECT_FALSE(ReadResourceScript(dir + "/a.rc", script, error));
    EXPECT_EQ(error, dir + "/a.rc:1: cannot read the included file " + dir + "/version.h");
    // The first folder does not exist, which must not end the search before the second is tried.
    // The same script object is used again, so the counts below also show that the failed read
    // adds nothing to them.
    ASSERT_TRUE(ReadResourceScript(dir + "/a.rc", script, error, {dir + "/nothing", dir + "/made"}))
        << error;
    ASSERT_EQ(script.dialogs.size(), 1u);
    EXPECT_EQ(script.dialogs[0].caption, "Trovanda 9.9");
    EXPECT_EQ(script.inputs.size(), 2u); // the script and the header, a dependency of the build
    std::remove((dir + "/a.rc").c_str());
    std::remove((dir + "/made/version.h").c_str());
    // rmdir removes only empty folders, so the files go first and the inner folder before the
    // outer.
    rmdir((dir + "/made").c_str());
    rmdir(directory);
}

TEST(ResourceScript, RefusesWhatItDoesNotKnowWithFileAndLine) {
    struct Case {
        const char* script;
        const char* error;
    };
    // Line numbers count from 1 and name the line of the offending text. When the script ends too
    // early, the last line with text is named: the dialog without END has three lines and reports
    // 3, not 4. The style 0x1FFFFFFFF needs 33 bits, so it is refused rather than cut to 32.
    const Case cases[] = {
        {"1 MENU\n", "t.rc:1: expected DIALOG, DIALOGEX or ICON, found 'MENU'"},
        {"1 DIALOG 0, 0, 10\n", "t.rc:1: expected ',', found the end of the script"},
        {"1 DIALOG 0,0,1,1\nMENU 3\nBEGIN\nEND\n",
         "t.rc:2: expected STYLE, EXSTYLE, CAPTION, CLASS, FONT or BEGIN, found 'MENU'"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  SCROLLBAR 1, 0,0,1,1\nEND\n",
         "t.rc:3: expected a control line (CONTROL, LTEXT, EDITTEXT, PUSHBUTTON, ...) or END, "
         "found 'SCROLLBAR'"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  LTEXT \"a\", -1, 0,0,1,1, SS_BOGUS\nEND\n",
         "t.rc:3: expected the control's style, found the unknown name 'SS_BOGUS'"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  LTEXT \"open, -1, 0,0,1,1\nEND\n",
         "t.rc:3: expected the closing '\"' of a string"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  LTEXT \"\\q\", -1, 0,0,1,1\nEND\n",
         "t.rc:3: expected a known escape, found '\\q'"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  LTEXT \"a\", -1, 0,0,1,1\n",
         "t.rc:3: expected END, found the end of the script"},
        {"#ifdef X\n", "t.rc:1: expected #include, #define or #pragma, found #ifdef"},
        {"#include \"missing.h\"\n", "t.rc:1: cannot read the included file ./missing.h"},
        {"3 ICON \"missing.ico\"\n", "t.rc:1: cannot read the icon file ./missing.ico"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  EDITTEXT 1, 0,0,1,1 @\nEND\n",
         "t.rc:3: unexpected character '@'"},
        {"/* open\n", "t.rc:1: expected the end of a /* comment"},
        {"1 DIALOG 0,0,1,1\nBEGIN\n  CONTROL \"\", 1, STATIC, 0, 1,2,3,4\nEND\n",
         "t.rc:3: expected the control's class name in quotes, found 'STATIC'"},
        {"1 DIALOG 0,0,1,1\nSTYLE 0x1FFFFFFFF\nBEGIN\nEND\n",
         "t.rc:2: expected a number, found '0x1FFFFFFFF'"},
    };
    for (const Case& c : cases) {
        ResourceScript script;
        std::string error;
        // The folder given as "." is put before relative names, which is why the messages show
        // ./missing.h and ./missing.ico.
        EXPECT_FALSE(ReadResourceScriptText(c.script, "t.rc", ".", script, error)) << c.script;
        EXPECT_EQ(error, c.error) << c.script;
    }
}

} // namespace
} // namespace trovanda::resources
