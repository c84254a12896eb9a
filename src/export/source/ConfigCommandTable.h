// The one-command configuration exports as rows: each row is one device
// command of one export (an export with a newer and an older command has a
// row per command) with its request form, the record converted into the
// request, the reply length and how it is checked, the record the reply is
// converted into, the time-out and the columns of the exports that differ
// from the common steps. One interpreter (RunConfigCommand) sends any row.
#ifndef CONFIG_COMMAND_TABLE_H
#define CONFIG_COMMAND_TABLE_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/RecordEngine.h"

namespace cfgcmd {

// What goes in front of the request record.
enum class Request : uint8_t {
    None,              // nothing (the record alone, if any)
    Channel,           // the channel as a big-endian word
    ChannelWords,      // the channel, then the export's words
    Words,             // the export's words
    ChannelIndexByte,  // the channel, the index as one byte, three zero bytes
    ChannelIndexWord,  // the channel, the index as a big-endian word
    Caller,            // the caller's bytes unchanged (they may be empty)
    Room,              // a 24-byte room header (the index as byte 0, 23 zero bytes), then the export's words
    CallerRecord,      // the caller's bytes unchanged, then the record
    WordsRecordCaller, // the export's words, the record, then the caller's bytes (pictures behind their record)
    ChannelSlotWords,  // the channel's low byte and three zero bytes, then the export's words
    ChannelSlots,      // the channel's low byte, then each word's low byte, each in a 4-byte slot
                       // whose other three bytes are 0 (no words: the channel's slot alone)
    ChannelSlotValue,  // the channel's low byte, a zero byte, the first word's low byte, a zero byte
};

// How the reply is checked (error 6 when it fails).
enum class Reply : uint8_t {
    None,          // no reply content is read
    Unchecked,     // the reply buffer is read; the returned length is not checked
    Exact,         // the returned length must be the reply length
    Leading,       // the reply's leading big-endian length must be the reply length
    ExactLeading,  // both
    Counted,       // a big-endian count, then that many entries: exactly 4 + count x entry bytes
    Raw,           // the returned bytes go to the caller unchanged
    CountedPrefix,  // a big-endian count, then at least that many entries among the returned bytes (unused
                    // entries may follow)
    Whole,         // the whole reply, whatever its length, received into a buffer of the command layer and
                   // handed over in Call::reply (files and pictures the export stores itself)
    CountedByte,   // the count in the first byte, entries from byte 4: exactly 4 + count x entry bytes
    List,          // a head of `entrySize` bytes whose last word is a big-endian count, then that many device
                   // records of the reply kind, each converted into the next record of the caller's buffer
};

// Converts an older application record (the row's record) to the newer one
// the caller holds (direction 1, cfg::kDirGet) or back (0): 0 or an error code.
typedef int32_t (*CompatFn)(uint8_t *older, size_t olderLen, uint8_t *newer, size_t newerLen, int32_t direction);

struct Row {
    const char *name;           // the export; "/old" marks the older command's row
    uint32_t command;
    Request request;
    const cfg::RecordKind *requestKind;  // the caller's record converted into the request (a set)
    uint32_t replyLen;          // reply buffer bytes
    Reply reply;
    uint32_t entrySize;         // Counted: bytes per entry; List: bytes of the head in front of the entries
    const cfg::RecordKind *replyKind;    // the record the reply converts into (a get)
    const cfg::RecordKind *secondKind;   // a second record of the caller's (Call::second) converted into the
                                         // request behind the first; null: none
    uint32_t timeOutMs;         // 0: the command's default
    bool resetsLastError;       // success sets the last error to 0
    int32_t convertError;       // 0: a converter failure keeps its error; else it becomes this error
    int32_t indexMax;           // -1: no index range; else the index must be 0..indexMax (error 17)
    bool unsupportedFallback;   // the device's "not supported" (error 23) is answered from a built-in table
    CompatFn compat;            // null: the caller's record is the row's record; else the caller holds the newer
                                // record, converted from (a get) or into (a set) the row's older record
};

// A row with the common columns: no second request record, default
// time-out, success resets the last error, converter errors kept, no index
// range, no fallback, no compat step.
constexpr Row R(const char *name, uint32_t command, Request request, const cfg::RecordKind *requestKind,
                uint32_t replyLen, Reply reply, const cfg::RecordKind *replyKind) {
    return {name, command, request, requestKind, replyLen, reply, 0, replyKind, nullptr, 0, true, 0, -1, false,
            nullptr};
}
// A request of two caller's records: the row's record, then `second`.
constexpr Row WithSecond(Row r, const cfg::RecordKind *second) {
    r.secondKind = second;
    return r;
}
// An older command's row whose record the caller holds in its newer form.
constexpr Row WithCompat(Row r, CompatFn compat) {
    r.compat = compat;
    return r;
}
constexpr Row WithIndex(Row r, int32_t max) {
    r.indexMax = max;
    return r;
}
constexpr Row WithConvertError(Row r, int32_t error) {
    r.convertError = error;
    return r;
}
constexpr Row WithTimeOut(Row r, uint32_t ms) {
    r.timeOutMs = ms;
    return r;
}
constexpr Row WithoutReset(Row r) {
    r.resetsLastError = false;
    return r;
}

// One export family's rows.
typedef const Row *(*RowTable)(size_t *count);

// The families' row tables, each in a source file of its own.
const Row *ConfigRows(size_t *count);  // configuration exports (this file's rows)
const Row *AlarmHostRows(size_t *count);  // alarm-host exports (AlarmHostCommandRows.cpp)
const Row *ToolsRows(size_t *count);   // device control exports (ToolsCommandRows.cpp)
const Row *InquestDvrRows(size_t *count);  // interrogation-room recorder exports
const Row *RaidRows(size_t *count);        // storage-array exports
const Row *MatrixTableRows(size_t *count);  // matrix tables, lists, united matrices and scenes
const Row *FaceRows(size_t *count);  // face black lists, face and snapshot databases (FaceCommandRows.cpp)
const Row *WallRows(size_t *count);  // video-wall controllers (WallCommandRows.cpp)
const Row *MobileRows(size_t *count);  // mobile-device dial parameters, SMS, pushed pictures
const Row *TransferRows(size_t *count);  // transfer exports of one command
const Row *MatrixRows(size_t *count);  // matrix controllers and matrix decoders (MatrixCommandRows.cpp)
const Row *DecoderRows(size_t *count);  // decoder and matrix-decoder exports

// Every family's table.
const RowTable *RowTables(size_t *count);
// The row of an export (or of "export/old") in any family; null when there is none.
const Row *FindRow(const char *name);

// Every row of every family is consistent: names unique across families, kinds valid, reply lengths where a
// reply is read.
bool ValidateRows(std::string *why);

}  // namespace cfgcmd

#endif  // CONFIG_COMMAND_TABLE_H
