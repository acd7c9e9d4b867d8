// trovanda-archie gather against real servers: vsftpd and lighttpd serving a tree the test makes,
// and a Python http.server that misbehaves on purpose. What is gathered must answer as `ls -lR`
// of the same trees does; every fault must end in its own message with the old listing kept.
#include "gather_peers.h"

#include "support/loopback.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <unistd.h>

namespace trovanda::archie::gather::test {
namespace {

const std::vector<std::string> kPeers = {"/usr/sbin/vsftpd", "/usr/sbin/lighttpd",
                                         "/usr/sbin/nginx"};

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

// How much of an answer line two listings of the same tree share: all of it (FTP), the kind,
// name and a file's size (nginx's pages: exact sizes, no modes, no folder sizes), or the kind
// and name (lighttpd's pages: rounded sizes).
enum class Shared { Everything, FileSizes, Names };

// The answer to a search for every name, as comparable records "location|kind|...|name", the
// host and update lines left out.
std::multiset<std::string> Answers(const fs::path& index, Shared shared) {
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
                           (shared == Shared::Everything
                                ? match[2].str() + "|" + match[3].str() + "|" + match[4].str() + "|"
                            : shared == Shared::FileSizes && match[1] == "FILE"
                                ? match[3].str() + "|"
                                : "") +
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
            GTEST_SKIP() << "missing " << missing << " (Debian: vsftpd lighttpd nginx)";
        if (getuid() != 0)
            GTEST_SKIP() << "vsftpd runs as root (it changes to the ftp user itself)";
        scratch_ = Scratch();
        tree_ = scratch_ / "tree";
        MakeTree(tree_ / "ftp-site", true);
        MakeTree(tree_ / "web-site", false);
        ASSERT_TRUE(ftp_.Start(tree_, scratch_)) << "vsftpd did not start";
        ASSERT_TRUE(web_.Start(tree_, scratch_)) << "lighttpd did not start";
        ASSERT_TRUE(nginx_.Start(tree_, scratch_, WebServer::Kind::Nginx)) << "nginx did not start";
    }

    fs::path scratch_, tree_;
    FtpServer ftp_;
    WebServer web_, nginx_;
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
        {"site nginx.walk.example", "walk " + nginx_.url("/web-site/")},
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
             {"nginx.walk.example", "  walked "},
             {"ftp.gz.example", "  fetched "}, {"http.plain.example", "  fetched "}})
        EXPECT_NE(SummaryLine(run.output, name).find(result), std::string::npos) << run.output;

    // The two sites on the one vsftpd went one after the other on one connection: one login.
    const std::string ftpLog = ReadFile(ftp_.log());
    size_t logins = 0;
    for (size_t at = 0; (at = ftpLog.find("OK LOGIN", at)) != std::string::npos; ++at)
        ++logins;
    EXPECT_EQ(logins, 1u) << ftpLog;

    // The same trees listed here, one host each, indexed the same way.
    const fs::path local = scratch_ / "local";
    for (const auto& [host, top] : std::vector<std::pair<std::string, std::string>>{
             {"ftp.walk.example", "ftp-site"}, {"http.walk.example", "web-site"},
             {"nginx.walk.example", "web-site"}, {"ftp.gz.example", "ftp-site"}, {"http.plain.example", "ftp-site"},
             {"http.z.example", "ftp-site"}})
        WriteFile(local / (host + ".ls-lR"), LsLR(tree_ / top, host));
    // Per host, since the FTP walk's answers hold every column and the HTTP walk's only names.
    for (const auto& [host, shared] : std::vector<std::pair<std::string, Shared>>{
             {"ftp.walk.example", Shared::Everything}, {"http.walk.example", Shared::Names},
             {"nginx.walk.example", Shared::FileSizes}, {"ftp.gz.example", Shared::Everything},
             {"http.plain.example", Shared::Everything}, {"http.z.example", Shared::Everything}}) {
        if (host == "http.z.example" && !haveCompress)
            continue;
        SCOPED_TRACE(host);
        const fs::path one = scratch_ / ("one-" + host), oneLocal = scratch_ / ("local-" + host);
        ASSERT_EQ(RunArchie({"index", "--output", one.string(),
                             (listings / (host + ".ls-lR.gz")).string()}).status, 0);
        ASSERT_EQ(RunArchie({"index", "--output", oneLocal.string(),
                             (local / (host + ".ls-lR")).string()}).status, 0);
        const auto gathered = Answers(one, shared), expected = Answers(oneLocal, shared);
        EXPECT_GT(expected.size(), 10u);
        EXPECT_EQ(Joined(gathered), Joined(expected));
    }
    // The index the gather wrote holds them all.
    const ProgramRun info = RunArchie({"info", "--index", index.string()});
    EXPECT_NE(info.output.find("hosts " + std::to_string(sites.size())), std::string::npos)
        << info.output;
}

