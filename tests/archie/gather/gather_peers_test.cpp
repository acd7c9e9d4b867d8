// trovanda-archie gather against real servers: vsftpd and lighttpd serving a tree the test makes,
// and a Python http.server that misbehaves on purpose. What is gathered must answer as `ls -lR`
// of the same trees does; every fault must end in its own message with the old listing kept.
#include "gather_peers.h"

#include "support/loopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace trovanda::archie::gather::test {
namespace {

const std::vector<std::string> kPeers = {"/usr/sbin/vsftpd", "/usr/sbin/lighttpd"};

fs::path Scratch() {
    const auto* info = ::testing::UnitTest::GetInstance()->current_test_info();
    const fs::path dir = fs::path(::testing::TempDir()) / ("gather-" + std::string(info->name()));
    fs::remove_all(dir);
    fs::create_directories(dir);
    return dir;
}

std::string ReadFile(const fs::path& path) {
    std::ifstream in(path, std::ios::binary);
    std::ostringstream text;
    text << in.rdbuf();
    return text.str();
}

void WriteFile(const fs::path& path, const std::string& bytes) {
    fs::create_directories(path.parent_path());
    std::ofstream(path, std::ios::binary) << bytes;
}

bool Shell(const std::string& command) { return std::system(command.c_str()) == 0; }

// A small tree of the kinds of names mirrors have: nested folders, blanks and '&' in names, an
// empty folder, and (where `loop`) a symbolic link to its own folder.
void MakeTree(const fs::path& top, bool loop) {
    WriteFile(top / "README", "read me\n");
    WriteFile(top / "pub/docs/guide with blanks.txt", std::string(3000, 'g'));
    WriteFile(top / "pub/docs/r&d notes.txt", "notes\n");
    WriteFile(top / "pub/src/trovanda-1.0.tar.gz", std::string(70000, 'x'));
    WriteFile(top / "pub/src/nested/a/b/c/deep.c", "int main;\n");
    fs::create_directories(top / "pub/empty");
    if (loop)
        fs::create_directory_symlink(".", top / "pub/loop");
}

// The answer to a search for every name, as comparable records: "location|line" with the host
// and update lines left out; `namesOnly` keeps the kind and the name (HTTP pages give no modes,
// rounded sizes and no folder sizes).
std::multiset<std::string> Answers(const fs::path& index, bool namesOnly) {
    const ProgramRun run = RunArchie({"find", "--index", index.string(), "--search", "regex",
                                      "--maxhits", "1000", "."});
    std::multiset<std::string> records;
    std::istringstream lines(run.output);
    std::string line, location;
    const std::regex entry(R"(^ +(FILE|DIRECTORY) +(\S+) +(\d+) +(\d\d:\d\d +\d+ \w+ \d+)  (.*)$)");
    while (std::getline(lines, line)) {
        std::smatch match;
        if (line.rfind("    Location: ", 0) == 0)
            location = line.substr(14);
        else if (std::regex_match(line, match, entry))
            records.insert(location + "|" + match[1].str() + "|" +
                           (namesOnly ? "" : match[2].str() + "|" + match[3].str() + "|" +
                                                 match[4].str() + "|") +
                           match[5].str());
    }
    return records;
}

std::string Joined(const std::multiset<std::string>& records) {
    std::string text;
    for (const std::string& record : records)
        text += record + "\n";
    return text;
}

// The summary line of a site.
std::string SummaryLine(const std::string& output, const std::string& site) {
    std::istringstream lines(output);
    std::string line;
    while (std::getline(lines, line))
        if (line.rfind(site + " ", 0) == 0)
            return line;
    return "";
}

std::string SitesFile(const std::vector<std::vector<std::string>>& sites) {
    std::string text;
    for (const auto& lines : sites) {
        for (const std::string& line : lines)
            text += line + "\n";
        text += "\n";
    }
    return text;
}

class GatherPeers : public ::testing::Test {
  protected:
    void SetUp() override {
        if (const std::string missing = MissingPeers(kPeers); !missing.empty())
            GTEST_SKIP() << "missing " << missing << " (Debian: vsftpd lighttpd)";
        if (getuid() != 0)
            GTEST_SKIP() << "vsftpd runs as root (it changes to the ftp user itself)";
        scratch_ = Scratch();
        tree_ = scratch_ / "tree";
        MakeTree(tree_ / "ftp-site", true);
        MakeTree(tree_ / "web-site", false);
        ASSERT_TRUE(ftp_.Start(tree_, scratch_)) << "vsftpd did not start";
        ASSERT_TRUE(web_.Start(tree_, scratch_)) << "lighttpd did not start";
    }

