// The mobile-device exports as rows of the one-command table: the dial
// parameters read and written, the SMS list, one SMS message read or sent,
// and the request that the device push a JPEG picture of a channel.
#include <stddef.h>

#include "Brevant.h"
#include "export/source/ConfigCommandTable.h"
#include "export/source/MobileRecords.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfgcmd {

using namespace cfg;
using namespace cfg::rows;

// SMS list entry: the first word and the value at 12 big-endian on the device.
constexpr Field kSmsEntryFields[] = {U32(0, 0), Copy(4, 4, 8), U16(12, 12), Copy(14, 14, 6)};
constexpr RecordKind kSmsEntryKind = Plain("SMS list entry", kSmsEntrySize, kSmsEntrySize, kSmsEntryFields);

namespace {

// Dial parameters: the device's 292 bytes start with a 16-bit length and a
// flag byte (the length is checked only when the flag is 1; a set writes 292
// with the flag 1); the caller's 532 bytes with their size word (written by a
// get, 532 required by a set, else 17). Two addresses as text pairs against
// the device's network-order address pairs.
constexpr Field kDialFields[] = {
    Copy(4, 4, 14),  U16(18, 18),        Copy(20, 20, 128), PairNet(148, 148), PairNet(172, 292),
    U16(196, 436),   Copy(198, 438, 26), U16(224, 464, 2),  Copy(228, 468, 64),
};
constexpr RecordKind kDial =
    Kind("mobile dial parameters", 292, 532, SizeWord::U16Flag, SizeWord::U32Host, kDialFields);

// The two times of the SMS list query, each with its year big-endian.
constexpr Field kSmsTimesFields[] = {U16(0, 0), Copy(2, 2, 6), U16(8, 8), Copy(10, 10, 6)};
constexpr RecordKind kSmsTimes = Plain("SMS list times", 16, 16, kSmsTimesFields);

// One SMS message read: the number at 4 and the content at 36 of the reply.
constexpr Field kSmsContentFields[] = {Copy(4, 0, 32), Copy(36, 32, 140)};
constexpr RecordKind kSmsContent = Plain("SMS message", 176, 172, kSmsContentFields);

// JPEG push request behind the channel: a 16-bit length 20 and the flag 1, two
// big-endian values, then the record's bytes 4-15 unchanged.
constexpr Field kJpegFields[] = {U16(4, 0, 2), Copy(8, 4, 12)};
constexpr RecordKind kJpeg = Kind("JPEG push request", 20, 16, SizeWord::U16Flag, SizeWord::None, kJpegFields);

using Q = Request;
using P = Reply;

// The dial rows' words: the request record's first byte (and, to write, its
// second byte) in front of zero bytes; the SMS message read sends its index.
constexpr Row kRows[] = {
    R("NET_VIG_GetDialParam", 0x111302, Q::Words, nullptr, 292, P::Exact, &kDial),
    R("NET_VIG_SetDialParam", 0x111303, Q::Words, &kDial, 0, P::None, nullptr),
    R("NET_VIG_GetSmsListInfo", 0x111307, Q::None, &kSmsTimes, 0, P::Raw, nullptr),
    R("NET_VIG_GetSmsContent", 0x111309, Q::Words, nullptr, 176, P::Exact, &kSmsContent),
    R("NET_VIG_SendSms", 0x111308, Q::Caller, nullptr, 0, P::None, nullptr),
    R("NET_VIG_SpringJPEGPicture", 0x11130C, Q::Channel, &kJpeg, 0, P::None, nullptr),
};

static_assert(sizeof(NET_VIG_DIAL_PARAM) == 532 && offsetof(NET_VIG_DIAL_PARAM, sIpV4Second) == 292);
static_assert(offsetof(NET_VIG_DIAL_PARAM, wValue3) == 436 && offsetof(NET_VIG_DIAL_PARAM, dwWords) == 476);
static_assert(sizeof(NET_VIG_DIAL_REQUEST) == 8);
static_assert(sizeof(NET_VIG_SMS_TIME) == 8 && sizeof(NET_VIG_SMS_ENTRY) == kSmsEntrySize);
static_assert(offsetof(NET_VIG_SMS_ENTRY, wValue) == 12);
static_assert(sizeof(NET_VIG_SMS_CONTENT) == 172 && sizeof(NET_VIG_SPRING_JPEG_PARAM) == 16);

}  // namespace

const Row *MobileRows(size_t *count) {
    *count = sizeof(kRows) / sizeof(kRows[0]);
    return kRows;
}

}  // namespace cfgcmd
