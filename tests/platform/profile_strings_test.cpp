// Profile strings against Windows semantics: a table of look-ups in one file, then writes.
#include <windows.h>
#include <trovanda_platform.h>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <string>

namespace {

namespace fs = std::filesystem;

// The layout matters to the tests below: the blank line ends the Alpha section, and Beta comes
// last so that a key added to it lands at the end of the file. A changed line also changes the
// expected key lists and their byte counts.
const char kProfile[] = "; a comment line\r\n"
                        "[Alpha]\r\n"
                        "Key1=Value1\r\n"
                        "  key2 =   spaced value   \r\n"
                        "Empty=\r\n"
                        "Quoted=\"  quoted  \"\r\n"
                        "Single='single'\r\n"
                        "Unbalanced=\"open\r\n"
                        "Inner=a \"b\" c\r\n"
                        "Dup=first\r\n"
                        "Dup=second\r\n"
                        ";Hidden=comment\r\n"
                        "NoEquals\r\n"
                        "Long=0123456789ABCDEF\r\n"
                        "\r\n"
                        "[ Beta ]\r\n"
                        "X=1\r\n";

// Gives each test its own temporary directory in the role of the Windows directory, so that bare
// file names such as "test.ini" resolve there.
class ProfileStrings : public ::testing::Test {
  protected:
    void SetUp() override {
        // mkdtemp writes the chosen name over the X's, so this has to be a writable array and not
        // a pointer to a literal.
        char pattern[] = "/tmp/trovanda-profile-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        directory = pattern;
        PlatformSetWindowsDirectory(directory.c_str());
        Write("test.ini", kProfile);
    }
    void TearDown() override {
        PlatformSetWindowsDirectory(nullptr);
        fs::remove_all(directory);
    }
    void Write(const std::string& name, const std::string& text) {
        // Binary mode in both Write and Read keeps line ends byte for byte, which the write tests
        // compare.
        std::ofstream out(directory / name, std::ios::binary);
        out << text;
    }
    std::string Read(const std::string& name) {
        std::ifstream in(directory / name, std::ios::binary);
        return std::string(std::istreambuf_iterator<char>(in), std::istreambuf_iterator<char>());
    }
    fs::path directory;
};

// bufferSize is the size passed to the call and includes the terminating null. It must stay below
// the 80 bytes of the test's buffer, because the byte at that index is checked too.
struct LookupCase {
    const char* section;
    const char* key;
    const char* defaultValue;
    DWORD bufferSize;
    const char* expect;
};

TEST_F(ProfileStrings, LookupTable) {
    const LookupCase cases[] = {
        {"Alpha", "Key1", "def", 64, "Value1"},
        {"ALPHA", "KEY1", "def", 64, "Value1"},       // names match without regard to case
        {"alpha", "key2", "def", 64, "spaced value"}, // blanks around names and value dropped
        {"Alpha", "Empty", "def", 64, ""},            // present but empty: not the default
        {"Alpha", "Quoted", "def", 64, "  quoted  "}, // enclosing quotes go, blanks inside stay
        {"Alpha", "Single", "def", 64, "single"},
        {"Alpha", "Unbalanced", "def", 64, "\"open"},
        {"Alpha", "Inner", "def", 64, "a \"b\" c"},
        {"Alpha", "Dup", "def", 64, "first"},       // the first of duplicate keys
        {"Alpha", ";Hidden", "def", 64, "comment"}, // a ";" line is a key nobody asks for
        {"Alpha", "NoEquals", "def", 64, "def"},    // a line without "=" holds no key
        {" beta ", " x ", "def", 64, "1"},          // blanks around the names asked for go
        {"Alpha", "Missing", "def", 64, "def"},
        {"Alpha", "Missing", "def   ", 64, "def"}, // the default loses trailing blanks
        {"Alpha", "Missing", nullptr, 64, ""},
        {"Gamma", "Key1", "def", 64, "def"}, // missing section
        {"Beta", "X", "def", 64, "1"},       // blanks inside the brackets dropped
        {"Beta", "Key1", "def", 64, "def"},  // keys belong to their own section
        {"Alpha", "Long", "def", 5, "0123"}, // cut to the buffer
        {"Alpha", "Long", "def", 1, ""},
        {"Alpha", "Missing", "default", 4, "def"}, // the default is cut too
    };
    for (const LookupCase& c : cases) {
        SCOPED_TRACE(std::string("[") + c.section + "] " + c.key + " size " +
                     std::to_string(c.bufferSize));
        char buffer[80];
        // The filling shows how far the call wrote. For "Long" with size 5, "0123" and its null
        // take bytes 0 to 4, the result is 4, and byte 5 must still be 'x'.
        memset(buffer, 'x', sizeof buffer);
        DWORD count = GetPrivateProfileStringA(c.section, c.key, c.defaultValue, buffer,
                                               c.bufferSize, "test.ini");
        EXPECT_STREQ(buffer, c.expect);
        EXPECT_EQ(count, strlen(c.expect)) << "the result counts the characters copied";
        EXPECT_EQ(buffer[c.bufferSize], 'x') << "nothing written past the buffer";
    }
}

TEST_F(ProfileStrings, ListsOfKeysAndSections) {
    char buffer[80];
    memset(buffer, 'x', sizeof buffer);
    DWORD count =
        GetPrivateProfileStringA("Beta", nullptr, "def", buffer, sizeof buffer, "test.ini");
    // A list is a run of null-terminated names closed by one more null, which the count leaves
    // out. For "X" the count is 2, and count + 1 takes in the closing null.
    EXPECT_EQ(std::string(buffer, count + 1), std::string("X\0\0", 3));
    count = GetPrivateProfileStringA("alpha", nullptr, "def", buffer, sizeof buffer, "test.ini");
    // The names with their nulls come to 60 bytes and the closing null makes 61. Both "Dup"
    // entries are listed, although a look-up finds the first alone.
    EXPECT_EQ(
        std::string(buffer, count + 1),
        std::string("Key1\0key2\0Empty\0Quoted\0Single\0Unbalanced\0Inner\0Dup\0Dup\0Long\0\0", 61))
        << "neither the ';' line nor the line without '=' is listed";
    count = GetPrivateProfileStringA(nullptr, nullptr, "def", buffer, sizeof buffer, "test.ini");
    // The section name loses the blanks inside its brackets, so "[ Beta ]" is listed as "Beta".
    EXPECT_EQ(std::string(buffer, count + 1), std::string("Alpha\0Beta\0\0", 12));
    count = GetPrivateProfileStringA("Gamma", nullptr, "def", buffer, sizeof buffer, "test.ini");
    EXPECT_STREQ(buffer, "def") << "a missing section lists the default";
    memset(buffer, 'x', sizeof buffer);
    count = GetPrivateProfileStringA("alpha", nullptr, "def", buffer, 12, "test.ini");
    // "Key1" and "key2" with their nulls fill 10 bytes and the closing null is the 11th. The count
    // is therefore size - 2, and the last byte of the 12 keeps its filling.
    EXPECT_EQ(count, 10u);
    EXPECT_EQ(std::string(buffer, 12), std::string("Key1\0key2\0\0x", 12))
        << "a cut list fills size - 1 bytes";
}

TEST_F(ProfileStrings, FileNamesAreFoundLikeWindowsFindsThem) {
    char buffer[32];
    // Clears the error first, so the code read below must come from this look-up.
    SetLastError(0);
    EXPECT_EQ(GetPrivateProfileStringA("Alpha", "Key1", "def", buffer, sizeof buffer, "none.ini"),
              3u);
    EXPECT_STREQ(buffer, "def");
    EXPECT_EQ(GetLastError(), static_cast<DWORD>(ERROR_FILE_NOT_FOUND));

    GetPrivateProfileStringA("Alpha", "Key1", "def", buffer, sizeof buffer, "TEST.INI");
    EXPECT_STREQ(buffer, "Value1") << "a file name matches without regard to case";

    std::string full = (directory / "test.ini").string();
    // With the Windows directory pointing nowhere, the full path can succeed only by being used
    // directly, and the bare name must fail.
    PlatformSetWindowsDirectory("/nonexistent");
    GetPrivateProfileStringA("Alpha", "Key1", "def", buffer, sizeof buffer, full.c_str());
    EXPECT_STREQ(buffer, "Value1") << "a name with a directory part is used as given";
    GetPrivateProfileStringA("Alpha", "Key1", "def", buffer, sizeof buffer, "test.ini");
    EXPECT_STREQ(buffer, "def") << "a bare name is looked up in the Windows directory";

    char windowsDirectory[MAX_PATH];
    // "/nonexistent" has 12 characters. Success returns the length without the null, while a
    // buffer that is too small gets 13, the size with it.
    EXPECT_EQ(GetWindowsDirectoryA(windowsDirectory, sizeof windowsDirectory), 12u);
    EXPECT_STREQ(windowsDirectory, "/nonexistent");
    EXPECT_EQ(GetWindowsDirectoryA(windowsDirectory, 5), 13u) << "too small: the size needed";
}

// The expected text is edited alongside each write and compared with the whole file, so an
// unwanted change anywhere shows up. The steps build on one another and cannot be reordered.
TEST_F(ProfileStrings, WritingChangesOnlyTheLineConcerned) {
    std::string before = Read("test.ini");
    ASSERT_TRUE(WritePrivateProfileStringA("alpha", "KEY1", "changed", "test.ini"));
    std::string expect = before;
    // The key was passed as "KEY1", but the line keeps the spelling it has in the file. 11 is the
    // length of "Key1=Value1".
    expect.replace(expect.find("Key1=Value1"), 11, "Key1=changed");
    EXPECT_EQ(Read("test.ini"), expect);

    ASSERT_TRUE(WritePrivateProfileStringA("Beta", "Y", "2", "test.ini"));
    expect += "Y=2\r\n";
    EXPECT_EQ(Read("test.ini"), expect) << "a new key follows the section's last entry";

    ASSERT_TRUE(WritePrivateProfileStringA("Alpha", "Added", "new", "test.ini"));
    // Skipping 2 characters steps over the line end of the "Long" line, so the new key goes after
    // it and before the blank line.
    expect.insert(expect.find("\r\n\r\n[ Beta ]") + 2, "Added=new\r\n");
    EXPECT_EQ(Read("test.ini"), expect);

    ASSERT_TRUE(WritePrivateProfileStringA("Gamma", "Z", "3", "test.ini"));
    expect += "[Gamma]\r\nZ=3\r\n";
    EXPECT_EQ(Read("test.ini"), expect);

    ASSERT_TRUE(WritePrivateProfileStringA("Alpha", "Dup", nullptr, "test.ini"));
    // Removes the first "Dup" line alone, 11 bytes with its line end; the second then answers the
    // look-up at the end of the test.
    expect.erase(expect.find("Dup=first\r\n"), 11);
    EXPECT_EQ(Read("test.ini"), expect) << "a null value removes the key";

    ASSERT_TRUE(WritePrivateProfileStringA("beta", nullptr, nullptr, "test.ini"));
    size_t beta = expect.find("[ Beta ]");
    // The section goes from its header up to the next header, including the "Y=2" added earlier.
    // The blank line in front of it stays.
    expect.erase(beta, expect.find("[Gamma]") - beta);
    EXPECT_EQ(Read("test.ini"), expect) << "a null key removes the section";

    char buffer[32];
    GetPrivateProfileStringA("Alpha", "Dup", "def", buffer, sizeof buffer, "test.ini");
    EXPECT_STREQ(buffer, "second");
}

TEST_F(ProfileStrings, WritingCreatesAMissingFileAndKeepsLineEnds) {
    ASSERT_TRUE(WritePrivateProfileStringA("Servers", "Count", "1", "new.ini"));
    EXPECT_EQ(Read("new.ini"), "[Servers]\r\nCount=1\r\n");
    ASSERT_TRUE(WritePrivateProfileStringA("Servers", "Server1", "archie.example", "new.ini"));
    EXPECT_EQ(Read("new.ini"), "[Servers]\r\nCount=1\r\nServer1=archie.example\r\n");

    // The file uses bare line feeds and lacks one at its end. The added key takes over both
    // traits, whereas a new section first ends the open line and then closes its own lines. A file
    // created from nothing gets CR LF, as above.
    Write("unix.ini", "[A]\nk=v");
    ASSERT_TRUE(WritePrivateProfileStringA("A", "n", "w", "unix.ini"));
    EXPECT_EQ(Read("unix.ini"), "[A]\nk=v\nn=w");
    ASSERT_TRUE(WritePrivateProfileStringA("B", "m", "x", "unix.ini"));
    EXPECT_EQ(Read("unix.ini"), "[A]\nk=v\nn=w\n[B]\nm=x\n");
}

} // namespace
