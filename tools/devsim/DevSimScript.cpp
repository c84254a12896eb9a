// Script text for the simulator: one reply row per line.
#include <errno.h>
#include <stdlib.h>

#include <sstream>

#include "DevSim.h"

namespace devsim {
namespace {

// Base 0 lets the prefix pick the radix: "16" and "0x10" both give 16, while "010" is octal and
// gives 8. `limit` is inclusive, and `*out` is written only on success.
bool ParseNumber(const std::string &text, uint64_t limit, uint64_t *out) {
    // strtoull accepts a sign and wraps negatives, so "-1" would become the largest value and pass
    // a UINT64_MAX limit.
    if (text.empty() || text[0] == '-' || text[0] == '+') return false;
    char *end = nullptr;
    // strtoull sets errno on overflow but does not clear it on success, so a stale value would
    // reject a good number.
    errno = 0;
    unsigned long long v = strtoull(text.c_str(), &end, 0);
    if (errno != 0 || end == text.c_str() || *end != '\0' || v > limit) return false;
    *out = v;
    return true;
}

// Two digits make one byte, high nibble first, in either case and without separators: "0aFF" gives
// 0x0A, 0xFF. An odd length leaves `*out` untouched; a bad digit leaves the bytes decoded before
// it.
bool ParseHex(const std::string &text, std::vector<uint8_t> *out) {
    if (text.size() % 2 != 0) return false;
    out->clear();
    for (size_t i = 0; i < text.size(); i += 2) {
        auto nibble = [](char c) -> int {
            if (c >= '0' && c <= '9') return c - '0';
            if (c >= 'a' && c <= 'f') return c - 'a' + 10;
            if (c >= 'A' && c <= 'F') return c - 'A' + 10;
            return -1;
        };
        int hi = nibble(text[i]), lo = nibble(text[i + 1]);
        if (hi < 0 || lo < 0) return false;
        out->push_back((uint8_t)(hi << 4 | lo));
    }
    return true;
}

bool ParseFault(const std::string &text, Fault *out) {
    static const struct {
        const char *name;
        Fault fault;
    } kFaults[] = {{"none", Fault::None},   {"silence", Fault::Silence},    {"close", Fault::Close},
                   {"reset", Fault::Reset}, {"short", Fault::ShortReply}, {"partial", Fault::PartialReply}};
    for (const auto &f : kFaults) {
        if (text == f.name) {
            *out = f.fault;
            return true;
        }
    }
    return false;
}

enum class Target { Command, Default, Raw };

// Parses the words after the row target; false with the offending word.
bool ParseRow(std::istringstream &words, Reply *reply, std::string *bad) {
    std::string key;
    // Words apply in order, so a repeated key overwrites its earlier value. On failure `*reply`
    // keeps what was already set, and the caller must discard it.
    while (words >> key) {
        uint64_t n = 0;
        std::string arg;
        // Takes the next word as the argument of `key` and leaves its value in `n`. A missing word
        // fails like a malformed one.
        auto number = [&](uint64_t limit) {
            if (!(words >> arg) || !ParseNumber(arg, limit, &n)) {
                *bad = key + " " + arg;
                return false;
            }
            return true;
        };
        if (key == "status") {
            if (!number(UINT32_MAX)) return false;
            reply->status = (uint32_t)n;
        } else if (key == "value") {
            if (!number(UINT32_MAX)) return false;
            reply->value = (uint32_t)n;
        } else if (key == "delay") {
            if (!number(3600000)) return false;
            reply->delayMs = (uint32_t)n;
        } else if (key == "cut") {
            if (!number(UINT32_MAX)) return false;
            reply->cutAt = (uint32_t)n;
        } else if (key == "length") {
            if (!number(UINT32_MAX)) return false;
            // The flag records that a length was given, which keeps "length 0" distinct from a row
            // without the word.
            reply->overrideLength = true;
            reply->totalLength = (uint32_t)n;
        } else if (key == "chunk") {
            if (!number(UINT32_MAX)) return false;
            // `number` checks only an upper limit, so zero has to be refused here.
            if (n == 0) {
                *bad = "chunk 0";
                return false;
            }
            reply->stream.chunk = (uint32_t)n;
        } else if (key == "content") {
            if (!(words >> arg) || !ParseHex(arg, &reply->content)) {
                *bad = key + " " + arg;
                return false;
            }
        } else if (key == "fault") {
            if (!(words >> arg) || !ParseFault(arg, &reply->fault)) {
                *bad = key + " " + arg;
                return false;
            }
        } else if (key == "stream") {
            // Takes two arguments, the kind and then the byte count: "stream framed 0x1000" sets
            // `framed` and 4096 bytes.
            if (!(words >> arg) || (arg != "raw" && arg != "framed")) {
                *bad = key + " " + arg;
                return false;
            }
            reply->stream.framed = arg == "framed";
            if (!number(UINT64_MAX)) return false;
            reply->stream.bytes = n;
        } else if (key == "hostorder") {
            reply->hostOrder = true;
        } else if (key == "prefixed") {
            reply->lengthPrefixed = true;
        } else if (key == "rawafter") {
            reply->rawAfter = true;
        } else if (key == "closeafter") {
            reply->closeAfter = true;
        } else {
            *bad = key;
            return false;
        }
    }
    return true;
}

}  // namespace

bool LoadScript(Simulator &simulator, const std::string &text, std::string *error) {
    std::istringstream lines(text);
    std::string line;
    int number = 0;
    while (std::getline(lines, line)) {
        // Blank and comment lines count too, so the reported number matches the line in the text.
        ++number;
        // The cut comes before the split into words, so a '#' inside a word also ends the row:
        // "status 5#x" reads as status 5.
        if (size_t hash = line.find('#'); hash != std::string::npos) line.erase(hash);
        std::istringstream words(line);
        std::string first;
        if (!(words >> first)) continue;
        auto fail = [&](const std::string &why) {
            if (error) *error = "line " + std::to_string(number) + ": " + why;
            return false;
        };
        Target target;
        uint64_t command = 0;
        if (first == "cmd") {
            std::string code;
            if (!(words >> code) || !ParseNumber(code, UINT32_MAX, &command)) return fail("bad command " + code);
            target = Target::Command;
        } else if (first == "default") {
            target = Target::Default;
        } else if (first == "raw") {
            target = Target::Raw;
        } else {
            return fail("unknown row " + first);
        }
        // A fresh reply for each row keeps settings from leaking into the next one.
        Reply reply;
        std::string bad;
        // The whole row is parsed before the switch, so a bad row installs nothing.
        if (!ParseRow(words, &reply, &bad)) return fail("bad word " + bad);
        switch (target) {
            // The cast loses nothing, because ParseNumber capped the code at UINT32_MAX.
            case Target::Command: simulator.SetReply((uint32_t)command, reply); break;
            case Target::Default: simulator.SetDefaultReply(reply); break;
            case Target::Raw: simulator.SetRawReply(reply); break;
        }
    }
    return true;
}

}  // namespace devsim
