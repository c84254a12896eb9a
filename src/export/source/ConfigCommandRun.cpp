/*
 * Runs device commands from table rows, so that an export supplies a row name and a Call.
 * RunExport finds the row; Run checks index and target, has BuildRequest lay out the bytes, sends
 * them, lets ReplyHolds judge the reply and converts it into the caller's record. The Call carries
 * inputs and results alike: reply, returned and the list count stay in it afterwards. Errors are
 * set where they are found and passed up as Failed. Run checks neither initialisation nor the user
 * index; Enter does.
 */
#include "export/source/ConfigCommandRun.h"

#include <stdlib.h>
#include <string.h>

#include <new>
#include <vector>

#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ListReply.h"
#include "module/config/ConfigBaseFun.h"

namespace cfgcmd {

namespace {

constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
constexpr SdkErrorCode kErrReply = NET_VIG_VERSIONNOMATCH;
constexpr SdkErrorCode kErrAlloc = 41;
constexpr SdkErrorCode kErrUnsupported = 23;
// A list's entries do not fit the caller's buffer or the reply buffer.
constexpr SdkErrorCode kErrListRoom = 43;

// Devices from version 3.0, build 2008-02-28 on take the newer commands.
constexpr uint32_t kNewCommandVersion = 0x0300209C;
// The header that addresses one interrogation room.
constexpr size_t kRoomHeaderBytes = 24;

// A request may carry a key: its bytes are wiped before the buffer is freed.
struct WipedBytes {
    std::vector<uint8_t> bytes;
    // Runs on normal returns and on unwinding alike. explicit_bzero, because a plain memset just
    // before a free may be optimised away.
    ~WipedBytes() {
        if (!bytes.empty()) explicit_bzero(bytes.data(), bytes.size());
    }
};

// Most significant byte first whatever the host order: 0x1111D2 goes out as 00 11 11 D2.
void AppendBE32(std::vector<uint8_t> &out, uint32_t v) {
    const uint8_t b[4] = {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
    out.insert(out.end(), b, b + 4);
}

// The request bytes of `row` for `c`; false with the last error set.
bool BuildRequest(const Row &row, const Call &c, std::vector<uint8_t> *out) {
    using cfgcmd::Request;
    switch (row.request) {
        case Request::None: break;
        case Request::Channel: AppendBE32(*out, (uint32_t)c.channel); break;
        case Request::ChannelWords:
            AppendBE32(*out, (uint32_t)c.channel);
            for (uint32_t i = 0; i < c.wordCount; ++i) AppendBE32(*out, c.words[i]);
            break;
        case Request::Words:
        case Request::WordsRecordCaller:
            for (uint32_t i = 0; i < c.wordCount; ++i) AppendBE32(*out, c.words[i]);
            break;
        // Index 2 becomes 02 00 00 00 here but 00 00 00 02 in ChannelIndexWord, so the two shapes
        // are not interchangeable.
        case Request::ChannelIndexByte:
            AppendBE32(*out, (uint32_t)c.channel);
            out->push_back((uint8_t)c.index);
            out->insert(out->end(), 3, 0);
            break;
        case Request::ChannelIndexWord:
            AppendBE32(*out, (uint32_t)c.channel);
            AppendBE32(*out, (uint32_t)c.index);
            break;
        case Request::Caller:
        case Request::CallerRecord: {
            const uint8_t *bytes = static_cast<const uint8_t *>(c.caller);
            if (c.callerLen) out->insert(out->end(), bytes, bytes + c.callerLen);
            break;
        }
        // One index byte and 23 zeros fill the header, so the words start at offset 24.
        case Request::Room:
            out->push_back((uint8_t)c.index);
            out->insert(out->end(), kRoomHeaderBytes - 1, 0);
            for (uint32_t i = 0; i < c.wordCount; ++i) AppendBE32(*out, c.words[i]);
            break;
        case Request::ChannelSlotWords:
        case Request::ChannelSlots:
            out->push_back((uint8_t)c.channel);
            out->insert(out->end(), 3, 0);
            for (uint32_t i = 0; i < c.wordCount; ++i) {
                // A word of 5 goes out as 00 00 00 05 for ChannelSlotWords and as 05 00 00 00 for
                // ChannelSlots, which keeps just the low byte.
                if (row.request == Request::ChannelSlotWords) {
                    AppendBE32(*out, c.words[i]);
                } else {
                    out->push_back((uint8_t)c.words[i]);
                    out->insert(out->end(), 3, 0);
                }
            }
            break;
        // Needs one word in the call, as words[0] is read without looking at wordCount. Channel 2
        // with value 7 gives 02 00 07 00.
        case Request::ChannelSlotValue: {
            const uint8_t slot[4] = {(uint8_t)c.channel, 0, (uint8_t)c.words[0], 0};
            out->insert(out->end(), slot, slot + 4);
            break;
        }
    }
    if (row.requestKind) {
        auto failed = [&](int32_t r) {
            // The row's convertError wins; without one, a positive converter result is itself the
            // error code and a negative one becomes the parameter error. So 17 is reported as 17,
            // and -1 as kErrParameter.
            SetSdkLastError(row.convertError ? row.convertError : (r > 0 ? r : kErrParameter));
            return false;
        };
        // A caller's newer record goes down to the row's older one first.
        std::vector<uint8_t> older;
        uint8_t *source = static_cast<uint8_t *>(c.source);
        size_t sourceLen = c.sourceLen;
        if (row.compat) {
            older.assign(row.requestKind->appSize, 0);
            // The older record is the first argument in both directions; kDirSet makes this call
            // fill it from the caller's newer one.
            const int32_t r = row.compat(older.data(), older.size(), source, sourceLen, cfg::kDirSet);
            if (r != 0) return failed(r);
            source = older.data();
            sourceLen = older.size();
        }
        auto append = [&](const cfg::RecordKind &kind, void *from, size_t fromLen) {
            // The offset is taken before the resize and the pointer after it, because growing the
            // vector can move its bytes.
            const size_t at = out->size();
            out->resize(at + kind.devSize, 0);
            return cfg::ConvertRecord(kind, out->data() + at, kind.devSize, static_cast<uint8_t *>(from), fromLen,
                                      cfg::kDirSet);
        };
        int32_t r = append(*row.requestKind, source, sourceLen);
        if (r != 0) return failed(r);
        if (row.secondKind) {
            if (!c.second) {
                SetSdkLastError(kErrParameter);
                return false;
            }
            r = append(*row.secondKind, c.second, c.secondLen);
            if (r != 0) return failed(r);
        }
    }
    // These bytes go behind the record, which is why the switch above wrote just the words for
    // this shape.
    if (row.request == Request::WordsRecordCaller && c.callerLen) {
        const uint8_t *bytes = static_cast<const uint8_t *>(c.caller);
        out->insert(out->end(), bytes, bytes + c.callerLen);
    }
    return true;
}

// The reply checks of `row` on `returned` bytes of `reply`.
bool ReplyHolds(const Row &row, const std::vector<uint8_t> &reply, uint32_t returned) {
    using cfgcmd::Reply;
    switch (row.reply) {
        case Reply::None:
        case Reply::Unchecked:
        case Reply::Raw:
        case Reply::Whole: return true;
        // Length and count are checked by the walk in ConvertList, which can tell a short reply
        // from a small target buffer.
        case Reply::List: return true;
        case Reply::Exact: return returned == row.replyLen;
        // Compares the reply's own first word with replyLen and ignores returned. A buffer left
        // untouched reads as 0 and fails for a non-zero replyLen.
        case Reply::Leading: return CfgLoadBE32(reply.data()) == row.replyLen;
        case Reply::ExactLeading: return returned == row.replyLen && CfgLoadBE32(reply.data()) == row.replyLen;
        case Reply::Counted: {
            if (returned < 4) return false;
            // 64 bits, so that a huge count cannot wrap: 0x40000000 entries of 20 bytes would come
            // to 0 in 32 bits.
            const uint64_t count = CfgLoadBE32(reply.data());
            return 4 + count * row.entrySize == returned;
        }
        case Reply::CountedPrefix: {
            if (returned < 4 || returned > reply.size()) return false;
            const uint64_t count = CfgLoadBE32(reply.data());
            // Trailing bytes are allowed: with 20-byte entries, a count of 3 passes with 64 or
            // 5124 bytes returned and fails with 60.
            return 4 + count * row.entrySize <= returned;
        }
        case Reply::CountedByte: {
            if (returned < 4) return false;
            const uint64_t count = reply[0];
            return 4 + count * row.entrySize == returned;
        }
    }
    return false;
}

// A List reply into the caller's buffer (c.target, c.targetLen bytes); the
// count is kept in the call even when the entries are refused.
Outcome ConvertList(const Row &row, Call &c) {
    int32_t r = 0;
    const ListWalk walk = ConvertListReply(*row.replyKind, row.entrySize, c.reply.data(), c.returned, row.replyLen,
                                           static_cast<uint8_t *>(c.target), c.targetLen, &c.listCounted,
                                           &c.listCount, &r);
    switch (walk) {
        case ListWalk::Done: return Outcome::Done;
        case ListWalk::Short: return Fail(kErrReply);
        case ListWalk::NoRoom: return Fail(kErrListRoom);
        case ListWalk::Converter: break;
    }
    return Fail(row.convertError ? row.convertError : (r > 0 ? r : kErrParameter));
}

// One record (`size` bytes) with the channel and optional index: the record
// a get converts the reply into, or the one a set converts the request from.
BOOL OneRecord(const char *name, LONG u, LONG channel, int32_t index, void *record, size_t size, bool set) {
    if (!record) return ExportFailure(kErrParameter);
    Call c = For(u, channel);
    c.index = index;
    (set ? c.source : c.target) = record;
    (set ? c.sourceLen : c.targetLen) = size;
    return RunExport(name, c);
}

}  // namespace


SdkErrorCode LastError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

Outcome Fail(SdkErrorCode code) {
    SetSdkLastError(code);
    return Outcome::Failed;
}




// Sends the row's command for `c`, checks the reply and converts it.
Outcome Run(const Row &row, Call &c) {
    // A negative indexMax switches the check off. Otherwise the limit is inclusive: 3 accepts 0 to
    // 3.
    if (row.indexMax >= 0 && (c.index < 0 || c.index > row.indexMax)) return Fail(kErrParameter);
    // A row with a compat step converts into the caller's newer record, whose size that step checks.
    const bool list = row.reply == cfgcmd::Reply::List;
    // Refuses a target too small for the record before anything is sent. What a List needs depends
    // on the count received, so ConvertList reports lack of room later.
    if (row.replyKind && (!c.target || (!list && !row.compat && c.targetLen < row.replyKind->appSize)))
        return Fail(kErrParameter);
    try {
        WipedBytes wiped;
        std::vector<uint8_t> &request = wiped.bytes;
        // BuildRequest has already set the error; setting one here would overwrite it.
        if (!BuildRequest(row, c, &request)) return Outcome::Failed;
        if (row.reply == cfgcmd::Reply::Whole) {
            // The command layer allocates the reply buffer (bounded by its limit) and hands it over.
            void *whole = nullptr;
            uint32_t wholeLen = 0;
            const int32_t sent = CommandWithUser(c.user, row.command, request.empty() ? nullptr : request.data(),
                                                 (uint32_t)request.size(), row.timeOutMs, whole, wholeLen);
            if (sent != 0) return Outcome::Failed;
            // Frees the buffer also when the copy below throws. It must come from malloc, as free
            // releases it.
            struct Release {
                void *p;
                ~Release() { free(p); }
            } release{whole};
            const uint8_t *bytes = static_cast<const uint8_t *>(whole);
            if (bytes && wholeLen) c.reply.assign(bytes, bytes + wholeLen);
            else c.reply.clear();
            c.returned = (uint32_t)c.reply.size();
            // Whole skips the reply checks and the conversion; the caller of Run reads the bytes
            // from c.reply.
            return Outcome::Done;
        }
        const bool raw = row.reply == cfgcmd::Reply::Raw;
        const uint32_t replyLen = raw ? (uint32_t)c.targetLen : row.replyLen;
        // Zero-filled, so bytes that did not arrive read as 0 in the checks and the conversion.
        // Raw needs no buffer here, since the send gets c.target itself.
        c.reply.assign(raw ? 0 : replyLen, 0);
        void *replyBuf = raw ? c.target : (replyLen ? c.reply.data() : nullptr);
        c.returned = 0;
        const int32_t sent = SimpleCommandToDvr(c.user, row.command, request.empty() ? nullptr : request.data(),
                                                (uint32_t)request.size(), row.timeOutMs, replyBuf, replyLen,
                                                (replyLen || raw) ? &c.returned : nullptr);
        if (sent != 0) {
            // Leaves the last error at 23 and lets the caller try another row.
            if (row.unsupportedFallback && LastError() == kErrUnsupported) return Outcome::Unsupported;
            return Outcome::Failed;
        }
        // Must come before the conversion, which is given the buffer's full size rather than
        // returned and would take missing bytes as zeros.
        if (!ReplyHolds(row, c.reply, c.returned)) return Fail(kErrReply);
        if (list) return ConvertList(row, c);
        if (row.replyKind) {
            auto failed = [&](int32_t r) {
                return Fail(row.convertError ? row.convertError : (r > 0 ? r : kErrParameter));
            };
            if (row.compat) {
                // The device's older record, then the older application record up to the caller's newer one.
                std::vector<uint8_t> older(row.replyKind->appSize, 0);
                // The reverse of BuildRequest, where compat runs first. If this step fails, compat
                // is skipped and c.target stays untouched.
                int32_t r = cfg::ConvertRecord(*row.replyKind, c.reply.data(), c.reply.size(), older.data(),
                                               older.size(), cfg::kDirGet);
                if (r == 0)
                    r = row.compat(older.data(), older.size(), static_cast<uint8_t *>(c.target), c.targetLen,
                                   cfg::kDirGet);
                if (r != 0) return failed(r);
            } else {
                const int32_t r = cfg::ConvertRecord(*row.replyKind, c.reply.data(), c.reply.size(),
                                                     static_cast<uint8_t *>(c.target), c.targetLen, cfg::kDirGet);
                if (r != 0) return failed(r);
            }
        }
        return Outcome::Done;
    } catch (const std::bad_alloc &) {
        return Fail(kErrAlloc);
    }
}

// Without resetsLastError, success leaves the last error as it was.
BOOL Finish(const Row &row) { return row.resetsLastError ? ExportSuccess() : TRUE; }

// Runs the named row to the export's result.
BOOL RunExport(const char *name, Call &c) {
    const Row *row = cfgcmd::FindRow(name);
    if (!row) return ExportFailure(kErrParameter);
    // Unsupported also ends as FALSE here; an export with a fallback has to call Run itself to see
    // it.
    return Run(*row, c) == Outcome::Done ? Finish(*row) : FALSE;
}

// A plain compare works because the version sits above the build date: 0x0300 is 3.0, and 0x209C
// is 8 x 1024 + 2 x 64 + 28, for 2008-02-28.
bool NewDevice(LONG u) { return GetUserCtrl()->GetDevVersion(u) >= kNewCommandVersion; }

// The common first steps: initialised, and a valid user.
bool Enter(LONG u) { return ExportInitialised() && GetUserCtrl()->CheckUserIndex(u) == 0; }

Call For(LONG u, LONG channel) {
    Call c;
    c.user = u;
    c.channel = channel;
    return c;
}

// A call whose request is the channel alone (or nothing).
BOOL ChannelOnly(const char *name, LONG u, LONG channel) {
    // The row decides whether the channel is sent: Request::Channel writes it, Request::None
    // leaves the request empty.
    Call c = For(u, channel);
    return RunExport(name, c);
}


// Does not call Enter; an export that needs those checks makes them first.
BOOL GetRecord(const char *name, LONG u, LONG channel, int32_t index, void *record, size_t size) {
    return OneRecord(name, u, channel, index, record, size, false);
}

// The size reaches the converter or the compat step as sourceLen; Run's own size test covers
// targets alone.
BOOL SetRecord(const char *name, LONG u, LONG channel, int32_t index, void *record, size_t size) {
    return OneRecord(name, u, channel, index, record, size, true);
}

}  // namespace cfgcmd