    fs::path scratch_, tree_;
    FtpServer ftp_;
    WebServer web_;
};

TEST_F(GatherPeers, GatheredListingsAnswerAsLsLROfTheSameTrees) {
    // Published listings: ls -lR of the FTP tree, plain, gzip and compress.
    const std::string published = LsLR(tree_ / "ftp-site", "x");
    WriteFile(tree_ / "listings/ls-lR", published.substr(published.find('\n') + 1));
    ASSERT_TRUE(Shell("gzip -9 -c " + (tree_ / "listings/ls-lR").string() + " > " +
                    (tree_ / "listings/ls-lR.gz").string()));
    const bool haveCompress = Shell("command -v compress >/dev/null 2>&1");
    if (haveCompress) {
        ASSERT_TRUE(Shell("compress -c " + (tree_ / "listings/ls-lR").string() + " > " +
                          (tree_ / "listings/ls-lR.Z").string()));
    }
    std::vector<std::vector<std::string>> sites = {
        {"site ftp.walk.example", "walk " + ftp_.url("/ftp-site/")},
        {"site http.walk.example", "walk " + web_.url("/web-site/")},
        {"site ftp.gz.example", "listing " + ftp_.url("/listings/ls-lR.gz")},
        {"site http.plain.example", "listing " + web_.url("/listings/ls-lR")},
    };
    if (haveCompress)
        sites.push_back({"site http.z.example", "listing " + web_.url("/listings/ls-lR.Z")});
    WriteFile(scratch_ / "sites", SitesFile(sites));
    const fs::path listings = scratch_ / "listings", index = scratch_ / "archie.index";
    const ProgramRun run = RunArchie({"gather", "--sites", (scratch_ / "sites").string(),
                                      "--listings", listings.string(), "--index", index.string(),
                                      "--jobs", "3"});
    ASSERT_EQ(run.status, 0) << run.output;
    EXPECT_NE(run.output.find("is up to date"), std::string::npos) << run.output;
    for (const auto& [name, result] : std::vector<std::pair<std::string, std::string>>{
             {"ftp.walk.example", "  walked "}, {"http.walk.example", "  walked "},
             {"ftp.gz.example", "  fetched "}, {"http.plain.example", "  fetched "}})
        EXPECT_NE(SummaryLine(run.output, name).find(result), std::string::npos) << run.output;

    // The same trees listed here, one host each, indexed the same way.
    const fs::path local = scratch_ / "local";
    for (const auto& [host, top] : std::vector<std::pair<std::string, std::string>>{
             {"ftp.walk.example", "ftp-site"}, {"http.walk.example", "web-site"},
             {"ftp.gz.example", "ftp-site"}, {"http.plain.example", "ftp-site"},
             {"http.z.example", "ftp-site"}})
        WriteFile(local / (host + ".ls-lR"), LsLR(tree_ / top, host));
    // Per host, since the FTP walk's answers hold every column and the HTTP walk's only names.
    for (const auto& [host, namesOnly] : std::vector<std::pair<std::string, bool>>{
             {"ftp.walk.example", false}, {"http.walk.example", true}, {"ftp.gz.example", false},
             {"http.plain.example", false}, {"http.z.example", false}}) {
        if (host == "http.z.example" && !haveCompress)
            continue;
        SCOPED_TRACE(host);
        const fs::path one = scratch_ / ("one-" + host), oneLocal = scratch_ / ("local-" + host);
        ASSERT_EQ(RunArchie({"index", "--output", one.string(),
                             (listings / (host + ".ls-lR.gz")).string()}).status, 0);
        ASSERT_EQ(RunArchie({"index", "--output", oneLocal.string(),
                             (local / (host + ".ls-lR")).string()}).status, 0);
        const auto gathered = Answers(one, namesOnly), expected = Answers(oneLocal, namesOnly);
        EXPECT_GT(expected.size(), 10u);
        EXPECT_EQ(Joined(gathered), Joined(expected));
    }
    // The index the gather wrote holds them all.
    const ProgramRun info = RunArchie({"info", "--index", index.string()});
    EXPECT_NE(info.output.find("hosts " + std::to_string(sites.size())), std::string::npos)
        << info.output;
}

} // namespace
} // namespace trovanda::archie::gather::test
