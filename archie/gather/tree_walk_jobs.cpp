// A site that publishes no listing: its tree listed directory by directory, over FTP by LIST
// (the lines are `ls -l` lines already) and over HTTP by the server's directory pages, written
// as one ls-lR text. Directories are taken depth first from a stack of the ones still to list,
// so what is held is that stack and one directory's page, whatever the tree's size.
#include "archie/archie_time.h"
#include "archie/gather/directory_page.h"
#include "archie/gather/site_job.h"
#include "archie/listing_parser.h"

#include <cstdio>
#include <memory>
#include <vector>

namespace trovanda::archie::gather {
namespace {

// The top of the walk has depth 0 and each subdirectory one more than its parent; TransferDone
// compares this with the site's depth bound.
struct PendingDirectory {
    std::string path; // decoded, "/" or "/pub/x"
    int depth = 0;
};

// "/pub/a b/" -> "/pub/a%20b/": each segment escaped as a URL wants it.
std::string EscapedPath(CURL* easy, const std::string& path) {
    std::string out;
    size_t start = 0;
    while (start < path.size()) {
        const size_t slash = path.find('/', start);
        const size_t end = slash == std::string::npos ? path.size() : slash;
        // An empty segment must not reach curl_easy_escape, which takes a length of 0 to mean "up
        // to the NUL" and would escape the rest of the path, slashes included. The leading slash
        // of "/pub" makes such a segment: it adds only its '/'.
        if (end > start) {
            char* escaped = curl_easy_escape(easy, path.data() + start, static_cast<int>(end - start));
            out += escaped ? escaped : "";
            curl_free(escaped);
        }
        if (slash != std::string::npos)
            out += '/';
        // Without a further slash, end is path.size(), so start passes it and the loop ends.
        start = end + 1;
    }
    return out;
}

// The top is left out when it is "/", so "pub" under it gives "/pub" and not "//pub"; "x" under
// "/pub" gives "/pub/x".
std::string ChildPath(const std::string& parent, const std::string& name) {
    return (parent == "/" ? "" : parent) + "/" + name;
}

// The walk both kinds of server share. Next takes a directory off the stack and sets its URL,
// Receive gathers the page, and TransferDone has the subclass's ListPage turn it into lines,
// writes them and stacks the subdirectories. current_ and page_ belong to the one transfer under
// way, so a job has one directory in transfer at a time.
class TreeWalkJob : public SiteJob {
  public:
    TreeWalkJob(const Site& site, const std::string& directory) : SiteJob(site, directory) {
        const size_t authority = site.url.find("://") + 3;
        const size_t pathStart = site.url.find('/', authority);
        origin_ = site.url.substr(0, pathStart);
        std::string root = pathStart == std::string::npos ? "/" : site.url.substr(pathStart);
        // The query and fragment are cut off before decoding, so that an escaped "%3F" in a
        // directory's name stays part of the name.
        root = PercentDecoded(root.substr(0, root.find_first_of("?#")));
        // Paths are held without a trailing slash, "/" excepted; ChildPath, the block headings and
        // InsideTree's comparison count on that form.
        while (root.size() > 1 && root.back() == '/')
            root.pop_back();
        pending_.push_back({root, 0});
    }

  protected:
    // The lines of one directory's page, and the subdirectories to list after it.
    virtual void ListPage(const PendingDirectory& directory, std::string& lines,
                          std::vector<std::string>& subdirectories) = 0;
    virtual std::string Note() const { return ""; }

    bool Next(CURL* easy) override {
        // The output is opened at the first call, so a site whose file cannot be opened fails
        // before any URL is set.
        if (!started_) {
            started_ = true;
            std::string error;
            if (!writer_.Open(partPath_, error)) {
                Fail(error);
                return false;
            }
            writer_.Headers(site_.name, site_.address, StartTime(), Note());
        }
        // On a retry current_ still holds the directory whose transfer failed, and taking another
        // from the stack would lose it.
        if (!retrying_) {
            if (pending_.empty())
                return false;
            current_ = std::move(pending_.back());
            pending_.pop_back();
        }
        retrying_ = false;
        // Cleared for a retry too, or the bytes of the failed attempt would stand before the new
        // page.
        page_.clear();
        // The slash at the end makes libcurl list an FTP directory instead of fetching a file of
        // that name. "/" has its slash already.
        const std::string url = origin_ + EscapedPath(easy, current_.path == "/" ? "/" : current_.path + "/");
        curl_easy_setopt(easy, CURLOPT_URL, url.c_str());
        return true;
    }

