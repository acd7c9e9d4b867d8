// A session's terminal: the text going out and the lines and keys coming in, over a telnet
// connection or standard input and output. The command interpreter and the login dialogue see
// only this interface. The base class does what both kinds share: line assembly (CR LF, CR NUL,
// a bare CR and a bare LF each end a line), erase and echo, the command log, and the fault
// switches on prompts and answers; a subclass moves the raw bytes.
#pragma once

#include "archie/command_log.h"
#include "archie/fault_switches.h"

#include <chrono>
#include <optional>
#include <string>
#include <string_view>

namespace trovanda::archie {

enum class InputKind { Login, Password, Command, Help, Key };

struct Input {
    // TooLong: the line had more than kMaxLineLength characters and was dropped.
    enum class Status { Line, Closed, TimedOut, Interrupted, EndOfInput, TooLong } status;
    std::string text; // the line without its line end, or the key
};

class Terminal {
  public:
    Terminal(const FaultSwitches& faults, CommandLog::Writer log);
    virtual ~Terminal() = default;
    Terminal(const Terminal&) = delete;
    Terminal& operator=(const Terminal&) = delete;

    // Text with '\n' line ends; buffered until Flush() or the next read.
    void Write(std::string_view text);
    // An archie prompt: flushed at once, subject to the stall and split faults.
    void WritePrompt(std::string_view prompt);
    void Flush();

    // The output between these two calls is a find answer (the close and burst faults).
    void BeginAnswer();
    void EndAnswer();

    Input ReadLine(InputKind kind, std::chrono::milliseconds timeout);
    Input ReadKey(std::chrono::milliseconds timeout);

    bool closed() const { return closed_; }
    // Ends the session from this side (after "# Bye.", or a refused login).
    void HangUp();

    // The terminal type and size the other side reported; "" and 0 when it did not.
    virtual std::string terminalType() const = 0;
    virtual int rows() const = 0;
    virtual int columns() const = 0;

    // A pause between the output before a prompt and the prompt itself, so that a client reading
    // in small blocks finds the prompt at the start of a block of its own.
    void SetPromptGap(std::chrono::milliseconds gap) { promptGap_ = gap; }

    // The erase character of "stty erase" (DEL by default; backspace always erases too).
    void SetEraseCharacter(char c) { erase_ = c; }

    // While a search runs: waits until `fd` is readable, the deadline passes, the client
    // interrupts (Ctrl-C or telnet IP) or the client is gone. Other input is kept (up to
    // kMaxTypeAhead bytes) for the next prompts.
    enum class Busy { Ready, TimedOut, Interrupted, Gone };
    Busy WaitWhileBusy(int fd, std::chrono::steady_clock::time_point deadline);

  protected:
    enum class Receive { Data, Closed, TimedOut };
    enum class Decoded { Nothing, Data, Command };

    // Sends bytes as they are; false when the connection is gone.
    virtual bool SendRaw(std::string_view bytes) = 0;
    // Appends what arrives within the timeout to `into`.
    virtual Receive ReceiveRaw(std::string& into, std::chrono::milliseconds timeout) = 0;
    // Turns one received byte into data or part of a command; a finished command is named by
    // CommandName() and may be answered with SendRaw().
    virtual Decoded Decode(unsigned char raw, unsigned char& data) = 0;
    virtual std::string CommandName() const { return {}; }
    virtual bool IsInterrupt() const { return false; } // the last command was IP
    virtual std::string Encode(std::string_view text) const = 0;
    virtual bool Echoes() const = 0;
    virtual void SetLocalEcho(bool) {}
    virtual void CloseTransport() = 0;
    // Waits (for the stall and split faults); may end early when the connection ends.
    virtual void Pause(std::chrono::milliseconds time);
    // The descriptors WaitWhileBusy() watches for the client's input and for the server's
    // stop; -1 where there is none (a pipe's end of input must not end a search).
    virtual int ClientFd() const { return -1; }
    virtual int StopFd() const { return -1; }

    // Runs Decode() over what has arrived until a data byte is there. Interrupt: an IP
    // command arrived.
    // Stopped: `until` became true after a command.
    enum class Next { Data, Closed, TimedOut, Interrupt, Stopped };
    Next NextData(unsigned char& data, std::chrono::steady_clock::time_point deadline,
                  bool (*until)(const Terminal&) = nullptr);
    // Gives the last data byte back to be read again, with its raw bytes.
    void Unget(unsigned char data);
    // The telnet commands of the burst fault; nothing where there is no telnet.
    virtual std::string BurstBytes(size_t) const { return {}; }
    bool HasQueuedInput() const { return rawAt_ < raw_.size() || pushedBack_.has_value(); }

    CommandLog::Writer log_;

  private:
    void TakePushedBack(unsigned char& data);
    // Decodes what has arrived; nothing once it is all used up.
    std::optional<Next> DecodeReceived(unsigned char& data, bool (*until)(const Terminal&));
    void NoteCommand();
    // Waits for more bytes; Closed or TimedOut when none will come.
    std::optional<Next> ReceiveMore(std::chrono::steady_clock::time_point deadline);

    struct LineBeingRead {
        bool hidden; // a password: typing is not echoed
        std::string text;
        bool tooLong = false;
    };
    enum class LineEdit { Continue, Ended, Interrupted, EndOfInput };
    LineEdit EditLine(LineBeingRead& line, unsigned char c);
    Input EndWithoutLine(Next next, InputKind kind);
    void SkipPairedLineEnd(std::chrono::steady_clock::time_point deadline);
    Input FinishLine(InputKind kind, const LineBeingRead& line);

    void Echo(std::string_view text);
    void Send(std::string text);
    void LogLine(std::string_view kind);
    void SendBurst();

    const FaultSwitches& faults_;
    std::string out_;  // encoded output not yet sent
    std::string raw_;  // received bytes not yet decoded
    size_t rawAt_ = 0; // decoding position in raw_
    void KeepRaw(unsigned char b);

    std::string lineRaw_;     // the raw bytes of the line being read, up to kMaxLogEntryBytes
    size_t lineRawTotal_ = 0; // all raw bytes of that line, kept or not
    size_t segmentStart_ =
        0; // where in lineRaw_ the bytes after the last data byte or command begin
    size_t lastDataRaw_ = 0; // where in lineRaw_ the raw bytes of the last data byte begin
    bool lineStarted_ = false;
    std::optional<unsigned char> pushedBack_;
    std::string pushedBackRaw_;
    bool closed_ = false;
    bool inAnswer_ = false;
    size_t answerBytes_ = 0;
    int prompts_ = 0;
    char erase_ = 0x7f;
    std::chrono::milliseconds promptGap_{0};
};

} // namespace trovanda::archie
