#include "telnet_notation.h"

#include <gtest/gtest.h>

#include <cstdio>

#include "telnet_codes.h"

namespace telnet_test {
namespace {

// The byte a command or option name stands for, or -1.
int NamedByte(std::string_view name) {
    for (int value = 0; value < 256; ++value) {
        const char* command = TelnetCommandText(value);
        const char* option = TelnetOptionText(value);
        if ((command && name == command) || (option && name == option))
            return value;
    }
    return -1;
}

std::string QuotedText(std::string_view token) {
    std::string bytes;
    for (size_t i = 1; i + 1 < token.size(); ++i) {
        char c = token[i];
        // A backslash right before the closing quote has nothing to escape and is kept as a plain
        // byte.
        if (c != '\\' || i + 2 >= token.size()) {
            bytes += c;
            continue;
        }
        char escape = token[++i];
        if (escape == 'r')
            bytes += '\r';
        else if (escape == 'n')
            bytes += '\n';
        else if (escape == 'x' && i + 2 < token.size()) {
            // For '\x41' i is 2 at the x: "41" gives byte 0x41, and i moves to the last digit for
            // the loop to step past. Digits that are not hex make stoi throw.
            bytes += static_cast<char>(std::stoi(std::string(token.substr(i + 1, 2)), nullptr, 16));
            i += 2;
        } else
            bytes += escape;
    }
    return bytes;
}

std::string TokenBytes(std::string_view token) {
    if (token.size() >= 2 && token.front() == '\'' && token.back() == '\'')
        return QuotedText(token);
    if (!token.empty() && token.find_first_not_of("0123456789") == std::string_view::npos) {
        int value = std::stoi(std::string(token));
        // A larger number, such as 256, is no byte and goes on to the name lookup.
        if (value <= 255)
            return std::string(1, static_cast<char>(value));
    }
    int named = NamedByte(token);
    if (named >= 0)
        return std::string(1, static_cast<char>(named));
    // This failure is not fatal: the caller carries on and the token adds no bytes.
    ADD_FAILURE() << "unknown token in telnet notation: " << token;
    return {};
}

// The byte must be unsigned, or 255 would be sign-extended and print as more than two hex digits.
void AppendQuotedByte(std::string& out, unsigned char byte) {
    if (byte == '\r')
        out += "\\r";
    else if (byte == '\n')
        out += "\\n";
    else if (byte == '\\' || byte == '\'') {
        out += '\\';
        out += static_cast<char>(byte);
    } else if (byte >= 0x20 && byte < 0x7f)
        out += static_cast<char>(byte);
    else {
        char hex[8];
        std::snprintf(hex, sizeof hex, "\\x%02x", byte);
        out += hex;
    }
}

void AppendWord(std::string& out, std::string_view word) {
    if (!out.empty())
        out += ' ';
    out += word;
}

std::string OptionWord(unsigned char option) {
    const char* name = TelnetOptionText(option);
    return name ? name : std::to_string(option);
}

} // namespace

std::string Bytes(std::string_view notation) {
    std::string bytes;
    size_t at = 0;
    while (at < notation.size()) {
        if (notation[at] == ' ') {
            ++at;
            continue;
        }
        size_t end = at;
        if (notation[at] == '\'') {
            // A quoted token runs to the next unescaped quote.
            for (end = at + 1; end < notation.size() && notation[end] != '\''; ++end) {
                if (notation[end] == '\\')
                    ++end;
            }
            ++end;
        }
        // Running on to the next blank keeps a *N suffix with its quoted text. An unclosed quote
        // can leave end past the input; find then returns npos and min brings it back to the size.
        end = std::min(notation.find(' ', end), notation.size());
        std::string_view token = notation.substr(at, end - at);
        int repeat = 1;
        size_t star = token.rfind('*');
        // In 'a'*300 the star follows the closing quote, so 'a' is repeated 300 times; in 'a*3' it
        // is text.
        if (star != std::string_view::npos && star + 1 < token.size() &&
            token.substr(star + 1).find_first_not_of("0123456789") == std::string_view::npos &&
            (token.front() != '\'' || token[star - 1] == '\'')) {
            repeat = std::stoi(std::string(token.substr(star + 1)));
            token = token.substr(0, star);
        }
        // Resolved once before repeating, so an unknown token is reported once, even with *0.
        std::string once = TokenBytes(token);
        for (int i = 0; i < repeat; ++i)
            bytes += once;
        at = end;
    }
    return bytes;
}

std::string DescribeText(std::string_view bytes) {
    std::string out = "'";
    for (unsigned char byte : bytes)
        AppendQuotedByte(out, byte);
    return out + "'";
}

std::string DescribeTelnet(std::string_view bytes) {
    std::string out;
    std::string text;
    auto flushText = [&] {
        if (!text.empty())
            AppendWord(out, DescribeText(text));
        text.clear();
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        unsigned char byte = static_cast<unsigned char>(bytes[i]);
        if (byte != kTelnetIac || i + 1 >= bytes.size()) {
            text += static_cast<char>(byte);
            continue;
        }
        flushText();
        unsigned char command = static_cast<unsigned char>(bytes[++i]);
        AppendWord(out, "IAC");
        const char* name = TelnetCommandText(command);
        AppendWord(out, name ? name : std::to_string(command));
        bool hasOption = command >= kTelnetSb && command <= kTelnetDont;
        if (hasOption && i + 1 < bytes.size()) {
            AppendWord(out, OptionWord(static_cast<unsigned char>(bytes[++i])));
            if (command == kTelnetSb) {
                // The subnegotiation's bytes as numbers, up to IAC SE.
                while (i + 1 < bytes.size() &&
                       !(static_cast<unsigned char>(bytes[i + 1]) == kTelnetIac &&
                         i + 2 < bytes.size() &&
                         static_cast<unsigned char>(bytes[i + 2]) == kTelnetSe))
                    AppendWord(out, std::to_string(static_cast<unsigned char>(bytes[++i])));
            }
        }
    }
    flushText();
    return out.empty() ? "(nothing)" : out;
}

} // namespace telnet_test