    bool Receive(const char* data, size_t size) override {
        page_.append(data, size);
        return true;
    }

    // Every transfer that is not retried and does not fail the job raises visited_, so the
    // directories counted include the unreadable ones and those redirected away.
    void TransferDone(CURL* easy, bool ok, CURLcode code, const std::string& reason) override {
        if (!ok) {
            if (!failed() && SwitchToActiveFtp(easy, code)) {
                retrying_ = true;
                return;
            }
            // A directory below the top that cannot be read is passed over, as ls -lR does.
            const bool unreadable = code == CURLE_REMOTE_ACCESS_DENIED ||
                                    code == CURLE_REMOTE_FILE_NOT_FOUND ||
                                    code == CURLE_FTP_COULDNT_RETR_FILE ||
                                    code == CURLE_HTTP_RETURNED_ERROR;
            // visited_ is 0 only until the top has been dealt with, so an unreadable top fails the
            // site while an unreadable directory further down is only counted.
            if (!failed() && unreadable && visited_ > 0) {
                ++unreadable_;
                ++visited_;
                return;
            }
            Fail(visited_ == 0 && unreadable ? reason + " (the top of the tree)" : reason);
            return;
        }
        ++visited_;
        if (!InsideTree(easy)) {
            ++outside_;
            return;
        }
        std::string lines;
        std::vector<std::string> subdirectories;
        ListPage(current_, lines, subdirectories);
        // Nothing of this directory is written when ListPage has failed the job.
        if (failed())
            return;
        writer_.Write("\n" + current_.path + ":\n");
        writer_.Write(lines);
        // Pushed last to first, so that the first subdirectory comes off the stack next. With a, b
        // and c the order is a, then all below a, then b, which is the order of ls -lR.
        for (auto name = subdirectories.rbegin(); name != subdirectories.rend(); ++name) {
            // With a bound of 0 only the top is listed; with 20 a directory at depth 20 is listed,
            // and its subdirectories appear as lines but get no block of their own.
            if (current_.depth >= site_.bounds.depth) {
                ++notEntered_;
                continue;
            }
            pending_.push_back({ChildPath(current_.path, *name), current_.depth + 1});
        }
    }

    // The result is filled in only once the listing is in place. The note leaves out counts of
    // zero, as in "12 directories, 3 unreadable".
    bool Complete(SiteResult& result) override {
        if (!PutInPlace(writer_, SiteState{"", "", -1, StartTime(), 0}))
            return false;
        result.outcome = SiteOutcome::Walked;
        result.entries = entries_;
        std::string note = std::to_string(visited_) + " directories";
        if (notEntered_)
            note += ", " + std::to_string(notEntered_) + " below depth " +
                    std::to_string(site_.bounds.depth) + " not entered";
        if (unreadable_)
            note += ", " + std::to_string(unreadable_) + " unreadable";
        if (outside_)
            note += ", " + std::to_string(outside_) + " redirected out of the tree";
        if (activeFtp_)
            note += ", active FTP (passive failed)";
        note_ = note;
        return true;
    }

    // A redirect may take a directory's URL out of the tree (another host, another path): what
    // is there is not this site's.
    virtual bool InsideTree(CURL*) const { return true; }

    std::string origin_; // "ftp://host:port"
    std::string page_;
    PendingDirectory current_;

  private:
    ListingWriter writer_;
    std::vector<PendingDirectory> pending_;
    bool started_ = false;
    bool retrying_ = false;
    uint64_t visited_ = 0, notEntered_ = 0, unreadable_ = 0, outside_ = 0;
};

class FtpWalkJob : public TreeWalkJob {
  public:
    using TreeWalkJob::TreeWalkJob;

