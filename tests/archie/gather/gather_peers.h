// The real servers a gather test talks to, each started on a loopback port from a configuration
// file of the test's own and stopped with the test: vsftpd (anonymous, read-only), lighttpd with
// directory pages and an access log, nginx likewise, and a Python http.server that misbehaves on purpose.
#pragma once

#include "support/child_process.h"

#include <cstdint>
#include <filesystem>
#include <string>
#include <vector>

namespace trovanda::archie::gather::test {

namespace fs = std::filesystem;

// Empty when every program is there; otherwise what a skip says.
std::string MissingPeers(const std::vector<std::string>& programs);

class FtpServer {
  public:
    // `extra` lines go into vsftpd's configuration (pasv_enable=NO, ...).
    bool Start(const fs::path& tree, const fs::path& scratch,
               const std::vector<std::string>& extra = {});
    void Stop() { process_.Stop(); }
    uint16_t port() const { return port_; }
    std::string url(const std::string& path) const;
    fs::path log() const { return log_; }

  private:
    trovanda::test::ChildProcess process_;
    uint16_t port_ = 0;
    fs::path log_;
};

class WebServer {
  public:
    enum class Kind { Lighttpd, Nginx };
    // With `pem` (certificate and key), lighttpd speaks HTTPS only.
    bool Start(const fs::path& tree, const fs::path& scratch, Kind kind = Kind::Lighttpd,
               const fs::path& pem = {});
    void Stop() { process_.Stop(); }
    std::string url(const std::string& path) const;
    fs::path accessLog() const { return log_; }

  private:
    trovanda::test::ChildProcess process_;
    uint16_t port_ = 0;
    fs::path log_;
    std::string scheme_ = "http";
};

// /cut/NAME: announces more bytes than it sends, then closes; /fail/500: HTTP 500;
// /loop/NAME: redirects to itself.
class MisbehavingServer {
  public:
    bool Start(const fs::path& scratch);
    std::string url(const std::string& path) const;

  private:
    trovanda::test::ChildProcess process_;
    uint16_t port_ = 0;
};

// `ls -lR` of `directory` run in its parent (so its headers read "name:", "name/sub:"), in UTC,
// under the host headers given.
std::string LsLR(const fs::path& directory, const std::string& host);

// What `trovanda-archie` prints and its exit status.
struct ProgramRun {
    int status = -1;
    std::string output; // standard output and error
};
ProgramRun RunArchie(const std::vector<std::string>& arguments, int timeoutSeconds = 60);

} // namespace trovanda::archie::gather::test
