// Exported device ability query: the device is asked with its ability
// command; binary answers are converted into the caller's records, XML
// answers passed on. Where the application has switched ability emulation on,
// the ability component answers what the device refuses (or only partly
// answers) from the library's templates.
#include <stdlib.h>
#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include "Brevant.h"
#include "ability/AbilityAnalyze.h"
#include "ability/AbilityPackage.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertDecoderAbility.h"
#include "module/config/ConvertExportRecords.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/RecordEngine.h"

namespace {

constexpr SdkErrorCode kErrorException = 76;
constexpr uint32_t kAbilityCommand = 0x11000;
constexpr uint32_t kDeviceRecordCommand = 1100;
constexpr uint32_t kLocalConfigSize = 512;

const char kEncodeAllRequest[] =
    "<AudioVideoCompressInfo><AudioChannelNumber>0xff \t\t\t\t</AudioChannelNumber><VoiceTalkChannelNumber>0xff"
    "</VoiceTalkChannelNumber> \t\t\t\t<VideoChannelNumber>0xff</VideoChannelNumber></AudioVideoCompressInfo>";
const char kEncodeAllRequestAgain[] =
    "<AudioVideoCompressInfo><AudioChannelNumber>0xff \t\t\t\t  </AudioChannelNumber><VoiceTalkChannelNumber>0xff"
    "</VoiceTalkChannelNumber> \t\t\t\t  <VideoChannelNumber>0xff</VideoChannelNumber></AudioVideoCompressInfo>";
const char kFrontParamRequest[] = "<CAMERAPARA><ChannelNumber>0xff</ChannelNumber></CAMERAPARA>";

struct FreeDeleter {
    void operator()(void *p) const { free(p); }
};
using Buffer = std::unique_ptr<uint8_t, FreeDeleter>;

// A zero-filled buffer of `size` bytes and one more zero byte, so that a
// device's text that fills the buffer still ends.
Buffer AllocateText(uint32_t size) { return Buffer(static_cast<uint8_t *>(calloc((size_t)size + 1, 1))); }

SdkErrorCode CurrentError() {
    SdkErrorCode code = 0;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

bool EmulationOn() {
    uint8_t config[kLocalConfigSize];
    memset(config, 0, sizeof config);
    GetGlobalCtrl()->GetSDKLocalConfig(config);
    return config[0] != 0;
}

// ---- binary answers --------------------------------------------------------------------------------

// Converters of the binary ability records that this library does not have
// yet: their types fail with 17 rather than hand over device bytes (0x270
// converts only from the older reply, cfg::IsDecoderAbilityType).
bool ConverterMissing(uint32_t type) { return type == 0x270; }

constexpr uint32_t kAbility0110Size = 20;
constexpr uint32_t kAbility0100Size = 44;

// Binary ability records converted whole into the caller's buffer: the
// record of each type, and whether a failed conversion keeps the converter's
// own error (6: a wrong size word) instead of 17.
struct BinaryAbility {
    uint32_t type;
    const cfg::RecordKind *kind;
    bool ownError;
};
const BinaryAbility kBinaryAbilities[] = {
    {0x100, &cfg::kAbilityType0100Kind, false},
    {0x110, &cfg::kAbilityType0110Kind, false},  // condition byte 7: kAbilityType0110Mode7Kind
    {0x271, &cfg::kAbilityType0271Kind, false},
    {0x300, &cfg::kAbilityType0300Kind, true},
    {0x301, &cfg::kAbilityType0301Kind, true},
    {0x500, &cfg::kAbilityType0500Kind, true},
};

const BinaryAbility *FindBinaryAbility(uint32_t type) {
    for (const BinaryAbility &b : kBinaryAbilities)
        if (b.type == type) return &b;
    return nullptr;
}

// Type 0x401 asks for the compression list of a stream-compression setting:
// a 140-byte request of its own built from the caller's input, which holds
// the setting's record at offset 24.
constexpr uint32_t kStreamAbilityCommand = 0x111164;
constexpr uint32_t kStreamAbilityRequestSize = 140;
constexpr uint32_t kStreamAbilityWordAt = 4;
constexpr uint32_t kStreamAbilityByteAt = 8;
constexpr uint32_t kStreamAbilityInputRecordAt = 24;
constexpr uint32_t kStreamAbilityRequestRecordAt = 28;

// The request of type 0x401; false with the last error set when the input
// does not hold the record or the record does not convert.
bool BuildStreamAbilityRequest(char *in, uint32_t inLen, std::string *request) {
    const cfg::RecordKind &kind = cfg::kStreamCompressionKind;
    if (!in || inLen < kStreamAbilityInputRecordAt + kind.appSize) {
        SetSdkLastError(NET_VIG_PARAMETER_ERROR);
        return false;
    }
    uint8_t *input = reinterpret_cast<uint8_t *>(in);
    std::vector<uint8_t> wire(kind.devSize, 0);
    const int32_t r = cfg::ConvertRecord(kind, wire.data(), wire.size(), input + kStreamAbilityInputRecordAt,
                                         kind.appSize, cfg::kDirSet);
    if (r != 0) {
        SetSdkLastError(r > 0 ? r : NET_VIG_PARAMETER_ERROR);
        return false;
    }
    request->assign(kStreamAbilityRequestSize, '\0');
    uint8_t *out = reinterpret_cast<uint8_t *>(&(*request)[0]);
    CfgStoreBE32(out, kStreamAbilityRequestSize);
    uint32_t word;
    memcpy(&word, input + kStreamAbilityWordAt, 4);
    CfgStoreBE32(out + kStreamAbilityWordAt, word);
    out[kStreamAbilityByteAt] = input[kStreamAbilityByteAt];
    // The record's last four bytes, the unconverted end of its fourth entry
    // and always zero, lie behind the request's end and are not sent.
    const size_t room = kStreamAbilityRequestSize - kStreamAbilityRequestRecordAt;
    memcpy(out + kStreamAbilityRequestRecordAt, wire.data(), wire.size() < room ? wire.size() : room);
    return true;
}

constexpr uint32_t kListItems = 12;
constexpr uint32_t kListEntries = 256;
constexpr uint32_t kWireEntrySize = 52;
constexpr uint32_t kWireItemHead = 40;  // id, 32 bytes, entry count

// The 0x110 condition as the request carries it: two bytes and a u16, unchanged (no byte-order change).
void ConvertAbilityType0110Cond(std::string &request, const char *condition) { request.append(condition, 4); }

// The device's compression-ability list into the 160232-byte record: items
// and entries as far as the reply holds them, at most 12 items of 256 entries.
void ConvertAbilityList(const uint8_t *reply, uint32_t replyLen, uint8_t *out) {
    memset(out, 0, kAbilityListRecordSize);
    uint32_t size = kAbilityListRecordSize;
    memcpy(out, &size, 4);
    if (replyLen < 4) return;
    uint32_t count = CfgLoadBE32(reply);
    if (count > kListItems) count = kListItems;
    memcpy(out + 4, &count, 4);
    size_t at = 4;
    for (uint32_t i = 0; i < count && at + kWireItemHead <= replyLen; ++i) {
        uint8_t *item = out + 8 + (size_t)i * kAbilityListSize;
        const uint32_t id = CfgLoadBE32(reply + at);
        uint32_t entries = CfgLoadBE32(reply + at + 36);
        at += kWireItemHead;
        const uint32_t fit = (uint32_t)((replyLen - at) / kWireEntrySize);
        if (entries > kListEntries) entries = kListEntries;
        if (entries > fit) entries = fit;
        memcpy(item, &id, 4);
        memcpy(item + 36, &entries, 4);
        for (uint32_t e = 0; e < entries; ++e) {
            ConvertIndexNameItem(const_cast<uint8_t *>(reply + at), item + 40 + (size_t)e * kAbilityListItemSize, 1);
            at += kWireEntrySize;
        }
    }
}

// ---- emulation -------------------------------------------------------------------------------------

bool ReadDeviceRecord(LONG u, DeviceConfigRecord *record) {
    DWORD returned = 0;
    return NET_VIG_GetDVRConfig(u, kDeviceRecordCommand, 0, record->bytes, sizeof record->bytes, &returned) == TRUE;
}

// Asks the device for an XML ability type with a request text; true when it answered.
bool AskDevice(LONG u, uint32_t type, const char *text, uint8_t *reply, uint32_t replySize, uint32_t *replyLen) {
    const size_t textLen = text ? strlen(text) : 0;
    std::string request(4 + textLen, '\0');
    CfgStoreBE32(reinterpret_cast<uint8_t *>(&request[0]), type);
    if (textLen) memcpy(&request[4], text, textLen);
    memset(reply, 0, replySize);
    return SimpleCommandToDvr(u, kAbilityCommand, request.data(), (uint32_t)request.size(), 0, reply, replySize,
                              replyLen) == 0;
}

int32_t Analyze(const DeviceConfigRecord &record, uint32_t type, int32_t reason, const void *reply,
                uint32_t replyLen, char *output, uint32_t outputSize, const char *condition, uint32_t conditionLen,
                uint8_t structFormat = 0) {
    AbilityQueryParam p;
    memset(&p, 0, sizeof p);
    p.dwAbilityType = type;
    p.nReason = reason;
    p.pDeviceAnswer = static_cast<const char *>(reply);
    p.pOutput = output;
    p.pCondition = condition;
    p.byStructFormat = structFormat;
    p.dwDeviceAnswerLen = replyLen;
    p.dwOutputSize = outputSize;
    p.dwConditionLen = conditionLen;
    return AbilityAnalyze_GetAbility(record, p);
}

// Recorders whose encoding capability is built from their per-channel
// compression lists when they refuse the XML query: device type and version text.
struct PerChannelDevice {
    uint32_t type;
    const char *version;
};
constexpr PerChannelDevice kPerChannelDevices[] = {
    {197, "v21"}, {197, "v20"}, {188, "v21"}, {188, "v20"}, {90, "v13"},  {90, "v12"},  {91, "v13"},
    {91, "v12"},  {97, "v13"},  {97, "v12"},  {98, "v13"},  {98, "v12"},  {189, "v21"}, {189, "v20"},
    {194, "v21"}, {120, "v12"},
};

bool IsPerChannelDevice(const DeviceConfigRecord &record, const char *version) {
    const uint32_t type = record.bytes[kDevRecDeviceType];
    for (const PerChannelDevice &d : kPerChannelDevices)
        if (d.type == type && strcmp(d.version, version) == 0) return true;
    return false;
}

constexpr uint32_t kIpChannelCommand = 1062;
constexpr uint32_t kIpChannelRecordSize = 50792;
constexpr uint32_t kIpChannelCountAt = 12;
constexpr uint32_t kIpChannelFirstAt = 16;
constexpr uint32_t kIpChannelEntriesAt = 84;
constexpr uint32_t kIpChannelEntrySize = 296;

// "0xff" in the request's channel list stands for every channel of the
// device: its analogue channels, then the IP channels in use.
void ExpandChannelList(LONG u, const DeviceConfigRecord &record, std::string *text) {
    static const char kOpen[] = "<VideoChannelNumber>";
    static const char kClose[] = "</VideoChannelNumber>";
    const size_t open = text->find(kOpen);
    const size_t from = open == std::string::npos ? std::string::npos : open + sizeof kOpen - 1;
    const size_t close = from == std::string::npos ? std::string::npos : text->find(kClose, from);
    if (close == std::string::npos || text->compare(from, close - from, "0xff") != 0) return;
    std::vector<uint8_t> ip(kIpChannelRecordSize, 0);
    DWORD returned = 0;
    // Without the IP-channel record only the analogue channels are listed.
    NET_VIG_GetDVRConfig(u, kIpChannelCommand, 0, ip.data(), kIpChannelRecordSize, &returned);
    std::string list;
    auto add = [&list](uint32_t channel) {
        if (!list.empty()) list += ',';
        list += std::to_string(channel);
    };
    const uint32_t analogue = record.bytes[kDevRecChannelCount];
    const uint32_t first = record.bytes[kDevRecFirstChannel];
    for (uint32_t i = 0; i < analogue; ++i) add(first + i);
    uint32_t ipCount, ipFirst;
    memcpy(&ipCount, ip.data() + kIpChannelCountAt, 4);
    memcpy(&ipFirst, ip.data() + kIpChannelFirstAt, 4);
    const uint32_t fit = (kIpChannelRecordSize - kIpChannelEntriesAt) / kIpChannelEntrySize;
    for (uint32_t i = 0; i < ipCount && i < fit; ++i)
        if (ip[kIpChannelEntriesAt + (size_t)i * kIpChannelEntrySize] != 0) add(ipFirst + i);
    text->replace(from, close - from, list);
}

// The per-channel compression lists of every channel the request names, for
// the ability component to build the answer from. 0, -1 with the last error
// set, or a result code (23 when a channel number below 1 ends the list).
int32_t CombinePerChannel(LONG u, uint32_t type, const DeviceConfigRecord &record, std::string *text, uint8_t *reply,
                          uint32_t replySize) {
    ExpandChannelList(u, record, text);
    static const char kOpen[] = "<VideoChannelNumber>";
    const size_t open = text->find(kOpen);
    const size_t from = open == std::string::npos ? std::string::npos : open + sizeof kOpen - 1;
    const size_t close = from == std::string::npos ? std::string::npos : text->find("</VideoChannelNumber>", from);
    const std::string list = close == std::string::npos ? std::string() : text->substr(from, close - from);
    std::vector<std::string> items;
    for (size_t start = 0;;) {
        const size_t comma = list.find(',', start);
        items.push_back(list.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    Buffer collection(static_cast<uint8_t *>(calloc(items.size(), kAbilityListRecordSize)));
    Buffer work(static_cast<uint8_t *>(calloc(1, kAbilityListRecordSize)));
    if (!collection || !work) {
        SDK_ERROR("CombineWithLocalXml [%d] alloc [%u] failed!", (int)u, kAbilityListRecordSize);
        SetSdkLastError(NET_VIG_ALLOC_RESOURCE_ERROR);
        return -1;
    }
    size_t collected = 0;
    for (const std::string &item : items) {
        const long channel = strtol(item.c_str(), nullptr, 10);
        if (channel < 1) return NET_VIG_NOSUPPORT;
        uint32_t input = (uint32_t)channel;
        memset(work.get(), 0, kAbilityListRecordSize);
        NET_VIG_GetDeviceAbility(u, 0x400, reinterpret_cast<char *>(&input), 4, reinterpret_cast<char *>(work.get()),
                                 kAbilityListRecordSize);
        memcpy(collection.get() + collected * kAbilityListRecordSize, work.get(), kAbilityListRecordSize);
        ++collected;
    }
    return Analyze(record, type, 0, collection.get(), (uint32_t)(collected * kAbilityListRecordSize),
                   reinterpret_cast<char *>(reply), replySize, text->c_str(), (uint32_t)text->size(), 1);
}

// The XML types 1-5 and 7-9: `reply` (replySize bytes and a terminating
// zero) holds the device's answer and receives the emulated one. 0 when it
// does, -1 with the last error set, or a result code of the ability component.
int32_t CombineWithLocalXml(LONG u, uint32_t type, std::string *text, uint8_t *reply, uint32_t replySize,
                            int32_t result) {
    if (type == 8 && result == 0) return 0;
    DeviceConfigRecord record;
    if (!ReadDeviceRecord(u, &record)) return -1;
    char version[16];
    FormatVersionText(DevRecU32(record, kDevRecVersion), version);
    SDK_DEBUG("CombineWithLocalXml [%d] type %u result %d version %s", (int)u, type, (int)result, version);
    char *out = reinterpret_cast<char *>(reply);
    uint32_t replyLen = 0;
    if (type == 3 && result == NET_VIG_NOSUPPORT) {
        if (AskDevice(u, 8, kEncodeAllRequest, reply, replySize, &replyLen))
            return Analyze(record, 3, 0, reply, replyLen, out, replySize, nullptr, 0);
        *text = kEncodeAllRequestAgain;
        memset(reply, 0, replySize);
    }
    if (type == 8 && result == NET_VIG_NOSUPPORT) {
        if (AskDevice(u, 3, nullptr, reply, replySize, &replyLen))
            return Analyze(record, 8, 0, reply, replyLen, out, replySize, nullptr, 0);
        memset(reply, 0, replySize);
    }
    if ((result == NET_VIG_NOSUPPORT && IsPerChannelDevice(record, version)) || result == NET_VIG_NETWORK_RECV_ERROR)
        return CombinePerChannel(u, type, record, text, reply, replySize);
    if (type == 9 && result == NET_VIG_NOSUPPORT) {
        if (AskDevice(u, 5, nullptr, reply, replySize, &replyLen))
            result = 0;
        else
            memset(reply, 0, replySize);
    } else if (type == 5 && result == NET_VIG_NOSUPPORT) {
        if (AskDevice(u, 9, kFrontParamRequest, reply, replySize, &replyLen))
            result = 0;
        else
            memset(reply, 0, replySize);
        *text = kFrontParamRequest;
    }
    return Analyze(record, type, result, reply, replySize, out, replySize, text->c_str(), (uint32_t)text->size());
}

// Types 12-16 and 0x261: the ability component builds the answer into the
// caller's output where the device did not give one. 0, -1 with the last
// error set, or another result that becomes the last error.
int32_t BuildAbilityFromLocal(LONG u, uint32_t type, const char *text, uint32_t textLen, char *out, uint32_t outLen,
                              const uint8_t *reply, uint32_t replyLen, int32_t result) {
    bool build = result == NET_VIG_NOSUPPORT || result == -1;
    if (type == 14) {
        if (!text || !text[0] || textLen == 0) {
            SetSdkLastError(NET_VIG_PARAMETER_ERROR);
            return -1;
        }
        build = build || result == NET_VIG_NETWORK_ERRORDATA;
    } else if (type == 0x261) {
        const uint32_t lead = replyLen >= 4 ? CfgLoadBE32(reply) : 0;
        build = build || (replyLen == 264 && lead == 248) || (replyLen == 1200 && lead == 1184);
    }
    if (!build) return result;
    DeviceConfigRecord record;
    if (!ReadDeviceRecord(u, &record)) return -1;
    return Analyze(record, type, NET_VIG_NOSUPPORT, nullptr, 0, out, outLen, text, textLen);
}

// ---- the export ------------------------------------------------------------------------------------

BOOL GetDeviceAbility(LONG u, DWORD type, char *in, DWORD inLen, char *out, DWORD outLen) {
    if ((!out && outLen) || (!in && inLen)) return ExportFailure(NET_VIG_PARAMETER_ERROR);
    Buffer reply = AllocateText(outLen);
    if (!reply) return ExportFailure(NET_VIG_ALLOC_RESOURCE_ERROR);
    if (out) memset(out, 0, outLen);

    // The request: device command and content by ability type.
    const uint32_t version = GetUserCtrl()->GetDevVersion(u);
    uint32_t command = kAbilityCommand;
    std::string request;
    auto word = [&request](uint32_t v) {
        uint8_t b[4];
        CfgStoreBE32(b, v);
        request.append(reinterpret_cast<const char *>(b), 4);
    };
    switch (type) {
        case 0x400:
        case 0x402:
            if (inLen < 4) return ExportFailure(NET_VIG_PARAMETER_ERROR);
            command = type == 0x400 ? 0x1110D0 : 0x1110D1;
            request.assign((size_t)inLen, '\0');
            uint32_t channel;
            memcpy(&channel, in, 4);
            CfgStoreBE32(reinterpret_cast<uint8_t *>(&request[0]), channel);
            break;
        case 0x230:
        case 0x260:
        case 0x270: word(cfg::DecoderAbilityRequestType(type, version)); break;
        case 0x110:
            // The type, then the four condition bytes unchanged.
            if (!in || inLen < 4 || outLen < kAbility0110Size) return ExportFailure(NET_VIG_PARAMETER_ERROR);
            word(type);
            ConvertAbilityType0110Cond(request, in);
            break;
        case 0x100:
            if (outLen < kAbility0100Size) return ExportFailure(NET_VIG_PARAMETER_ERROR);
            word(type);
            if (inLen) request.append(in, inLen);
            break;
        case 0x401:
            command = kStreamAbilityCommand;
            if (!BuildStreamAbilityRequest(in, inLen, &request)) return FALSE;
            break;
        default:
            word(type);
            if (inLen) request.append(in, inLen);
            break;
    }

    uint32_t replyLen = 0;
    const bool answered = SimpleCommandToDvr(u, command, request.data(), (uint32_t)request.size(), 0, reply.get(),
                                             outLen, &replyLen) == 0;
    const int32_t deviceResult = answered ? 0 : CurrentError();
    bool ok = answered;
    if (!answered) {
        if ((type == 0x400 || type == 0x402) &&
            (deviceResult == NET_VIG_NOSUPPORT || deviceResult == 91)) {
            if (outLen < kAbilityListRecordSize) return ExportFailure(NET_VIG_PARAMETER_ERROR);
            if (type == 0x400)
                BuildAbilityType0400Default(out);
            else
                BuildAbilityType0402Default(out);
            return ExportSuccess();
        }
    } else if (type >= 0x400 && type <= 0x402) {
        if (outLen < kAbilityListRecordSize) return ExportFailure(NET_VIG_PARAMETER_ERROR);
        ConvertAbilityList(reply.get(), replyLen < outLen ? replyLen : outLen, reinterpret_cast<uint8_t *>(out));
    } else if (cfg::IsDecoderAbilityType(type, version)) {
        // Decoder and matrix ability records; a reply that does not convert fails the call.
        const int32_t result = cfg::ConvertDecoderAbility(type, version, reply.get(), replyLen,
                                                          reinterpret_cast<uint8_t *>(out), outLen);
        if (result != 0) {
            if (out) memset(out, 0, outLen);
            return ExportFailure(result > 0 ? result : NET_VIG_PARAMETER_ERROR);
        }
    } else if (const BinaryAbility *binary = FindBinaryAbility(type)) {
        // Binary records converted into the caller's buffer; a reply shorter
        // than the record is the device's fault.
        const cfg::RecordKind &kind =
            type == 0x110 && in[0] == 7 ? cfg::kAbilityType0110Mode7Kind : *binary->kind;
        if (replyLen < kind.devSize) return ExportFailure(NET_VIG_VERSIONNOMATCH);
        const int32_t converted = cfg::ConvertRecord(kind, reply.get(), replyLen, reinterpret_cast<uint8_t *>(out),
                                                     outLen, cfg::kDirGet);
        // The snap-camera and alarm-host records report their own error (6: a wrong size word).
        if (converted != 0)
            return ExportFailure(binary->ownError && converted > 0 ? converted : NET_VIG_PARAMETER_ERROR);
    } else if (ConverterMissing(type)) {
        return ExportFailure(NET_VIG_PARAMETER_ERROR);
    } else if (out) {
        memcpy(out, reply.get(), outLen);
    }

    // Emulation by the ability component; not for requests the device found
    // malformed (an error left over from an earlier call does not count).
    if (EmulationOn() && deviceResult != NET_VIG_PARAMETER_ERROR) {
        if ((type >= 1 && type <= 5) || (type >= 7 && type <= 9)) {
            std::string text;
            if (in && inLen) text.assign(in, strnlen(in, inLen));
            const int32_t result = CombineWithLocalXml(u, type, &text, reply.get(), outLen, deviceResult);
            if (result == 0) {
                if (out) memcpy(out, reply.get(), strnlen(reinterpret_cast<char *>(reply.get()), outLen));
                return ExportSuccess();
            }
            if (result == -1) return FALSE;
            if (out) memset(out, 0, outLen);
            return ExportFailure(result);
        }
        if ((type >= 12 && type <= 16) || type == 0x261) {
            const uint32_t textLen = in ? (uint32_t)strnlen(in, inLen) : 0;
            std::string text(in ? in : "", textLen);
            const int32_t result = BuildAbilityFromLocal(u, type, in ? text.c_str() : nullptr, inLen, out, outLen,
                                                         reply.get(), replyLen, deviceResult);
            if (result == 0) return ExportSuccess();
            if (result == -1) return FALSE;
            return ExportFailure(result);
        }
    }
    if (!ok) return FALSE;
    return ExportSuccess();
}

}  // namespace

extern "C" {

BOOL NET_VIG_GetDeviceAbility(LONG lUserID, DWORD dwAbilityType, char *pInBuf, DWORD dwInLength, char *pOutBuf,
                              DWORD dwOutLength) {
    if (!ExportInitialised()) return FALSE;
    if (GetUserCtrl()->CheckUserIndex(lUserID) != 0) return FALSE;
    try {
        return GetDeviceAbility(lUserID, dwAbilityType, pInBuf, dwInLength, pOutBuf, dwOutLength);
    } catch (...) {
        return ExportFailure(kErrorException);
    }
}

}  // extern "C"
