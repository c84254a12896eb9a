// The entries of a list reply: a head whose last word is the big-endian
// count, then that many device records, each converted into the next record
// of the caller's buffer. A pure function of the received bytes, so that the
// interpreter and the fuzz target share it.
#ifndef LIST_REPLY_H
#define LIST_REPLY_H

#include <stddef.h>
#include <stdint.h>

#include "module/config/RecordEngine.h"

namespace cfgcmd {

enum class ListWalk {
    Done,       // every entry converted
    Short,      // the head, or the entries the count names, lie beyond the received bytes
    NoRoom,     // the entries do not fit the caller's buffer or the reply buffer
    Converter,  // an entry's conversion failed (*converterResult); the entries before it stay converted
};

// `returned` bytes were received into a reply buffer of `bufferLen` bytes;
// `head` bytes (at least 4) precede the entries. `*count` receives the count
// and `*counted` is set once it was read (even when the entries are refused).
ListWalk ConvertListReply(const cfg::RecordKind &kind, uint32_t head, const uint8_t *reply, uint32_t returned,
                          uint32_t bufferLen, uint8_t *target, size_t targetLen, bool *counted, uint32_t *count,
                          int32_t *converterResult);

}  // namespace cfgcmd

#endif  // LIST_REPLY_H