// Every fault a gather meets, in one run: each site ends with its own reason, the listing it had
// before is kept byte for byte, and no part file is left. Two sites are good in the first run and
// then change: one not at all (so it is not fetched again: the servers' logs show it), one goes
// away (its listing is kept, and the summary says so).
TEST_F(GatherPeers, EveryFaultEndsInItsReasonWithTheOldListingKept) {
    if (const std::string missing = MissingPeers({"python3"}); !missing.empty())
        GTEST_SKIP() << "missing python3, which plays the misbehaving server";
    MisbehavingServer python;
    ASSERT_TRUE(python.Start(scratch_));
    FtpServer vanishing;
    ASSERT_TRUE(vanishing.Start(tree_, scratch_));
    trovanda::test::RefusingLoopbackPort refusing;
    trovanda::test::LoopbackListener silent; // connections wait in its queue, never answered
    const std::string listing = LsLR(tree_ / "ftp-site", "x");
    WriteFile(tree_ / "listings/ls-lR", listing.substr(listing.find('\n') + 1));
    ASSERT_TRUE(Shell("gzip -c " + (tree_ / "listings/ls-lR").string() + " > " +
                      (tree_ / "listings/ls-lR.gz").string()));
    std::string corrupt = ReadFile(tree_ / "listings/ls-lR.gz");
    for (size_t i = corrupt.size() / 3; i < corrupt.size() / 3 + 8; ++i)
        corrupt[i] = static_cast<char>(corrupt[i] ^ 0x5a);
    WriteFile(tree_ / "listings/corrupt/ls-lR.gz", corrupt);

    const fs::path listings = scratch_ / "listings";
    const std::vector<std::vector<std::string>> good = {
        {"site unchanged.http.example", "listing " + nginx_.url("/listings/ls-lR.gz")},
        {"site unchanged.ftp.example", "listing " + ftp_.url("/listings/ls-lR.gz")},
        {"site vanishing.example", "listing " + vanishing.url("/listings/ls-lR.gz")},
    };
    WriteFile(scratch_ / "good-sites", SitesFile(good));
    const ProgramRun first = RunArchie({"gather", "--sites", (scratch_ / "good-sites").string(),
                                        "--listings", listings.string()});
    ASSERT_EQ(first.status, 0) << first.output;
    vanishing.Stop();

    const struct {
        const char* site;
        std::vector<std::string> lines; // after the site line
        const char* result;
        const char* reason;
    } rows[] = {
        {"refused.example", {"listing http://" + refusing.address() + "/ls-lR.gz"}, "failed",
         "connection refused"},
        {"silent.example", {"listing http://" + silent.address() + "/ls-lR.gz", "stall 1"},
         "failed", "timed out after 1 s without an answer"},
        {"cut.example", {"listing " + python.url("/cut/ls-lR.gz")}, "failed",
         "truncated (the transfer ended after 1000 of 100000 bytes)"},
        {"corrupt.example", {"listing " + web_.url("/listings/corrupt/ls-lR.gz")}, "failed",
         "damaged (the compressed data is damaged"},
        {"missing.example", {"listing " + web_.url("/listings/nothing/ls-lR.gz")}, "failed",
         "HTTP 404"},
        {"broken.example", {"listing " + python.url("/fail/500")}, "failed", "HTTP 500"},
        {"loop.example", {"listing " + python.url("/loop/ls-lR.gz")}, "failed",
         "redirect loop (more than 8 redirects)"},
        {"crowded.example", {"walk " + web_.url("/web-site/"), "entries 5"}, "failed",
         "more than 5 entries (the walk's bound)"},
        {"deep.example", {"walk " + ftp_.url("/ftp-site/"), "depth 1"}, "walked",
         "below depth 1 not entered"},
        // lighttpd follows pub/loop -> . and shows a deeper tree at every level: the walk ends at
        // its depth bound (the tree itself is 6 deep, so only the loop reaches 8)
        {"looping.example", {"walk " + web_.url("/ftp-site/"), "depth 8"}, "walked",
         "below depth 8 not entered"},
        {"unchanged.http.example", {"listing " + nginx_.url("/listings/ls-lR.gz")}, "unchanged",
         "not fetched: not modified since the last gather"},
        {"unchanged.ftp.example", {"listing " + ftp_.url("/listings/ls-lR.gz")}, "unchanged",
         "not fetched: not modified since the last gather"},
        {"vanishing.example", {"listing " + vanishing.url("/listings/ls-lR.gz")}, "failed",
         "connection refused; the listing of "},
    };
    std::vector<std::vector<std::string>> sites;
    const std::string oldListing = ReadFile(listings / "unchanged.http.example.ls-lR.gz");
    for (const auto& row : rows) {
        std::vector<std::string> lines = {std::string("site ") + row.site};
        lines.insert(lines.end(), row.lines.begin(), row.lines.end());
        sites.push_back(lines);
        // Every failing site had a listing; it must stay as it was.
        if (std::string(row.result) == "failed" && !fs::exists(listings / (std::string(row.site) + ".ls-lR.gz")))
            WriteFile(listings / (std::string(row.site) + ".ls-lR.gz"), oldListing);
    }
    std::map<std::string, std::string> before;
    for (const auto& entry : fs::directory_iterator(listings))
        before[entry.path().filename().string()] = ReadFile(entry.path());
    WriteFile(scratch_ / "sites", SitesFile(sites));
    const ProgramRun run = RunArchie({"gather", "--sites", (scratch_ / "sites").string(),
                                      "--listings", listings.string(), "--jobs", "6"});
    EXPECT_EQ(run.status, 1) << run.output;
    for (const auto& row : rows) {
        SCOPED_TRACE(row.site);
        const std::string line = SummaryLine(run.output, row.site);
        EXPECT_NE(line.find(std::string("  ") + row.result + " "), std::string::npos) << run.output;
        EXPECT_NE(line.find(row.reason), std::string::npos) << line;
        const std::string name = std::string(row.site) + ".ls-lR.gz";
        if (std::string(row.result) == "failed") {
            EXPECT_NE(line.find("is kept"), std::string::npos) << line;
            EXPECT_TRUE(ReadFile(listings / name) == before[name]);
        }
    }
    EXPECT_NE(run.output.find("9 of 13 sites failed; their previous listings are kept"), std::string::npos)
        << run.output;
    for (const auto& entry : fs::directory_iterator(listings))
        EXPECT_EQ(entry.path().string().find(".part"), std::string::npos) << entry.path();

    // Not fetched the second time, as the servers saw it: nginx answered 304, and vsftpd was
    // asked for the file's time (MDTM) twice but for the file (RETR) once.
    const std::string access = ReadFile(nginx_.accessLog());
    EXPECT_NE(access.find("\"GET /listings/ls-lR.gz HTTP/1.1\" 200"), std::string::npos) << access;
    EXPECT_NE(access.find("\"GET /listings/ls-lR.gz HTTP/1.1\" 304"), std::string::npos) << access;
    const std::string ftpLog = ReadFile(ftp_.log());
    auto count = [&](const std::string& text) {
        size_t n = 0;
        for (size_t at = 0; (at = ftpLog.find(text, at)) != std::string::npos; ++at)
            ++n;
        return n;
    };
    EXPECT_EQ(count("\"MDTM ls-lR.gz\""), 2u) << ftpLog;
    EXPECT_EQ(count("\"RETR ls-lR.gz\""), 1u) << ftpLog;
}

