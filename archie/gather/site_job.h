// One site's part of a gather: the transfers it makes one after another on one libcurl easy
// handle (so its connection is kept between them), and what it does with their bytes. The
// gatherer runs several jobs at once on one multi handle.
//
// Every job writes into part files beside the listings (names starting with '.', which the index
// never reads) and puts the new listing in place by rename only once it is whole and checked; a
// job that fails leaves the listing in place as it was and says why.
#pragma once

#include "archie/gather/listing_writer.h"
#include "archie/gather/site_state.h"
#include "archie/gather/sites_file.h"

#include <chrono>
#include <cstdint>
#include <curl/curl.h>
#include <memory>
#include <optional>
#include <string>

namespace trovanda::archie::gather {

enum class SiteOutcome { Fetched, Walked, Unchanged, Failed };

struct SiteResult {
    std::string site;
    SiteOutcome outcome = SiteOutcome::Failed;
    std::string detail; // the reason of a failure, or what is worth knowing of a success
    uint64_t entries = 0;
    uint64_t bytes = 0; // received from the network
    double seconds = 0;
};

// "fetched", "walked", "unchanged", "failed".
const char* OutcomeName(SiteOutcome outcome);

class SiteJob {
  public:
    SiteJob(const Site& site, const std::string& listingsDirectory);
    virtual ~SiteJob();
    SiteJob(const SiteJob&) = delete;
    SiteJob& operator=(const SiteJob&) = delete;

    // Sets `easy` up for the job's next transfer; false when it has none left (or has failed).
    bool Prepare(CURL* easy);
    // The transfer on `easy` ended with `code`.
    void Ended(CURL* easy, CURLcode code);
    // After the last transfer: the listing put in place, or the old one kept, and the result.
    SiteResult Finish();

    const Site& site() const { return site_; }
    uint64_t bytes() const { return bytes_; }
    uint64_t entries() const { return entries_; }
    bool failed() const { return !failure_.empty(); }

    static size_t WriteCallback(char* data, size_t size, size_t count, void* job);
    static size_t HeaderCallback(char* data, size_t size, size_t count, void* job);

  protected:
    // The job's own part of Prepare: the URL and its options; false when it has nothing left.
    virtual bool Next(CURL* easy) = 0;
    // Bytes of the current transfer; false stops it (after Fail, with the reason).
    virtual bool Receive(const char* data, size_t size) = 0;
    virtual void Header(const std::string& /*line*/) {}
    // The current transfer ended well (true) or with `code` (false, the reason given).
    virtual void TransferDone(CURL* easy, bool ok, CURLcode code, const std::string& reason) = 0;
    // Puts the finished listing in place; false after Fail.
    virtual bool Complete(SiteResult& result) = 0;

    void Fail(const std::string& reason);
    // Whether a failed FTP transfer should be tried again in active mode (once per job).
    bool SwitchToActiveFtp(CURL* easy, CURLcode code);
    bool CountEntries(uint64_t more); // false (failed) past the entry bound
    int64_t StartTime() const { return startWall_; }
    // Renames the part file over the listing and records the state; false after Fail.
    bool PutInPlace(ListingWriter& writer, SiteState state);

    Site site_;
    std::string listingPath_; // DIR/NAME.ls-lR.gz
    std::string partPath_;    // DIR/.NAME.ls-lR.gz.part
    std::string statePath_;   // DIR/.NAME.gather
    std::optional<SiteState> previous_;
    bool activeFtp_ = false;
    uint64_t entries_ = 0;
    std::string note_; // said in the summary after a success

  private:
    // Why a transfer failed, in words a sysop reads in the summary.
    std::string Reason(CURL* easy, CURLcode code) const;

    std::string failure_;
    uint64_t bytes_ = 0;
    bool triedActive_ = false;
    char errorBuffer_[CURL_ERROR_SIZE] = {};
    std::chrono::steady_clock::time_point start_;
    int64_t startWall_;
};

// The job for one site: a listing fetch, an FTP walk or an HTTP walk.
std::unique_ptr<SiteJob> MakeSiteJob(const Site& site, const std::string& listingsDirectory);

} // namespace trovanda::archie::gather
