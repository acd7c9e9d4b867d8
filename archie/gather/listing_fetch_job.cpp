// A site that publishes its listing: one download into a part file, conditional on the validators
// of the last fetch, then the whole file checked and copied into the gathered listing.
#include "archie/gather/fetched_listing.h"
#include "archie/gather/site_job.h"

#include <cstdio>
#include <ctime>
#include <memory>

namespace trovanda::archie::gather {
namespace {

// Only `text` is lowered, so `prefix` must be given in lower case; a text shorter than the prefix
// does not match.
bool StartsWithNoCase(const std::string& text, const char* prefix) {
    for (size_t i = 0; prefix[i]; ++i)
        if (i >= text.size() ||
            std::tolower(static_cast<unsigned char>(text[i])) != prefix[i])
            return false;
    return true;
}

// One transfer fills the raw download file, and Complete turns that into the compressed listing;
// the validators wait in `etag_` and `modified_` until PutInPlace saves them.
class ListingFetchJob : public SiteJob {
  public:
    ListingFetchJob(const Site& site, const std::string& directory)
        : SiteJob(site, directory),
          downloadPath_(directory + "/." + site.name + ".download.part") {}
    // Runs after success and failure alike, so the raw download does not outlive the job; Complete
    // may already have removed it.
    ~ListingFetchJob() override {
        CloseDownload();
        std::remove(downloadPath_.c_str());
        if (headers_)
            curl_slist_free_all(headers_);
    }

  protected:
    // Gives the one download, and gives it again only when TransferDone left `finished_` false for
    // the switch to active FTP.
    bool Next(CURL* easy) override {
        if (finished_)
            return false;
        // On the second attempt the first one's file is still open; "wb" then drops the bytes it
        // had received, so the two attempts are not joined.
        CloseDownload();
        download_ = std::fopen(downloadPath_.c_str(), "wb");
        if (!download_) {
            Fail("cannot write " + downloadPath_);
            return false;
        }
        etag_.clear();
        curl_easy_setopt(easy, CURLOPT_URL, site_.url.c_str());
        // Without this libcurl does not ask for the file's time, and TransferDone would read -1.
        curl_easy_setopt(easy, CURLOPT_FILETIME, 1L);
        // Asked only when the listing it was checked against is still in place.
        FILE* old = std::fopen(listingPath_.c_str(), "rb");
        // Validators belong to one URL: when the sites file now names another, the fetch is
        // unconditional.
        if (old && previous_ && previous_->url == site_.url) {
            if (previous_->modified > 0) {
                curl_easy_setopt(easy, CURLOPT_TIMECONDITION, static_cast<long>(CURL_TIMECOND_IFMODSINCE));
                curl_easy_setopt(easy, CURLOPT_TIMEVALUE_LARGE,
                                 static_cast<curl_off_t>(previous_->modified));
            }
            // The second attempt uses the list already built, but the option is set anew because
            // Prepare resets the handle.
            if (!previous_->etag.empty() && !headers_)
                headers_ = curl_slist_append(nullptr, ("If-None-Match: " + previous_->etag).c_str());
            if (headers_)
                curl_easy_setopt(easy, CURLOPT_HTTPHEADER, headers_);
        }
        if (old)
            std::fclose(old);
        return true;
    }

    bool Receive(const char* data, size_t size) override {
        if (std::fwrite(data, 1, size, download_) != size) {
            Fail("cannot write " + downloadPath_);
            return false;
        }
        return true;
    }

    // Each HTTP response opens with its status line, so `etag_` ends up with what the last
    // response gave, or empty if it gave none.
    void Header(const std::string& line) override {
        if (StartsWithNoCase(line, "http/"))
            etag_.clear(); // a redirect's headers are not the listing's
        else if (StartsWithNoCase(line, "etag:"))
            etag_ = line.substr(line.find_first_not_of(' ', 5));
    }

    void TransferDone(CURL* easy, bool ok, CURLcode code, const std::string& reason) override {
        if (!ok) {
            // A job that stopped itself, say at the byte bound, is not tried again.
            if (!failed() && SwitchToActiveFtp(easy, code))
                return; // the same download once more, in active mode
            Fail(reason);
            finished_ = true;
            return;
        }
        finished_ = true;
        long unmet = 0, response = 0;
        curl_easy_getinfo(easy, CURLINFO_CONDITION_UNMET, &unmet);
        curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
        // An unmet time condition shows in `unmet`, for FTP as well; a matching ETag is answered
        // with status 304.
        unchanged_ = unmet != 0 || response == 304;
        curl_off_t filetime = -1;
        curl_easy_getinfo(easy, CURLINFO_FILETIME_T, &filetime);
        modified_ = filetime;
    }

    bool Complete(SiteResult& result) override {
        CloseDownload();
        // Listing and state stay as they are, so the entry count comes from the last run.
        if (unchanged_ && previous_) {
            result.outcome = SiteOutcome::Unchanged;
            result.entries = previous_->entries;
            result.detail = "not fetched: not modified since the last gather";
            return true;
        }
        if (unchanged_) {
            Fail("the server answered \"not modified\" to a fetch it had no cause to");
            return false;
        }
        // With no time from the server the listing is dated by the job's start, while the state
        // still records -1, so the next run sends no time condition.
        const int64_t updated = modified_ > 0 ? modified_ : StartTime();
        ListingWriter writer;
        std::string error;
        // A return before PutInPlace leaves the part file to the writer's destructor, which
        // removes it.
        if (!writer.Open(partPath_, error)) {
            Fail(error);
            return false;
        }
        writer.Headers(site_.name, site_.address, updated);
        const FetchedListingCheck check = CopyCheckedListing(downloadPath_, updated, writer);
        std::remove(downloadPath_.c_str());
        if (!check.sound) {
            Fail(check.reason);
            return false;
        }
        // Must be set before PutInPlace, which copies `entries_` into the state.
        entries_ = check.entries;
        SiteState state;
        state.etag = etag_;
        state.modified = modified_;
        state.updated = updated;
        if (!PutInPlace(writer, state))
            return false;
        result.outcome = SiteOutcome::Fetched;
        result.entries = entries_;
        if (activeFtp_)
            note_ = "active FTP (passive failed)";
        return true;
    }

  private:
    void CloseDownload() {
        if (download_) {
            std::fclose(download_);
            download_ = nullptr;
        }
    }

    std::string downloadPath_;
    FILE* download_ = nullptr;
    curl_slist* headers_ = nullptr;
    std::string etag_;
    int64_t modified_ = -1;
    bool unchanged_ = false;
    bool finished_ = false;
};

} // namespace

std::unique_ptr<SiteJob> MakeTreeWalkJob(const Site& site, const std::string& directory);

std::unique_ptr<SiteJob> MakeSiteJob(const Site& site, const std::string& directory) {
    if (site.walk)
        return MakeTreeWalkJob(site, directory);
    return std::make_unique<ListingFetchJob>(site, directory);
}

} // namespace trovanda::archie::gather
