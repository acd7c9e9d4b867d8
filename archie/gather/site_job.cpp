/*
 * Carries one site from its saved state to a result, with a subclass supplying the URLs and
 * handling the bytes. Prepare and Ended alternate until Prepare returns false, and Finish comes
 * last; in between, libcurl feeds the two static callbacks, which count bytes and pass them to
 * Receive and Header. `failure_` is the shared switch: once Fail sets it, Prepare starts nothing
 * more, Ended hands on the recorded reason and Finish reports Failed without calling Complete.
 */
#include "archie/gather/site_job.h"

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <ctime>

namespace trovanda::archie::gather {

const char* OutcomeName(SiteOutcome outcome) {
    switch (outcome) {
    case SiteOutcome::Fetched: return "fetched";
    case SiteOutcome::Walked: return "walked";
    case SiteOutcome::Unchanged: return "unchanged";
    case SiteOutcome::Failed: return "failed";
    }
    return "?";
}

// `previous_` is read through `statePath_`, so the class must keep declaring the path first. Both
// clocks start here: the steady one measures the time bound, the wall clock can date the listing.
SiteJob::SiteJob(const Site& site, const std::string& listingsDirectory)
    : site_(site), listingPath_(listingsDirectory + "/" + site.name + ".ls-lR.gz"),
      partPath_(listingsDirectory + "/." + site.name + ".ls-lR.gz.part"),
      statePath_(listingsDirectory + "/." + site.name + ".gather"),
      previous_(ReadSiteState(statePath_)), start_(std::chrono::steady_clock::now()),
      startWall_(std::time(nullptr)) {}

SiteJob::~SiteJob() = default;

// The count runs over all transfers of the job. Returning fewer bytes than were given makes
// libcurl end the transfer with a write error.
size_t SiteJob::WriteCallback(char* data, size_t size, size_t count, void* job) {
    auto* self = static_cast<SiteJob*>(job);
    const size_t bytes = size * count;
    self->bytes_ += bytes;
    if (self->bytes_ > self->site_.bounds.bytes) {
        self->Fail("more than " + std::to_string(self->site_.bounds.bytes) +
                   " bytes (the site's bound)");
        return 0;
    }
    return self->Receive(data, bytes) ? bytes : 0;
}

size_t SiteJob::HeaderCallback(char* data, size_t size, size_t count, void* job) {
    // Headers and FTP replies are bytes received too: an unchanged site costs only these.
    static_cast<SiteJob*>(job)->bytes_ += size * count;
    std::string line(data, size * count);
    while (!line.empty() && (line.back() == '\n' || line.back() == '\r'))
        line.pop_back();
    static_cast<SiteJob*>(job)->Header(line);
    return size * count;
}

bool SiteJob::Prepare(CURL* easy) {
    if (failed())
        return false;
    // Each transfer gets only what is left of the site's time: with a bound of 600 s and 590.5 s
    // spent, `leftMs` is 9500.
    const double spent =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    const long leftMs = static_cast<long>((site_.bounds.seconds - spent) * 1000);
    if (leftMs <= 0) {
        Fail("timed out after " + std::to_string(site_.bounds.seconds) +
             " s (the site's time bound)");
        return false;
    }
    // The reset drops the last transfer's options but keeps the connection. The common options are
    // therefore set every time, and Next runs last so that its own are not overwritten.
    curl_easy_reset(easy);
    curl_easy_setopt(easy, CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(easy, CURLOPT_ERRORBUFFER, errorBuffer_);
    // Emptied so that Reason cannot take an earlier transfer's message for this one's.
    errorBuffer_[0] = '\0';
    curl_easy_setopt(easy, CURLOPT_WRITEFUNCTION, &SiteJob::WriteCallback);
    curl_easy_setopt(easy, CURLOPT_WRITEDATA, this);
    curl_easy_setopt(easy, CURLOPT_HEADERFUNCTION, &SiteJob::HeaderCallback);
    curl_easy_setopt(easy, CURLOPT_HEADERDATA, this);
    curl_easy_setopt(easy, CURLOPT_PROTOCOLS_STR, "ftp,http,https");
    curl_easy_setopt(easy, CURLOPT_REDIR_PROTOCOLS_STR, "http,https");
    curl_easy_setopt(easy, CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(easy, CURLOPT_MAXREDIRS, 8L);
    // An HTTP status of 400 or more now ends the transfer with an error, so an error page does not
    // reach Receive as if it were a listing.
    curl_easy_setopt(easy, CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(easy, CURLOPT_USERAGENT, "trovanda-archie-gather");
    const long stall = site_.bounds.stallSeconds;
    curl_easy_setopt(easy, CURLOPT_CONNECTTIMEOUT, stall);
    // Under 1 byte a second for `stall` seconds ends the transfer; a slow site that keeps sending
    // may go on until `leftMs` runs out.
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(easy, CURLOPT_LOW_SPEED_TIME, stall);
    curl_easy_setopt(easy, CURLOPT_SERVER_RESPONSE_TIMEOUT, stall);
    curl_easy_setopt(easy, CURLOPT_TIMEOUT_MS, leftMs);
    curl_easy_setopt(easy, CURLOPT_FTP_USE_EPSV, 1L);
    // Setting a port option selects active mode; "-" lets libcurl use the system's default
    // address.
    if (activeFtp_)
        curl_easy_setopt(easy, CURLOPT_FTPPORT, "-");
    // The peer's certificate and name are always checked (libcurl's default, set here so that
    // no later change can drop it); a site may name the authorities it trusts.
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYPEER, 1L);
    curl_easy_setopt(easy, CURLOPT_SSL_VERIFYHOST, 2L);
    if (!site_.caFile.empty())
        curl_easy_setopt(easy, CURLOPT_CAINFO, site_.caFile.c_str());
    return Next(easy);
}

void SiteJob::Ended(CURL* easy, CURLcode code) {
    // When the job stopped itself, libcurl's code would tell only of a failed write, so the
    // recorded reason is passed on instead.
    if (failed()) {
        TransferDone(easy, false, code, failure_);
        return;
    }
    if (code == CURLE_OK) {
        TransferDone(easy, true, code, "");
        return;
    }
    TransferDone(easy, false, code, Reason(easy, code));
}

// Answers true at most once in a job, and the caller must then leave the transfer to be prepared
// again. `activeFtp_` stays set, so later transfers go active too.
bool SiteJob::SwitchToActiveFtp(CURL* easy, CURLcode code) {
    if (triedActive_ || activeFtp_)
        return false;
    long lastReply = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &lastReply);
    // A failed connection with no reply at all means the server itself was not reached, where
    // active mode would not help.
    const bool passiveFailed = code == CURLE_FTP_WEIRD_PASV_REPLY ||
                               code == CURLE_FTP_WEIRD_227_FORMAT ||
                               code == CURLE_FTP_CANT_GET_HOST ||
                               // the control connection answered, the data connection did not
                               (code == CURLE_COULDNT_CONNECT && lastReply > 0);
    if (!passiveFailed)
        return false;
    triedActive_ = activeFtp_ = true;
    return true;
}

std::string SiteJob::Reason(CURL* easy, CURLcode code) const {
    long response = 0;
    curl_easy_getinfo(easy, CURLINFO_RESPONSE_CODE, &response);
    long osErrno = 0;
    curl_easy_getinfo(easy, CURLINFO_OS_ERRNO, &osErrno);
    const std::string detail = errorBuffer_[0] ? errorBuffer_ : curl_easy_strerror(code);
    switch (code) {
    case CURLE_COULDNT_CONNECT:
        if (osErrno == ECONNREFUSED)
            return "connection refused";
        return "cannot connect (" + detail + ")";
    case CURLE_COULDNT_RESOLVE_HOST:
        return "host name not found";
    case CURLE_OPERATION_TIMEDOUT: {
        const double spent =
            std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
        // The site's time bound and a stall arrive as the same code, so the time spent tells them
        // apart, with half a second of slack. For a bound of 600 s, 599.6 s counts as the bound
        // and 300 s as a stall.
        if (spent + 0.5 >= site_.bounds.seconds)
            return "timed out after " + std::to_string(site_.bounds.seconds) +
                   " s (the site's time bound)";
        return "timed out after " + std::to_string(site_.bounds.stallSeconds) +
               " s without an answer";
    }
    case CURLE_HTTP_RETURNED_ERROR:
        return "HTTP " + std::to_string(response);
    case CURLE_PARTIAL_FILE: {
        curl_off_t got = 0, expected = -1;
        curl_easy_getinfo(easy, CURLINFO_SIZE_DOWNLOAD_T, &got);
        curl_easy_getinfo(easy, CURLINFO_CONTENT_LENGTH_DOWNLOAD_T, &expected);
        std::string text = "truncated (the transfer ended after " + std::to_string(got);
        if (expected >= 0)
            text += " of " + std::to_string(expected);
        return text + " bytes)";
    }
    case CURLE_TOO_MANY_REDIRECTS:
        return "redirect loop (more than 8 redirects)";
    case CURLE_GOT_NOTHING:
        return "the server closed the connection without answering";
    case CURLE_RECV_ERROR:
        return "truncated (the connection was lost: " + detail + ")";
    case CURLE_REMOTE_FILE_NOT_FOUND:
        return "FTP: no such file or directory";
    case CURLE_REMOTE_ACCESS_DENIED:
        return "FTP: access denied";
    case CURLE_LOGIN_DENIED:
        return "FTP: anonymous login refused";
    case CURLE_FTP_WEIRD_PASV_REPLY:
    case CURLE_FTP_ACCEPT_FAILED:
    case CURLE_FTP_ACCEPT_TIMEOUT:
    case CURLE_FTP_PORT_FAILED:
        return "FTP: no data connection, passive or active (" + detail + ")";
    case CURLE_PEER_FAILED_VERIFICATION:
        return "TLS: the server's certificate is not trusted (" + detail + ")";
    case CURLE_SSL_CONNECT_ERROR:
        return "TLS: the secure connection failed (" + detail + ")";
    case CURLE_SSL_CACERT_BADFILE:
        return "TLS: the site's ca file cannot be read (" + detail + ")";
    case CURLE_UNSUPPORTED_PROTOCOL:
        return "redirected to a scheme that is not fetched (" + detail + ")";
    default:
        return detail;
    }
}

// The first reason is kept, so a failure that follows from it does not hide the cause.
void SiteJob::Fail(const std::string& reason) {
    if (failure_.empty())
        failure_ = reason;
}

// Reaching the bound is allowed: with a bound of 1000, a total of 1000 passes and 1001 fails.
bool SiteJob::CountEntries(uint64_t more) {
    entries_ += more;
    if (entries_ > site_.bounds.entries) {
        Fail("more than " + std::to_string(site_.bounds.entries) + " entries (the walk's bound)");
        return false;
    }
    return true;
}

// `writer` must have been opened on `partPath_`. Close comes before the rename because it flushes
// and syncs the data. After the rename the job has succeeded, so a state that cannot be saved only
// adds a note.
bool SiteJob::PutInPlace(ListingWriter& writer, SiteState state) {
    std::string error;
    if (!writer.Close(error)) {
        Fail(error);
        return false;
    }
    if (std::rename(partPath_.c_str(), listingPath_.c_str()) != 0) {
        Fail("cannot rename the new listing into place: " + std::string(std::strerror(errno)));
        std::remove(partPath_.c_str());
        return false;
    }
    state.url = site_.url;
    state.entries = entries_;
    if (!WriteSiteState(statePath_, state))
        note_ += (note_.empty() ? "" : "; ") + std::string("its state could not be saved");
    return true;
}

SiteResult SiteJob::Finish() {
    SiteResult result;
    result.site = site_.name;
    // Complete can fail as well, so the branch below serves both a job that failed earlier and one
    // that failed at its last step.
    const bool completed = !failed() && Complete(result);
    result.bytes = bytes_;
    result.seconds =
        std::chrono::duration<double>(std::chrono::steady_clock::now() - start_).count();
    if (!completed) {
        result.outcome = SiteOutcome::Failed;
        result.entries = 0;
        result.detail = failure_;
        // Opened only to learn whether an earlier listing exists; its date comes from the saved
        // state, in UTC, and is left out when unknown.
        FILE* old = std::fopen(listingPath_.c_str(), "rb");
        if (old) {
            std::fclose(old);
            result.detail += "; the listing";
            if (previous_ && previous_->updated > 0) {
                char when[32];
                const std::time_t t = previous_->updated;
                std::strftime(when, sizeof when, " of %Y-%m-%d %H:%M", std::gmtime(&t));
                result.detail += when;
            }
            result.detail += " is kept";
        } else {
            result.detail += "; no listing yet";
        }
        return result;
    }
    // A detail set by Complete, such as that of an unchanged site, takes the place of the note.
    if (result.detail.empty())
        result.detail = note_;
    return result;
}

} // namespace trovanda::archie::gather
