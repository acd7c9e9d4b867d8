// The resource-script reader against windres, the compiler of the Windows build: the same
// scripts compiled to a .res file by i686-w64-mingw32-windres must hold the same dialogs,
// controls, styles and icons as the reader makes of them.
#include "resource_script.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

namespace trovanda::resources {
namespace {

// Runs a script through the reader and through the external windres, then compares the two results
// as text. ExpectSameAsWindres drives this: the reader fills its model, while the .res file goes
// through ReadBytes and ReadRes into separate entries. DescribeRes prints a compiled dialog and
// DescribeScript prints the model's, and the two must keep the same format, since their output is
// compared character by character. Icons are matched by number and image count instead. The tests
// skip themselves where windres is not installed.
const char* const kWindres = "i686-w64-mingw32-windres";

bool HaveWindres() {
    // The shell's own lookup is used, so windres is not started; an exit status of 0 means that
    // the name was found.
    std::string command = std::string("command -v ") + kWindres + " >/dev/null 2>&1";
    return system(command.c_str()) == 0;
}

// A cursor over the little-endian .res bytes.
struct Reader {
    // Only a reference is held, so the vector must outlive the Reader.
    const std::vector<uint8_t>& bytes;
    size_t at;
    // Becomes false at the first read past the end and stays so; loops test it to stop on cut-off
    // data.
    bool ok = true;
    uint32_t Get(size_t width) {
        // A read that does not fit yields 0 and leaves the position where it was.
        if (at + width > bytes.size()) {
            ok = false;
            return 0;
        }
        uint32_t value = 0;
        // The lowest byte comes first: 0x34 0x12 gives 0x1234.
        for (size_t i = 0; i < width; ++i)
            value |= static_cast<uint32_t>(bytes[at + i]) << (8 * i);
        at += width;
        return value;
    }
    uint16_t Word() { return static_cast<uint16_t>(Get(2)); }
    uint32_t Dword() { return Get(4); }
    // Rounds up to a multiple of four, counted from the start of the vector: 5 becomes 8, and 8
    // stays 8.
    void Align() { at = (at + 3) & ~static_cast<size_t>(3); }
    // A name or ordinal: 0xFFFF then a number ("#n"), or UTF-16 text up to a zero.
    std::string NameOrOrdinal() {
        // The two bytes are looked at directly, without Get, so that nothing is consumed if they
        // begin a text. This needs its own bounds check. FF FF 05 00 gives "#5".
        if (at + 2 <= bytes.size() && bytes[at] == 0xFF && bytes[at + 1] == 0xFF) {
            at += 2;
            return "#" + std::to_string(Word());
        }
        return Text();
    }
    std::string Text() {
        std::string out;
        // Text without a closing zero also ends, because a failed Word clears ok. Characters above
        // 0xFF become '?', so differences among them do not show.
        for (uint16_t c = Word(); ok && c != 0; c = Word())
            out += static_cast<char>(c < 0x100 ? c : '?');
        return out;
    }
};

// One resource of the .res file. Numeric types and names are kept in the "#n" form that
// NameOrOrdinal gives.
struct ResEntry {
    std::string type, name;
    std::vector<uint8_t> data;
};

std::vector<ResEntry> ReadRes(const std::vector<uint8_t>& bytes) {
    std::vector<ResEntry> entries;
    Reader reader{bytes, 0};
    // An entry starts with two sizes of four bytes each, so fewer than eight remaining bytes
    // cannot be another one.
    while (reader.ok && reader.at + 8 <= bytes.size()) {
        size_t start = reader.at;
        uint32_t dataSize = reader.Dword();
        uint32_t headerSize = reader.Dword();
        ResEntry entry;
        entry.type = reader.NameOrOrdinal();
        entry.name = reader.NameOrOrdinal();
        // The header size counts from the start of the entry, sizes included. Using it skips the
        // header fields after the name, which are not needed here.
        size_t data = start + headerSize;
        // Data reaching past the end of the file stops the reading; entries found earlier are
        // still returned.
        if (data + dataSize > bytes.size())
            break;
        entry.data.assign(bytes.begin() + data, bytes.begin() + data + dataSize);
        reader.at = data + dataSize;
        // Entries start on four-byte boundaries, and the padding is not part of the data size.
        reader.Align();
        // A 32-bit .res file begins with an empty entry of type 0, which is no resource.
        if (entry.type != "#0")
            entries.push_back(std::move(entry));
    }
    return entries;
}

std::string ClassName(const std::string& field) {
    static const char* const kAtoms[] = {"BUTTON",  "EDIT",      "STATIC",
                                         "LISTBOX", "SCROLLBAR", "COMBOBOX"};
    // The standard control classes are stored as numbers from 0x80 to 0x85. "#128" is 0x80 and
    // becomes BUTTON; "#133" is 0x85 and becomes COMBOBOX. Other names are upper-cased, since
    // Windows ignores case in class names.
    if (field.size() > 1 && field[0] == '#') {
        int atom = atoi(field.c_str() + 1);
        if (atom >= 0x80 && atom <= 0x85)
            return kAtoms[atom - 0x80];
    }
    std::string upper = field;
    for (char& c : upper)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return upper;
}

std::string Upper(std::string text) {
    // The cast to unsigned char is needed because toupper is undefined for negative values other
    // than EOF.
    for (char& c : text)
        c = static_cast<char>(toupper(static_cast<unsigned char>(c)));
    return text;
}

// The dialog in a .res entry, written the way the reader's model is printed below.
std::string DescribeRes(const ResEntry& entry) {
    Reader r{entry.data, 0};
    std::ostringstream out;
    // In an extended template the second word is 0xFFFF. In a plain one these two bytes are the
    // upper half of the style.
    bool extended = r.bytes.size() >= 4 && r.bytes[2] == 0xFF && r.bytes[3] == 0xFF;
    uint32_t style, exStyle;
    uint16_t count;
    if (extended) {
        r.Word();  // version
        r.Word();  // signature
        r.Dword(); // help id
        // The extended format stores the extended style before the style, the plain format after
        // it. The same holds for the controls below.
        exStyle = r.Dword();
        style = r.Dword();
    } else {
        style = r.Dword();
        exStyle = r.Dword();
    }
    count = r.Word();
    // Coordinates are signed 16-bit values: without the cast, 0xFFFF would print as 65535 instead
    // of -1.
    int x = static_cast<int16_t>(r.Word()), y = static_cast<int16_t>(r.Word());
    int cx = static_cast<int16_t>(r.Word()), cy = static_cast<int16_t>(r.Word());
    std::string menu = r.NameOrOrdinal();
    std::string windowClass = r.NameOrOrdinal();
    std::string caption = r.Text();
    out << "dialog " << entry.name << (extended ? " EX" : "") << " style " << std::hex << style
        << " ex " << exStyle << std::dec << " at " << x << "," << y << " " << cx << "x" << cy
        << " class '" << Upper(windowClass) << "' caption '" << caption << "'";
    // 0x40 is DS_SETFONT. The font fields are present only with this bit, so reading them without
    // it would shift everything that follows.
    if (style & 0x40) {
        int points = r.Word();
        out << " font " << points;
        if (extended) {
            int weight = r.Word();
            int italic = r.Get(1), charSet = r.Get(1);
            out << "," << weight << "," << italic << "," << charSet;
        }
        out << " '" << r.Text() << "'";
    }
    out << "\n";
    for (int i = 0; i < count && r.ok; ++i) {
        // Each control starts on a four-byte boundary, counted from the start of the dialog's
        // data.
        r.Align();
        uint32_t itemStyle, itemEx;
        int64_t id;
        if (extended) {
            r.Dword(); // help id
            itemEx = r.Dword();
            itemStyle = r.Dword();
        } else {
            itemStyle = r.Dword();
            itemEx = r.Dword();
        }
        int ix = static_cast<int16_t>(r.Word()), iy = static_cast<int16_t>(r.Word());
        int icx = static_cast<int16_t>(r.Word()), icy = static_cast<int16_t>(r.Word());
        if (extended) {
            // The id has 32 signed bits here and 16 unsigned bits in the plain format, so -1
            // prints as -1 here and as 65535 there.
            id = static_cast<int32_t>(r.Dword());
        } else {
            id = r.Word();
        }
        std::string itemClass = ClassName(r.NameOrOrdinal());
        std::string text = r.NameOrOrdinal();
        uint16_t extra = r.Word();
        // Creation data is skipped by its length and not compared.
        r.at += extra;
        out << "  " << itemClass << " '" << text << "' id " << id << " style " << std::hex
            << itemStyle << " ex " << itemEx << std::dec << " at " << ix << "," << iy << " " << icx
            << "x" << icy << "\n";
    }
    return out.str();
}

std::string DescribeScript(const ScriptDialog& dialog) {
    std::ostringstream out;
    // A dialog named by number has an empty text, and gets the "#n" form that ReadRes produces.
    std::string name =
        dialog.name.text.empty() ? "#" + std::to_string(dialog.name.id) : dialog.name.text;
    out << "dialog " << name << (dialog.extended ? " EX" : "") << " style " << std::hex
        << dialog.style << " ex " << dialog.exStyle << std::dec << " at " << dialog.x << ","
        << dialog.y << " " << dialog.cx << "x" << dialog.cy << " class '"
        << Upper(dialog.hasClass ? dialog.className : "") << "' caption '" << dialog.caption << "'";
    if (dialog.style & 0x40) {
        out << " font " << dialog.pointSize;
        if (dialog.extended)
            out << "," << dialog.weight << "," << dialog.italic << "," << dialog.charSet;
        out << " '" << dialog.faceName << "'";
    }
    out << "\n";
    for (const ScriptControl& c : dialog.controls)
        out << "  " << Upper(c.className) << " '" << c.text << "' id " << c.id << " style "
            << std::hex << c.style << " ex " << c.exStyle << std::dec << " at " << c.x << "," << c.y
            << " " << c.cx << "x" << c.cy << "\n";
    return out.str();
}

std::vector<uint8_t> ReadBytes(const std::string& path) {
    // A file that cannot be opened gives an empty vector, which then shows up as missing dialogs.
    std::ifstream in(path, std::ios::binary);
    return std::vector<uint8_t>(std::istreambuf_iterator<char>(in), {});
}

// includeDirs: where both look for quoted includes not beside the script.
void ExpectSameAsWindres(const std::string& script,
                         const std::vector<std::string>& includeDirs = {}) {
    SCOPED_TRACE(script);
    ResourceScript read;
    std::string error;
    ASSERT_TRUE(ReadResourceScript(script, read, error, includeDirs)) << error;
    std::string res = testing::TempDir() + "/windres-compare.res";
    // The path must contain a slash, as everything before the last one is taken as the folder.
    std::string directory = script.substr(0, script.find_last_of('/'));
    // The script's own folder is passed to windres explicitly, so that it finds includes lying
    // beside the script.
    std::string command = std::string(kWindres) + " -O res --include-dir=" + directory + " ";
    for (const std::string& includeDir : includeDirs)
        command += "--include-dir=" + includeDir + " ";
    command += script + " " + res + " 2>/dev/null";
    ASSERT_EQ(system(command.c_str()), 0) << command;
    std::vector<ResEntry> entries = ReadRes(ReadBytes(res));
    std::remove(res.c_str());
    std::string fromWindres, fromReader;
    int groupIcons = 0;
    for (const ResEntry& entry : entries) {
        // Type 5 is a dialog and type 14 a group icon; other types are passed over.
        if (entry.type == "#5")
            fromWindres += DescribeRes(entry);
        if (entry.type == "#14") {
            ++groupIcons;
            ASSERT_GE(entry.data.size(), 6u);
            // The image count is a little-endian word at offset 4.
            int images = entry.data[4] | (entry.data[5] << 8);
            bool found = false;
            for (const ScriptIcon& icon : read.icons)
                if ("#" + std::to_string(icon.name.id) == entry.name) {
                    EXPECT_EQ(icon.imageCount, images);
                    found = true;
                }
            EXPECT_TRUE(found) << "icon " << entry.name;
        }
    }
    for (const ScriptDialog& dialog : read.dialogs)
        fromReader += DescribeScript(dialog);
    // The dialogs are joined in the order found, so a different order fails as well.
    EXPECT_EQ(fromReader, fromWindres);
    // The loop above finds icons that the reader lacks; the count finds those that only the reader
    // has.
    EXPECT_EQ(static_cast<size_t>(groupIcons), read.icons.size());
}

TEST(ResourceScriptAgainstWindres, ConformanceTemplates) {
    if (!HaveWindres())
        GTEST_SKIP() << kWindres << " (Debian: binutils-mingw-w64-i686) is not installed";
    ExpectSameAsWindres(std::string(TROVANDA_SOURCE_DIR) + "/tests/conformance/dialogs.rc");
}

// The GUI client's own script, once the tree has it.
TEST(ResourceScriptAgainstWindres, ClientTemplates) {
    if (!HaveWindres())
        GTEST_SKIP() << kWindres << " (Debian: binutils-mingw-w64-i686) is not installed";
    std::string script = std::string(TROVANDA_SOURCE_DIR) + "/client/trovan2.rc";
    if (!std::ifstream(script))
        GTEST_SKIP() << script << " is not in this tree";
    ExpectSameAsWindres(script, {TROVANDA_GENERATED_INCLUDE_DIR,
                                 std::string(TROVANDA_SOURCE_DIR) + "/protocol"});
}

TEST(ResourceScriptAgainstWindres, ShortFormsStylesAndEscapes) {
    if (!HaveWindres())
        GTEST_SKIP() << kWindres << " (Debian: binutils-mingw-w64-i686) is not installed";
    std::string path = testing::TempDir() + "/windres-forms.rc";
    // In a raw string the backslashes reach the file unchanged, so both readers must resolve the
    // escapes themselves. The dialogs cover both formats: the second one's font line should print
    // as "font 8,700,1,0 'MS Sans Serif'", the first one's without weight, italic and character
    // set.
    std::ofstream(path) << R"(#include <windows.h>
#define IDC_X 200
1 DIALOG DISCARDABLE 1, 2, 3, 4
FONT 8, "Arial"
{
    AUTORADIOBUTTON "f\x41\101\n\r\t", IDC_X, 7, 30, 62, 10, WS_DISABLED
    AUTORADIOBUTTON "f", 104, 7, 30, 62, 10, NOT WS_TABSTOP
    LTEXT "a", -1, 6, 8, 32, 10, NOT WS_GROUP
    RTEXT "b""c\\", -1, 6, 8, 32, 10
    COMBOBOX 111, 170, 29, 90, 59, CBS_DROPDOWNLIST | CBS_SORT, WS_EX_CLIENTEDGE
    COMBOBOX 112, 170, 29, 90, 59
    LISTBOX 102, 5, 94, 258, 18, LBS_USETABSTOPS
    EDITTEXT 107, 40, 6, 180, 11
    PUSHBUTTON "p", 105, 1, 2, 3, 4
    DEFPUSHBUTTON "d", IDOK, 1, 2, 3, 4, WS_GROUP
    AUTOCHECKBOX "g", 110, 7, 30, 62, 10
    GROUPBOX "h", 113, 5, 23, 96, 68, WS_GROUP
    CONTROL "i", 120, "Button", BS_AUTORADIOBUTTON | NOT WS_VISIBLE, 1, 2, 3, 4, WS_EX_STATICEDGE
    CONTROL "", 121, "Edit", ES_LEFT | WS_BORDER, 1, 2, 3, 4
}
2 DIALOGEX 15, 26, 100, 28
STYLE DS_MODALFRAME | WS_POPUP | WS_VISIBLE | WS_CAPTION
EXSTYLE WS_EX_TOOLWINDOW
CAPTION "Trovanda 1.5"
FONT 8, "MS Sans Serif", 700, 1, 0
BEGIN
    CTEXT "please wait ...", 101, 0, 6, 100, 22
    LTEXT "", -1, 0, 0, 1, 1
END
)";
    ExpectSameAsWindres(path);
    std::remove(path.c_str());
}

} // namespace
} // namespace trovanda::resources