// HTTPS: a server whose certificate no trusted authority signed is refused, with the reason; the
// same server, with the site's own authority named (`ca`), is fetched and walked.
TEST_F(GatherPeers, HttpsCertificatesAreChecked) {
    if (const std::string missing = MissingPeers({"openssl"}); !missing.empty())
        GTEST_SKIP() << "missing openssl, which makes the test's certificate";
    if (!fs::exists("/usr/lib/lighttpd/mod_openssl.so"))
        GTEST_SKIP() << "lighttpd has no mod_openssl (Debian: lighttpd-mod-openssl)";
    const fs::path key = scratch_ / "key.pem", cert = scratch_ / "cert.pem";
    ASSERT_TRUE(Shell("openssl req -x509 -newkey rsa:2048 -nodes -subj /CN=127.0.0.1 -addext "
                      "subjectAltName=IP:127.0.0.1 -days 2 -keyout " + key.string() + " -out " +
                      cert.string() + " 2>/dev/null"));
    WriteFile(scratch_ / "both.pem", ReadFile(cert) + ReadFile(key));
    const std::string listing = LsLR(tree_ / "ftp-site", "x");
    WriteFile(tree_ / "listings/ls-lR", listing.substr(listing.find('\n') + 1));
    WebServer tls;
    ASSERT_TRUE(tls.Start(tree_, scratch_, WebServer::Kind::Lighttpd, scratch_ / "both.pem"))
        << "lighttpd with TLS did not start";
    WriteFile(scratch_ / "sites",
              SitesFile({{"site untrusted.example", "listing " + tls.url("/listings/ls-lR")},
                         {"site trusted.example", "listing " + tls.url("/listings/ls-lR"),
                          "ca " + cert.string()},
                         {"site walked.example", "walk " + tls.url("/web-site/"),
                          "ca " + cert.string()}}));
    const ProgramRun run = RunArchie({"gather", "--sites", (scratch_ / "sites").string(),
                                      "--listings", (scratch_ / "listings").string()});
    EXPECT_EQ(run.status, 1) << run.output;
    EXPECT_NE(SummaryLine(run.output, "untrusted.example")
                  .find("failed  "), std::string::npos) << run.output;
    EXPECT_NE(SummaryLine(run.output, "untrusted.example")
                  .find("TLS: the server's certificate is not trusted"), std::string::npos)
        << run.output;
    EXPECT_NE(SummaryLine(run.output, "trusted.example").find("  fetched "), std::string::npos)
        << run.output;
    EXPECT_NE(SummaryLine(run.output, "walked.example").find("  walked "), std::string::npos)
        << run.output;
}

