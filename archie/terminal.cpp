/*
 * Received bytes collect in raw_, pass through the subclass's Decode() in NextData(), and become
 * an edited line in ReadLine() or a single key in ReadKey(). Text going out is encoded into out_
 * and leaves through Flush(), which also runs before a wait for input. The raw bytes of a line are
 * kept beside its text for the command log, with offsets that must move in step with the decoding.
 * Once closed_ is set, output is dropped and reads return Closed. WaitWhileBusy() watches the
 * client during a search and leaves its typing in raw_ for later reads.
 */
#include "archie/terminal.h"

#include "archie/input_bounds.h"

#include <cerrno>
#include <poll.h>
#include <thread>

namespace trovanda::archie {

namespace {

using Clock = std::chrono::steady_clock;

// The size at which Write() flushes by itself, so that a long answer does not pile up in memory
// until the next prompt.
constexpr size_t outputChunk = 64 * 1024;
// How long a line ended by CR waits for the LF or NUL that may follow it in a later packet.
constexpr std::chrono::milliseconds lineEndGrace{100};

std::string_view KindName(InputKind kind) {
    switch (kind) {
    case InputKind::Login:
        return "login";
    case InputKind::Password:
        return "password";
    case InputKind::Command:
        return "command";
    case InputKind::Help:
        return "help";
    case InputKind::Key:
        return "key";
    }
    return "command";
}

// A timeout of zero or less means no deadline. time_point::max() stands for that, and WaitUntil()
// turns it into -1.
Clock::time_point DeadlineAfter(std::chrono::milliseconds timeout) {
    return timeout.count() <= 0 ? Clock::time_point::max() : Clock::now() + timeout;
}

// The receive timeout left until `deadline`: -1 (wait for ever) for no deadline, 0 once passed.
std::chrono::milliseconds WaitUntil(Clock::time_point deadline) {
    if (deadline == Clock::time_point::max())
        return std::chrono::milliseconds(-1);
    const auto wait =
        std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
    return wait.count() < 0 ? std::chrono::milliseconds(0) : wait;
}

} // namespace

// faults_ is a reference, so the FaultSwitches object must outlive the terminal.
Terminal::Terminal(const FaultSwitches& faults, CommandLog::Writer log)
    : log_(std::move(log)), faults_(faults) {}

// One failed SendRaw() sets closed_ for good. Callers learn of it from closed() or from the Closed
// status of the next read.
void Terminal::Send(std::string text) {
    if (closed_ || text.empty())
        return;
    if (!SendRaw(text))
        closed_ = true;
}

void Terminal::Flush() {
    if (out_.empty())
        return;
    std::string pending;
    pending.swap(out_);
    Send(std::move(pending));
}

void Terminal::Write(std::string_view text) {
    if (closed_)
        return;
    std::string encoded = Encode(text);
    if (inAnswer_ && faults_.closeAfterAnswerBytes) {
        const size_t limit = *faults_.closeAfterAnswerBytes;
        // The limit counts encoded bytes, so a '\n' sent as CR LF counts as two. With a limit of
        // 100 and 90 bytes already written, a 30-byte text is cut to its first 10 and the
        // connection closes. Reaching the limit exactly closes it too, so answerBytes_ does not
        // pass the limit and the subtraction cannot wrap round.
        if (answerBytes_ + encoded.size() >= limit) {
            out_ += encoded.substr(0, limit - answerBytes_);
            answerBytes_ = limit;
            HangUp();
            return;
        }
        answerBytes_ += encoded.size();
    }
    out_ += encoded;
    if (out_.size() >= outputChunk)
        Flush();
}

void Terminal::Echo(std::string_view text) {
    if (!closed_)
        out_ += Encode(text);
}

void Terminal::WritePrompt(std::string_view prompt) {
    ++prompts_;
    // Noted before Flush() empties out_, as the gap applies only when output was waiting ahead of
    // the prompt.
    const bool outputBefore = !out_.empty();
    Flush();
    if (outputBefore && promptGap_.count() > 0)
        Pause(promptGap_);
    if (closed_)
        return;
    // prompts_ was raised above, so prompts are numbered from 1: stallPrompt 3 delays the third
    // one, and 0 delays them all.
    if (faults_.stallBeforePromptMs > 0 &&
        (faults_.stallPrompt == 0 || faults_.stallPrompt == prompts_))
        Pause(std::chrono::milliseconds(faults_.stallBeforePromptMs));
    const std::string encoded = Encode(prompt);
    if (!faults_.splitPrompt || encoded.size() < 2) {
        Send(encoded);
        return;
    }
    size_t at = faults_.splitPromptAt;
    // Without a given position the cut falls just before the last '>': "archie> " goes out as
    // "archie" and "> ". With no '>', or one at the very start, the middle is used, so the first
    // part is not empty. The std::min() below leaves at least one byte for the second part.
    if (at == 0) {
        const size_t mark = encoded.rfind('>');
        at = mark == std::string::npos || mark == 0 ? encoded.size() / 2 : mark;
    }
    at = std::min(at, encoded.size() - 1);
    Send(encoded.substr(0, at));
    Pause(std::chrono::milliseconds(faults_.splitPromptPauseMs));
    Send(encoded.substr(at));
}

void Terminal::Pause(std::chrono::milliseconds time) {
    std::this_thread::sleep_for(time);
}

void Terminal::BeginAnswer() {
    inAnswer_ = true;
    answerBytes_ = 0;
    if (faults_.telnetBurst > 0) {
        // Earlier output goes first, so that the burst stands between it and the answer. The burst
        // bypasses Encode() and does not count as answer bytes.
        Flush();
        Send(BurstBytes(faults_.telnetBurst));
    }
}

void Terminal::EndAnswer() {
    Flush();
    inAnswer_ = false;
}

// The flush comes first because Send() drops everything once closed_ is set. It can itself find
// the connection gone; CloseTransport() still runs then.
void Terminal::HangUp() {
    Flush();
    if (!closed_) {
        closed_ = true;
        CloseTransport();
    } else {
        CloseTransport();
    }
}

// A byte given back by Unget() comes first, then what is already in raw_, and only then is there a
// wait. The deadline limits waiting, not decoding: input that has arrived is returned even after
// the deadline.
Terminal::Next Terminal::NextData(unsigned char& data, Clock::time_point deadline,
                                  bool (*until)(const Terminal&)) {
    if (pushedBack_) {
        TakePushedBack(data);
        return Next::Data;
    }
    for (;;) {
        if (const auto decoded = DecodeReceived(data, until))
            return *decoded;
        if (const auto ended = ReceiveMore(deadline))
            return *ended;
    }
}

void Terminal::TakePushedBack(unsigned char& data) {
    data = *pushedBack_;
    pushedBack_.reset();
    // The byte's raw form joins the line that now reads it, so it is logged there. Setting
    // lastDataRaw_ allows another Unget() of the same byte.
    lastDataRaw_ = lineRaw_.size();
    lineRaw_ += pushedBackRaw_;
    lineRawTotal_ += pushedBackRaw_.size();
    pushedBackRaw_.clear();
    segmentStart_ = lineRaw_.size();
}

std::optional<Terminal::Next> Terminal::DecodeReceived(unsigned char& data,
                                                       bool (*until)(const Terminal&)) {
    while (rawAt_ < raw_.size()) {
        const unsigned char b = static_cast<unsigned char>(raw_[rawAt_++]);
        KeepRaw(b);
        unsigned char d = 0;
        switch (Decode(b, d)) {
        case Decoded::Nothing:
            continue;
        case Decoded::Data:
            data = d;
            // One data byte can have several raw bytes, as telnet sends a data byte 0xff twice.
            // All those since segmentStart_ belong to this byte, and Unget() has to take them back
            // together.
            lastDataRaw_ = segmentStart_;
            segmentStart_ = lineRaw_.size();
            return Next::Data;
        case Decoded::Command:
            NoteCommand();
            if (IsInterrupt())
                return Next::Interrupt;
            if (until && until(*this))
                return Next::Stopped;
            continue;
        }
    }
    raw_.clear();
    rawAt_ = 0;
    return std::nullopt;
}

void Terminal::NoteCommand() {
    // A command between lines is logged on its own; one inside a line stays in that line's raw
    // bytes.
    if (!lineStarted_) {
        if (log_)
            log_.Telnet(CommandName());
        lineRaw_.clear();
        lineRawTotal_ = 0;
    }
    // Keeps the command's bytes apart from the next data byte: after CR, a command and 'x',
    // Unget() takes back only the 'x'.
    segmentStart_ = lineRaw_.size();
}

std::optional<Terminal::Next> Terminal::ReceiveMore(Clock::time_point deadline) {
    // Prompts and echo must be out before the wait, or both sides could wait for each other.
    Flush();
    if (closed_)
        return Next::Closed;
    switch (ReceiveRaw(raw_, WaitUntil(deadline))) {
    case Receive::Closed:
        closed_ = true;
        return Next::Closed;
    case Receive::TimedOut:
        if (raw_.empty())
            return Next::TimedOut;
        break;
    case Receive::Data:
        break;
    }
    return std::nullopt;
}

// The count goes on past the limit, so the log gets the true length along with the bytes that were
// kept.
void Terminal::KeepRaw(unsigned char b) {
    ++lineRawTotal_;
    if (lineRaw_.size() < kMaxLogEntryBytes)
        lineRaw_ += static_cast<char>(b);
}

// Valid only for the byte NextData() has just returned, and before LogLine(), which empties
// lineRaw_ but leaves lastDataRaw_ as it was. There is room for one byte; a second call without a
// read between overwrites it.
void Terminal::Unget(unsigned char data) {
    pushedBack_ = data;
    pushedBackRaw_ = lineRaw_.substr(lastDataRaw_);
    lineRawTotal_ -= std::min(lineRawTotal_, pushedBackRaw_.size());
    lineRaw_.resize(lastDataRaw_);
    segmentStart_ = lineRaw_.size();
}

void Terminal::LogLine(std::string_view kind) {
    if (log_)
        log_.Line(kind, lineRaw_, lineRawTotal_);
    lineRaw_.clear();
    lineRawTotal_ = 0;
    segmentStart_ = 0;
    lineStarted_ = false;
}

Input Terminal::ReadLine(InputKind kind, std::chrono::milliseconds timeout) {
    if (closed_)
        return {Input::Status::Closed, {}};
    // One deadline covers the whole line, so typing does not extend it.
    const auto deadline = DeadlineAfter(timeout);
    const bool hidden = kind == InputKind::Password;
    if (hidden)
        SetLocalEcho(false);
    // The destructor turns local echo back on at every return below, including those after a
    // hang-up or an interrupt.
    struct Restore {
        Terminal& t;
        bool on;
        ~Restore() {
            if (on)
                t.SetLocalEcho(true);
        }
    } restore{*this, hidden};

    LineBeingRead line{hidden, {}};
    lineStarted_ = false;
    for (;;) {
        unsigned char c = 0;
        const Next next = NextData(c, deadline);
        if (next != Next::Data)
            return EndWithoutLine(next, kind);
        lineStarted_ = true;
        switch (EditLine(line, c)) {
        case LineEdit::Continue:
            continue;
        case LineEdit::Ended:
            if (c == '\r')
                SkipPairedLineEnd(deadline);
            return FinishLine(kind, line);
        case LineEdit::Interrupted:
            LogLine(KindName(kind));
            return {Input::Status::Interrupted, {}};
        case LineEdit::EndOfInput:
            LogLine(KindName(kind));
            return {Input::Status::EndOfInput, {}};
        }
    }
}

Input Terminal::EndWithoutLine(Next next, InputKind kind) {
    switch (next) {
    case Next::Closed:
        // lineStarted_ is set by the first data byte, so a connection that closes after telnet
        // commands alone logs no partial line.
        if (lineStarted_ && log_)
            log_.Line("partial", lineRaw_, lineRawTotal_);
        lineRaw_.clear();
        lineRawTotal_ = 0;
        return {Input::Status::Closed, {}};
    case Next::Interrupt:
        LogLine(KindName(kind));
        return {Input::Status::Interrupted, {}};
    case Next::TimedOut:
    case Next::Stopped:
    case Next::Data:
        break;
    }
    return {Input::Status::TimedOut, {}};
}

Terminal::LineEdit Terminal::EditLine(LineBeingRead& line, unsigned char c) {
    const bool echoTyping = Echoes() && !line.hidden;
    if (c == '\r' || c == '\n')
        return LineEdit::Ended;
    // Backspace and DEL erase whatever erase_ is set to. On an empty line nothing is echoed, which
    // leaves the prompt on the screen intact.
    if (c == erase_ || c == 0x08 || c == 0x7f) {
        if (!line.text.empty()) {
            line.text.pop_back();
            if (echoTyping)
                Echo("\b \b");
        }
        return LineEdit::Continue;
    }
    if (c == 0x15) { // kill the line
        if (echoTyping)
            for (size_t i = 0; i < line.text.size(); ++i)
                Echo("\b \b");
        line.text.clear();
        return LineEdit::Continue;
    }
    if (c == 0x03) {
        // This tests Echoes() and not echoTyping, so ^C shows during a password too.
        if (Echoes())
            Echo("^C\n");
        return LineEdit::Interrupted;
    }
    // Ctrl-D ends the input only on an empty line; after other characters it is stored like an
    // ordinary byte.
    if (c == 0x04 && line.text.empty())
        return LineEdit::EndOfInput;
    // A line of exactly kMaxLineLength characters is accepted; one more sets tooLong and rings the
    // bell once.
    if (line.text.size() < kMaxLineLength) {
        line.text += static_cast<char>(c);
        if (echoTyping && c >= 0x20)
            Echo(std::string_view(reinterpret_cast<const char*>(&c), 1));
    } else if (!line.tooLong) {
        line.tooLong = true; // the rest up to the line end is read and dropped
        if (Echoes())
            Echo("\a");
    }
    return LineEdit::Continue;
}

void Terminal::SkipPairedLineEnd(Clock::time_point deadline) {
    // CR LF and CR NUL end one line; any other byte after the CR begins the next.
    unsigned char next = 0;
    // Without this wait, an LF in a later packet would reach the next ReadLine() as an empty line.
    // If "ls\r" is followed by 'x', the 'x' goes back and starts the next line.
    if (NextData(next, std::min(deadline, Clock::now() + lineEndGrace)) == Next::Data &&
        next != '\n' && next != '\0')
        Unget(next);
}

Input Terminal::FinishLine(InputKind kind, const LineBeingRead& line) {
    // The line end is echoed for a hidden line too. Logging comes before the tooLong test, so
    // dropped lines are also recorded.
    if (Echoes())
        Echo("\n");
    LogLine(KindName(kind));
    if (line.tooLong)
        return {Input::Status::TooLong, {}};
    return {Input::Status::Line, line.text};
}

Input Terminal::ReadKey(std::chrono::milliseconds timeout) {
    if (closed_)
        return {Input::Status::Closed, {}};
    unsigned char c = 0;
    lineStarted_ = false;
    switch (NextData(c, DeadlineAfter(timeout))) {
    case Next::Closed:
        return {Input::Status::Closed, {}};
    case Next::TimedOut:
    case Next::Stopped:
        return {Input::Status::TimedOut, {}};
    case Next::Interrupt:
        LogLine("key");
        return {Input::Status::Interrupted, {}};
    case Next::Data:
        break;
    }
    lineStarted_ = true;
    // A client that sends whole lines sends "q\r\n": the line end belongs to the key.
    auto swallowLineEnd = [&](bool afterCr) {
        // Looks only at queued input and does not wait, so a lone key is returned at once. After
        // 'q', "\r\n" is dropped whole; in "q\rx" the CR is dropped and 'x' goes back; in "qx" the
        // 'x' goes back.
        unsigned char next = 0;
        if (!HasQueuedInput() || NextData(next, Clock::now()) != Next::Data)
            return;
        if (next == '\n' || (afterCr && next == '\0'))
            return;
        if (!afterCr && next == '\r') {
            if (HasQueuedInput() && NextData(next, Clock::now()) == Next::Data && next != '\n' &&
                next != '\0')
                Unget(next);
            return;
        }
        Unget(next);
    };
    if (c == '\r')
        swallowLineEnd(true);
    else if (c != '\n')
        swallowLineEnd(false);
    LogLine("key");
    if (c == 0x03)
        return {Input::Status::Interrupted, {}};
    return {Input::Status::Line, std::string(1, static_cast<char>(c))};
}

Terminal::Busy Terminal::WaitWhileBusy(int fd, Clock::time_point deadline) {
    Flush();
    for (;;) {
        if (closed_)
            return Busy::Gone;
        const auto left =
            std::chrono::duration_cast<std::chrono::milliseconds>(deadline - Clock::now());
        if (left.count() <= 0)
            return Busy::TimedOut;
        // With kMaxTypeAhead undecoded bytes waiting, the client's descriptor becomes -1, which
        // poll() ignores, and further input stays in the socket.
        const bool takeInput = ClientFd() >= 0 && raw_.size() - rawAt_ < kMaxTypeAhead;
        pollfd p[3] = {{fd, POLLIN, 0},
                       {takeInput ? ClientFd() : -1, POLLIN | POLLRDHUP, 0},
                       {StopFd(), POLLIN, 0}};
        // Waits of at most a second keep the value within int; the loop then works out the time
        // left again, as it does after EINTR.
        const int ready = ::poll(p, 3, static_cast<int>(std::min<long>(left.count(), 1000)));
        if (ready < 0 && errno != EINTR)
            return Busy::Gone;
        if (ready <= 0)
            continue;
        // The order decides when several are ready: the server's stop comes before the client, and
        // an interrupt or hang-up before the search's result.
        if (p[2].revents)
            return Busy::Gone;
        if (p[1].revents) {
            const size_t before = raw_.size();
            if (ReceiveRaw(raw_, std::chrono::milliseconds(0)) == Receive::Closed) {
                closed_ = true;
                return Busy::Gone;
            }
            // Ctrl-C or IAC IP among the new bytes stops the search; what came before it stays
            // typed ahead, the interrupt itself and what follows it are dropped.
            for (size_t i = std::max(before, rawAt_); i < raw_.size(); ++i) {
                const unsigned char b = static_cast<unsigned char>(raw_[i]);
                const bool ip =
                    b == 0xf4 && i > rawAt_ && static_cast<unsigned char>(raw_[i - 1]) == 0xff;
                if (b == 0x03 || ip) {
                    raw_.resize(ip ? i - 1 : i);
                    return Busy::Interrupted;
                }
            }
        }
        if (p[0].revents)
            return Busy::Ready;
    }
}

} // namespace trovanda::archie