  protected:
    // Each line that is not empty is copied, parsed or not, but only parsed lines count as
    // entries. A symbolic link's mode starts with 'l', so links to directories are not followed
    // and cannot lead the walk in a circle.
    void ListPage(const PendingDirectory&, std::string& lines,
                  std::vector<std::string>& subdirectories) override {
        uint64_t count = 0;
        size_t start = 0;
        while (start < page_.size()) {
            size_t end = page_.find('\n', start);
            if (end == std::string::npos)
                end = page_.size();
            std::string_view line(page_.data() + start, end - start);
            start = end + 1;
            // FTP servers end lines in CR LF; the listing gets a bare LF.
            if (!line.empty() && line.back() == '\r')
                line.remove_suffix(1);
            if (line.empty())
                continue;
            ListingLine parsed;
            if (ParseListingLine(line, StartTime(), parsed)) {
                ++count;
                // Entering "." or ".." would list the same directory again or climb above the top.
                if (parsed.mode[0] == 'd' && parsed.name != "." && parsed.name != "..")
                    subdirectories.emplace_back(parsed.name);
            }
            lines.append(line);
            lines += '\n';
        }
        CountEntries(count);
    }
};

class HttpWalkJob : public TreeWalkJob {
  public:
    using TreeWalkJob::TreeWalkJob;

  protected:
    std::string Note() const override {
        return "Sizes: as the server's directory pages give them, rounded where they show K, M "
               "or G";
    }

    // The URL compared is the one reached after any redirects. A change of scheme alone, from http
    // to https, already counts as leaving the tree, since origin_ holds the scheme.
    bool InsideTree(CURL* easy) const override {
        char* effective = nullptr;
        curl_easy_getinfo(easy, CURLINFO_EFFECTIVE_URL, &effective);
        if (!effective)
            return true;
        const std::string url = effective;
        const std::string expected = origin_ + "/";
        if (url.compare(0, expected.size(), expected) != 0)
            return false;
        // Compared decoded and without the trailing slash: "/pub/a%20b/" matches a current_.path
        // of "/pub/a b", however the server chose to escape it.
        std::string path = PercentDecoded(url.substr(origin_.size()));
        path = path.substr(0, path.find_first_of("?#"));
        while (path.size() > 1 && path.back() == '/')
            path.pop_back();
        return path == current_.path;
    }

    void ListPage(const PendingDirectory& directory, std::string& lines,
                  std::vector<std::string>& subdirectories) override {
        const std::string pagePath = directory.path == "/" ? "/" : directory.path + "/";
        const std::vector<PageEntry> entries = ParseDirectoryPage(page_, pagePath);
        // Counted before the lines are made, so a page that CountEntries refuses adds none.
        if (!CountEntries(entries.size()))
            return;
        for (const PageEntry& entry : entries) {
            // An entry whose page gives no time, marked by a negative mtime, gets the time the job
            // started.
            const int64_t when = entry.mtime >= 0 ? entry.mtime : StartTime();
            char line[128];
            // Shaped like an `ls -l` line, with a made-up mode and "-" for owner and group. The
            // name is appended afterwards because snprintf would cut a long one at the end of the
            // buffer.
            std::snprintf(line, sizeof line, "%s   1 -        -        %12llu %s ",
                          entry.directory ? "drwxr-xr-x" : "-rw-r--r--",
                          static_cast<unsigned long long>(entry.size), IsoMinute(when).c_str());
            lines += line;
            lines += entry.name;
            lines += '\n';
            if (entry.directory)
                subdirectories.push_back(entry.name);
        }
    }
};

} // namespace

std::unique_ptr<SiteJob> MakeTreeWalkJob(const Site& site, const std::string& directory) {
    if (UrlScheme(site.url) == "ftp")
        return std::make_unique<FtpWalkJob>(site, directory);
    return std::make_unique<HttpWalkJob>(site, directory);
}

} // namespace trovanda::archie::gather
