/*
 * Starts the servers that gather tests talk to and runs the programs whose output they compare.
 * Each Start writes a configuration or script into the scratch folder, launches the server as a
 * child process in the foreground, and returns true only once the port accepts a connection. The
 * port found there is kept and used by url(), so a URL is of use only after a successful Start.
 * vsftpd, nginx and lighttpd are given a free port, while the Python server picks its own and
 * prints it. LsLR and RunArchie instead run a program to its end and return what it printed.
 */
#include "gather_peers.h"

#include "support/loopback.h"

#include <fstream>
#include <sstream>
#include <thread>

namespace trovanda::archie::gather::test {
namespace {

using trovanda::test::ChildProcess;

// Bounded: the server answers a connection within five seconds of its start, or it failed.
bool Answers(uint16_t port) {
    // The 100 pauses of 50 ms make up the five seconds; time spent connecting comes on top.
    for (int attempt = 0; attempt < 100; ++attempt) {
        const int fd = trovanda::test::ConnectLoopback(port, 200);
        if (fd >= 0) {
            // The connection was only a probe, closed without a request being sent.
            trovanda::test::CloseDescriptor(fd);
            return true;
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(50));
    }
    return false;
}

void WriteLines(const fs::path& path, const std::vector<std::string>& lines) {
    std::ofstream out(path);
    for (const std::string& line : lines)
        out << line << "\n";
}

} // namespace

// A program counts as missing only if both look-ups fail. The result holds bare file names with
// blanks between them: "/usr/sbin/vsftpd" and "/usr/sbin/nginx" give "vsftpd nginx".
std::string MissingPeers(const std::vector<std::string>& programs) {
    std::string missing;
    for (const std::string& program : programs)
        if (!trovanda::test::ProgramExists(program) &&
            !trovanda::test::ProgramInstalled(program))
            missing += (missing.empty() ? "" : " ") + fs::path(program).filename().string();
    return missing;
}

bool FtpServer::Start(const fs::path& tree, const fs::path& scratch,
                      const std::vector<std::string>& extra) {
    // vsftpd wants an existing, empty folder for secure_chroot_dir. Servers sharing a scratch
    // folder share this one too, and creating it again does no harm.
    fs::create_directories(scratch / "vsftpd-empty");
    port_ = trovanda::test::UnusedLoopbackPort();
    // The port in the names keeps apart the logs and configurations of several servers in one
    // scratch folder.
    log_ = scratch / ("vsftpd-" + std::to_string(port_) + ".log");
    // background=NO keeps vsftpd in the process started here, so that stopping the child stops the
    // server.
    std::vector<std::string> lines = {
        "listen=YES", "listen_address=127.0.0.1", "listen_port=" + std::to_string(port_),
        "anonymous_enable=YES", "local_enable=NO", "write_enable=NO",
        "anon_root=" + tree.string(), "no_anon_password=YES",
        "secure_chroot_dir=" + (scratch / "vsftpd-empty").string(), "pasv_enable=YES",
        "pasv_address=127.0.0.1", "background=NO", "seccomp_sandbox=NO", "ftp_username=ftp",
        // every command in the log, to show what a gather asked for
        "log_ftp_protocol=YES", "xferlog_enable=YES", "xferlog_std_format=NO",
        "vsftpd_log_file=" + log_.string()};
    // Extra lines go last because vsftpd lets a later setting replace an earlier one:
    // pasv_enable=NO overrides the YES above.
    lines.insert(lines.end(), extra.begin(), extra.end());
    const fs::path conf = scratch / ("vsftpd-" + std::to_string(port_) + ".conf");
    WriteLines(conf, lines);
    std::string error;
    ChildProcess::Options options;
    options.output = trovanda::test::ChildStream::Null;
    return process_.Start({"/usr/sbin/vsftpd", conf.string()}, options, error) && Answers(port_);
}

std::string FtpServer::url(const std::string& path) const {
    return "ftp://127.0.0.1:" + std::to_string(port_) + path;
}

// `pem` matters to lighttpd only; the nginx branch returns without looking at it.
bool WebServer::Start(const fs::path& tree, const fs::path& scratch, Kind kind,
                      const fs::path& pem) {
    port_ = trovanda::test::UnusedLoopbackPort();
    const std::string name = kind == Kind::Nginx ? "nginx-" : "lighttpd-";
    log_ = scratch / (name + std::to_string(port_) + ".log");
    const fs::path conf = scratch / (name + std::to_string(port_) + ".conf");
    std::string error;
    ChildProcess::Options options;
    options.output = trovanda::test::ChildStream::Null;
    if (kind == Kind::Nginx) {
        // nginx gets a folder of its own for its pid file, error log and temporary files, so it
        // needs none of the system's paths.
        const fs::path work = scratch / (name + std::to_string(port_));
        fs::create_directories(work);
        const std::string temp = work.string();
        // With both daemon and master process off, the child is the whole server, and no worker
        // outlives it.
        WriteLines(conf, {"daemon off;", "master_process off;", "pid " + temp + "/nginx.pid;",
                          "error_log " + temp + "/error.log;",
                          "events { worker_connections 64; }", "http {",
                          "  access_log " + log_.string() + ";",
                          "  client_body_temp_path " + temp + ";", "  proxy_temp_path " + temp + ";",
                          "  fastcgi_temp_path " + temp + ";", "  uwsgi_temp_path " + temp + ";",
                          "  scgi_temp_path " + temp + ";",
                          "  server { listen 127.0.0.1:" + std::to_string(port_) + "; root " +
                              tree.string() + "; autoindex on; }",
                          "}"});
        // -e names the error log that nginx uses before it has read its configuration.
        return process_.Start({"/usr/sbin/nginx", "-c", conf.string(), "-e",
                               temp + "/error.log"},
                              options, error) &&
               Answers(port_);
    }
    // mod_openssl is loaded only when a certificate is given, so plain HTTP works on a machine
    // without that module.
    std::vector<std::string> lines = {
        "server.document-root = \"" + tree.string() + "\"", "server.bind = \"127.0.0.1\"",
        "server.port = " + std::to_string(port_),
        "server.modules = (\"mod_dirlisting\", \"mod_accesslog\"" +
            std::string(pem.empty() ? "" : ", \"mod_openssl\"") + ")",
        "dir-listing.activate = \"enable\"", "accesslog.filename = \"" + log_.string() + "\""};
    if (!pem.empty()) {
        lines.push_back("ssl.engine = \"enable\"");
        lines.push_back("ssl.pemfile = \"" + pem.string() + "\"");
        scheme_ = "https";
    }
    WriteLines(conf, lines);
    // -D keeps lighttpd in the foreground. The probe only opens a TCP connection, so it serves for
    // HTTPS as well.
    return process_.Start({"/usr/sbin/lighttpd", "-D", "-f", conf.string()}, options, error) &&
           Answers(port_);
}

std::string WebServer::url(const std::string& path) const {
    return scheme_ + "://127.0.0.1:" + std::to_string(port_) + path;
}

bool MisbehavingServer::Start(const fs::path& scratch) {
    const fs::path script = scratch / "misbehaving_server.py";
    // Under /cut/ the body is 4 + 996 = 1000 bytes of the 100000 announced. The other answers
    // state a length of 0, so a client on a kept-open HTTP/1.1 connection knows where they end.
    std::ofstream(script) << R"(import http.server, sys
class Handler(http.server.BaseHTTPRequestHandler):
    protocol_version = "HTTP/1.1"
    def log_message(self, *args):
        pass
    def do_GET(self):
        if self.path.startswith("/cut/"):
            self.send_response(200)
            self.send_header("Content-Length", "100000")
            self.end_headers()
            self.wfile.write(b"\x1f\x8b\x08\x00" + b"\x00" * 996)
            self.wfile.flush()
            self.close_connection = True
        elif self.path.startswith("/loop/"):
            self.send_response(302)
            self.send_header("Location", self.path)
            self.send_header("Content-Length", "0")
            self.end_headers()
        else:
            self.send_response(500)
            self.send_header("Content-Length", "0")
            self.end_headers()
server = http.server.HTTPServer(("127.0.0.1", 0), Handler)
print(server.server_address[1], flush=True)
server.serve_forever()
)";
    std::string error;
    if (!process_.Start({"python3", script.string()}, {}, error))
        return false;
    // The script binds port 0, which lets the system choose, and prints the number as its first
    // line. atoi gives 0 for a line without a number, and that counts as a failed start.
    const std::string line = process_.ReadLineHolding("", std::chrono::seconds(10));
    port_ = static_cast<uint16_t>(std::atoi(line.c_str()));
    return port_ != 0 && Answers(port_);
}

