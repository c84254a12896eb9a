// The search commands and their record formats: for every command of the
// record-file and log searches, the condition the session keeps, the request
// content it sends, the device's result record and how one result record
// becomes the application's record.
//
// Requests and records are record kinds of the record interpreter
// (module/config/RecordEngine.h): a request is the "set" direction of its kind
// (condition -> device bytes), a result record the "get" direction (device
// bytes -> application record). Nothing here keeps state; the search session
// owns the buffers.
#ifndef SEARCH_FORMATS_H
#define SEARCH_FORMATS_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace search {

// The two search modules: kind 0 record files, kind 1 logs.
constexpr int32_t kSearchKindFile = 0;
constexpr int32_t kSearchKindLog = 1;

// Device command codes of the searches.
enum SearchCommand : uint32_t {
    CMD_FINDFILE = 0x30100,
    CMD_FINDFILE_V30 = 0x111040,
    CMD_INQUEST_FINDFILE = 0x30D06,
    CMD_INQUEST_FINDFILE_V30 = 0x30D21,
    CMD_FINDFILE_BYEVENT = 0x90413,
    CMD_SMART_SEARCH = 0x1110C1,
    CMD_FIND_IPSAN_DIRECTORY = 0x1110F0,
    CMD_FINDPICTURE = 0x111148,
    CMD_FIND_RECORD_LABEL = 0x111158,
    CMD_FIND_BLACKLIST = 0x115004,
    CMD_FIND_SNAPPICTURE = 0x11500A,
    CMD_ADVANCE_FIND_SNAPPICTURE = 0x11500B,
    CMD_FINDFILE_PCNVR = 0x116003,
    CMD_FINDLOG = 0x30E00,
    CMD_FINDLOG_V30 = 0x111000,
    CMD_FINDLOG_SMART = 0x111001,
    CMD_FINDLOG_MATRIX = 0x111002,
    CMD_FIND_ALARMHOST_LOG = 0x111003,
    CMD_FIND_FACEMATCH_ALARM = 0x11500C,
    CMD_FIND_DATABASE = 0x11501F,
};

// Single picture by name (one command, not a search session).
constexpr uint32_t CMD_GET_PICTURE = 0x111149;

// Statuses of a find-next.
enum FindNextStatus : int32_t {
    FIND_NEXT_FOUND = 1000,
    FIND_NEXT_NOTHING = 1001,
    FIND_NEXT_SEARCHING = 1002,
    FIND_NEXT_NO_MORE = 1003,
    FIND_NEXT_FAILED = 1004,
};

// Search status word of a data packet on the search link.
enum SearchPacketStatus : uint32_t {
    SEARCH_PACKET_SEARCHING = 25,
    SEARCH_PACKET_DONE = 26,
    SEARCH_PACKET_RECORDS = 27,
};

// How the length given with a condition is checked.
enum class ConditionLength : uint8_t {
    AtMost,  // any length up to the condition size is copied
    Exact,   // the length must be the condition size
    Fixed,   // any length is taken; the condition size at most is copied
};

// One application layout of a result record: the caller's record size that
// selects it (0: any size) and the kind that converts it.
struct RecordLayout {
    uint32_t apiSize;
    const cfg::RecordKind *kind;
};

struct SearchCommandInfo {
    uint32_t command;
    int32_t kind;                    // kSearchKindFile or kSearchKindLog
    const char *name;
    // The session's condition area: SearchFileCondition (148 bytes) or SearchLogCondition (112) for the
    // general commands, areas of their own for the others.
    uint32_t conditionSize;
    ConditionLength lengthRule;
    uint32_t requestSize;
    uint32_t recordSize;             // the device's SearchResultRecord (one slot of the record array)
    uint32_t capacity;               // most records a session keeps
    const cfg::RecordKind *request;  // condition -> request content
    const RecordLayout *layouts;
    uint32_t layoutCount;
    // Log searches convert only the caller sizes of their layouts; any other
    // size is left unconverted. File searches take every size.
    bool sizeSelects;
};

// The command's row for a search kind, or null.
const SearchCommandInfo *FindSearchCommand(int32_t kind, uint32_t command);
// Every row (tests, validation).
const SearchCommandInfo *SearchCommands(size_t *count);

// Copies the caller's condition into `area` (info.conditionSize bytes, zeroed
// first) under the command's length rule and applies the fixed rewrites
// (record files: file type 7 with second option 0 becomes 9; smart log: the
// types 4 and 162). 0, or 17 for a null condition or a wrong length.
int32_t StoreSearchCondition(const SearchCommandInfo &info, const void *condition, uint32_t length, uint8_t *area);

// Writes the request content of the stored condition into `request`
// (info.requestSize bytes); the length is info.requestSize. 0 or an error code.
int32_t BuildSearchRequest(const SearchCommandInfo &info, const uint8_t *condition, uint8_t *request);

// A push-mode request carries the session's handle as a 16-bit big-endian
// value: in place of bytes 84 and 85 of the V30 file search, else behind the
// content with two zero bytes. `content` has room for `length` + 4 bytes;
// returns the new length.
uint32_t AddPushHandle(uint32_t command, int32_t handle, uint8_t *content, uint32_t length);

// The layout of a caller's record size, or null when the command does not
// take that size (log searches with size-selected layouts).
const RecordLayout *SelectRecordLayout(const SearchCommandInfo &info, uint32_t apiSize);

// Converts one device record (`length` bytes received, at most the record
// size) into `api` (the layout's application size). Bytes the device did not
// send read as zero. 0, or the interpreter's error (6 for a record whose size
// word is wrong; `api` then stays zero).
int32_t ConvertSearchRecord(const SearchCommandInfo &info, const RecordLayout &layout, const uint8_t *record,
                            uint32_t length, uint8_t *api, uint32_t apiLength);

// The largest application record of any layout (scratch buffers).
constexpr uint32_t kMaxSearchApiRecord = 12072;

// The computer's time-zone bias in minutes (UTC minus local time), as the
// event search sends it.
int32_t LocalTimeZoneBiasMinutes();

// Every kind of the table passes the interpreter's validation; false with `*why`.
bool ValidateSearchFormats(std::string *why);

}  // namespace search

#endif  // SEARCH_FORMATS_H