// A server that refuses passive mode is listed in active mode, and the summary says so.
TEST_F(GatherPeers, PassiveRefusedFallsBackToActive) {
    FtpServer activeOnly;
    ASSERT_TRUE(activeOnly.Start(tree_, scratch_, {"pasv_enable=NO", "port_enable=YES"}));
    const ProgramRun run = RunArchie({"gather", "--listings", (scratch_ / "listings").string(),
                                      "--name", "active.example", activeOnly.url("/ftp-site/")});
    EXPECT_EQ(run.status, 0) << run.output;
    const std::string line = SummaryLine(run.output, "active.example");
    EXPECT_NE(line.find("  walked "), std::string::npos) << run.output;
    EXPECT_NE(line.find("active FTP (passive failed)"), std::string::npos) << line;
    const std::string log = ReadFile(activeOnly.log());
    EXPECT_NE(log.find("\"PASV\""), std::string::npos) << log;
    EXPECT_NE(log.find("\"EPRT |1|127.0.0.1|"), std::string::npos) << log;
}

// On a terminal the gather redraws one progress line and clears it before the summary.
TEST_F(GatherPeers, TerminalShowsProgressThenTheSummary) {
    if (const std::string missing = MissingPeers({"script"}); !missing.empty())
        GTEST_SKIP() << "missing script (Debian: bsdutils), which gives the gather a terminal";
    const std::string command = std::string(TROVANDA_ARCHIE_PROGRAM) + " gather --listings " +
                                (scratch_ / "listings").string() + " --name tty.example " +
                                ftp_.url("/ftp-site/");
    trovanda::test::ChildProcess terminal({"script", "-qefc", command, "/dev/null"});
    ASSERT_TRUE(terminal.ReadToEnd(std::chrono::seconds(30)));
    EXPECT_EQ(terminal.Wait(std::chrono::seconds(5)), 0) << terminal.output();
    const std::string& shown = terminal.output();
    const size_t progress = shown.find("\r\033[K0 of 1 sites");
    const size_t cleared = shown.rfind("\r\033[K");
    const size_t summary = shown.find("tty.example  walked");
    ASSERT_NE(progress, std::string::npos) << shown;
    ASSERT_NE(summary, std::string::npos) << shown;
    EXPECT_LT(progress, cleared);
    EXPECT_LT(cleared, summary);
    // and where standard error is not a terminal, one log line per site instead
    const ProgramRun logged = RunArchie({"gather", "--listings", (scratch_ / "listings").string(),
                                         "--name", "tty.example", ftp_.url("/ftp-site/")});
    EXPECT_EQ(logged.output.find('\r'), std::string::npos);
    EXPECT_NE(logged.output.find("trovanda-archie: gather tty.example: walked, "), std::string::npos)
        << logged.output;
}

} // namespace
} // namespace trovanda::archie::gather::test