std::string MisbehavingServer::url(const std::string& path) const {
    return "http://127.0.0.1:" + std::to_string(port_) + path;
}

std::string LsLR(const fs::path& directory, const std::string& host) {
    // The folder and name are passed as $0 and $1, so blanks in them need no further quoting. For
    // tree/ftp-site, ls runs in tree and its headings start with "ftp-site:". LC_ALL=C fixes the
    // sorting and the month names.
    ChildProcess ls({"/bin/sh", "-c",
                     "cd \"$0\" && TZ=UTC LC_ALL=C exec ls -lR \"$1\"",
                     directory.parent_path().string(), directory.filename().string()});
    // The output is read before waiting, since ls could otherwise block on a full pipe and not
    // exit.
    ls.ReadToEnd(std::chrono::seconds(30));
    ls.Wait(std::chrono::seconds(5));
    // The host header is exactly one line, so a caller can cut at the first line break to get
    // plain ls output.
    return "# Host: " + host + "\n" + ls.output();
}

ProgramRun RunArchie(const std::vector<std::string>& arguments, int timeoutSeconds) {
    std::vector<std::string> argv = {TROVANDA_ARCHIE_PROGRAM};
    argv.insert(argv.end(), arguments.begin(), arguments.end());
    ChildProcess::Options options;
    // Errors join the normal output in one stream, so tests can search messages and summary in the
    // same text.
    options.errors = trovanda::test::ChildStream::SameAsOutput;
    ChildProcess program(argv, options);
    ProgramRun run;
    // The timeout bounds the reading; once that ends, the program has 5 more seconds to exit.
    program.ReadToEnd(std::chrono::seconds(timeoutSeconds));
    run.status = program.Wait(std::chrono::seconds(5));
    run.output = program.output();
    return run;
}

} // namespace trovanda::archie::gather::test
