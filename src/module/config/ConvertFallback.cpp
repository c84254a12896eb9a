/*
 * Answers configuration requests for older devices by exchanging an older record through the
 * library's own get and set exports and converting it in memory. Most entry points at the end of
 * the file look up a table row through RunCommon and RunRow, while the others test command,
 * version or ability themselves and run a dedicated function. Direction 1 is a get: check the
 * output buffer, query, convert, deliver. Any other direction is a set: copy the caller's record,
 * convert, send. The exports can lead back into a fallback on the same thread, so a thread-local
 * guard is taken before any device call.
 */
#include "module/config/ConvertFallback.h"

#include <string.h>

#include <vector>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertFallbackRecords.h"
#include "module/config/ConvertFallbackRows.h"
#include "module/config/DeviceVersions.h"

namespace cfg {

namespace {

// The last error read as "the device lacks this command". Only this code opens the way to a second
// source or lets a part be left out; other errors end the request.
constexpr uint32_t kNotSupported = 23;

using Bytes = std::vector<uint8_t>;

// Marks a fallback as answering on this thread for the guard's lifetime; a
// second entry of the same fallback (or a chain deeper than any the rows
// form) is refused.
class Entered {
public:
    explicit Entered(int32_t fallback) {
        // Both refusals return before anything is pushed, so m_ok stays false and the destructor
        // leaves the stack alone.
        for (int32_t i = 0; i < t_depth; ++i)
            if (t_active[i] == fallback) return;
        if (t_depth >= kMaxDepth) return;
        t_active[t_depth++] = fallback;
        m_ok = true;
    }
    ~Entered() {
        // Removing the top entry is right only because guards are local objects, destroyed in
        // reverse order of their creation.
        if (m_ok) --t_depth;
    }
    // A copy would pop the same entry twice.
    Entered(const Entered &) = delete;
    Entered &operator=(const Entered &) = delete;
    bool ok() const { return m_ok; }

private:
    static constexpr int32_t kMaxDepth = 4;
    // Kept per thread, so the same fallback may run on several threads at once; only nesting
    // within one thread is refused.
    static thread_local int32_t t_active[kMaxDepth];
    static thread_local int32_t t_depth;
    bool m_ok = false;
};
thread_local int32_t Entered::t_active[Entered::kMaxDepth];
thread_local int32_t Entered::t_depth = 0;

int32_t Fail(int32_t code) {
    // A code of 0 or below leaves the last error as it was. The fixed result -1 lets callers
    // return this call directly.
    if (code > 0) SetConfigLastError(code);
    return -1;
}

// Reads `command` through the configuration export into `record`.
bool Query(const CFG_PARAM &p, uint32_t command, Bytes &record) {
    DWORD returned = 0;
    // The vector's size is the buffer size given to the export, so `record` must already have the
    // size of the older record.
    return NET_VIG_GetDVRConfig(p.lUserID, command, p.lChannel, record.data(), (DWORD)record.size(), &returned) ==
           TRUE;
}
bool Send(const CFG_PARAM &p, uint32_t command, Bytes &record) {
    return NET_VIG_SetDVRConfig(p.lUserID, command, p.lChannel, record.data(), (DWORD)record.size()) == TRUE;
}
uint32_t LastError() { return NET_VIG_GetLastError(); }

// The caller's output buffer of a get, when it holds `size` bytes.
uint8_t *Output(const CFG_PARAM &p, uint32_t size) {
    // Called before the query in each get, so a short buffer fails without an exchange with the
    // device. A larger buffer is accepted.
    if (!p.struOutBuf.pBuf || p.struOutBuf.dwBufSize < size) return nullptr;
    return static_cast<uint8_t *>(p.struOutBuf.pBuf);
}
// A copy of the caller's record of a set, when it holds `size` bytes.
bool Input(const CFG_PARAM &p, uint32_t size, Bytes &record) {
    if (!p.struSdkBuf.pBuf || p.struSdkBuf.dwBufSize < size) return false;
    // The conversion works on this copy, so the caller's record is not modified. Bytes beyond
    // `size` are ignored.
    record.assign(static_cast<const uint8_t *>(p.struSdkBuf.pBuf),
                  static_cast<const uint8_t *>(p.struSdkBuf.pBuf) + size);
    return true;
}
// The newer record of a get is complete: it goes to the caller.
int32_t Deliver(CFG_PARAM *p, const Bytes &newer) {
    // No size check here: the get path must have passed Output() with the same size before. The
    // record length is also reported in struSdkBuf, for example 5508 for the storage list.
    memcpy(p->struOutBuf.pBuf, newer.data(), newer.size());
    p->struSdkBuf.dwBufSize = (uint32_t)newer.size();
    return 1;
}

// The common form: one older record, one converter.
int32_t RunRow(CFG_PARAM *p, const FallbackRow &row) {
    // Both buffers start at zero. In a set the older record is not read from the device here, so
    // whatever the converter leaves alone is sent as zero.
    Bytes older(row.olderSize, 0), newer(row.newerSize, 0);
    if (p->dwDirection == 1) {
        if (!Output(*p, row.newerSize)) return Fail(kErrParameter);
        // A plain -1 and not Fail(), so the last error of the export stays visible to the caller.
        if (!Query(*p, row.olderGet, older)) return -1;
        const int32_t r = ConvertFallbackRow(row, older.data(), newer.data(), 1, p->lUserID);
        if (r != 0) return Fail(r);
        return Deliver(p, newer);
    }
    if (!Input(*p, row.newerSize, newer)) return Fail(kErrParameter);
    const int32_t r = ConvertFallbackRow(row, older.data(), newer.data(), 0, p->lUserID);
    if (r != 0) return Fail(r);
    return Send(*p, row.olderSet, older) ? 1 : -1;
}

int32_t RunCommon(CFG_PARAM *p, int32_t fallback) {
    if (!p) return -1;
    // Row guards share one stack with the fallback numbers such as 1038. Row index 5 becomes
    // 100005, which cannot be mistaken for one of them.
    constexpr int32_t kRowKeys = 100000;  // guard keys of rows: above every fallback number
    size_t count = 0;
    const FallbackRow *rows = FallbackRows(&count);
    for (size_t i = 0; i < count; ++i) {
        // The first row that matches the fallback and holds for the request wins, so the order of
        // the table matters. If none holds, the result is -1 and no error is set here.
        if (rows[i].fallback != fallback || !FallbackRowHolds(rows[i], *p)) continue;
        // One fallback may serve another of its rows (1161 through 1000 on
        // the oldest devices), never the same row again.
        Entered entered(kRowKeys + (int32_t)i);
        if (!entered.ok()) return Fail(kErrParameter);
        return RunRow(p, rows[i]);
    }
    return -1;
}

// The remote storage list from the storage list record (230) or, on devices
// that lack it, from the storage address and path of the network record.
int32_t StorageList(CFG_PARAM *p) {
    constexpr uint32_t kList = 1156, kNet = 376, kV30List = 5508;
    Bytes list(kList, 0), net(kNet, 0), newer(kV30List, 0);
    if (p->dwDirection == 1) {
        if (!Output(*p, kV30List)) return Fail(kErrParameter);
        if (!Query(*p, 230, list)) {
            // Only a missing command leads on to the network record. After a timeout or another
            // failure, the answer would come from the wrong source.
            if (LastError() != kNotSupported) return -1;
            if (!Query(*p, 102, net)) return -1;
            // Fills the same 1156-byte list that command 230 would have given, so the conversion
            // to the 5508-byte record below serves both sources.
            const int32_t r = ConvertNetCfgToBaseCfgCmd230(net.data(), list.data(), 1);
            if (r != 0) return Fail(r);
        }
        const int32_t r = ConvertBaseCfgCmd230ToV30(list.data(), kList, newer.data(), kV30List, 1);
        if (r != 0) return Fail(r);
        return Deliver(p, newer);
    }
    if (!Input(*p, kV30List, newer)) return Fail(kErrParameter);
    const int32_t r = ConvertBaseCfgCmd230ToV30(list.data(), kList, newer.data(), kV30List, 0);
    if (r != 0) return Fail(r);
    if (Send(*p, 231, list)) return 1;
    if (LastError() != kNotSupported) return -1;
    // The network record is read first because the list supplies only part of it. Without this
    // read, command 103 would write zeros over the device's other network settings.
    if (!Query(*p, 102, net)) return -1;
    const int32_t c = ConvertNetCfgToBaseCfgCmd230(net.data(), list.data(), 0);
    if (c != 0) return Fail(c);
    return Send(*p, 103, net) ? 1 : -1;
}

// The text-entry set from the single text entry (274) or, on devices that
// lack it, from the older text record (222) and the device's network record.
int32_t TextEntries(CFG_PARAM *p) {
    constexpr uint32_t kSingle = 196, kOlder = 692, kSet = 1900, kWork = 264;
    Bytes single(kSingle, 0), older(kOlder, 0), newer(kSet, 0), work(kWork, 0);
    if (p->dwDirection == 1) {
        uint8_t *out = Output(*p, kSet);
        if (!out) return Fail(kErrParameter);
        if (Query(*p, 274, single)) {
            const int32_t r = ConvertBaseCfgCmd274ToV30(single.data(), kSingle, newer.data(), kSet, 1);
            if (r != 0) return Fail(r);
            return Deliver(p, newer);
        }
        if (LastError() != kNotSupported) return -1;
        int32_t result = -1;
        // Both sources are tried whatever the first one gave, since each writes into the same new
        // record. One success is enough for an answer.
        if (Query(*p, 222, older) && ConvertCfgRecord1010Compat(older.data(), newer.data(), 1) == 0) result = 1;
        if (ConvertCfgRecord1010ByDevice(work.data(), newer.data(), 1, p->lUserID) == 0) result = 1;
        if (result != 1) return -1;
        // The answer fills the caller's whole buffer.
        memset(out, 0, p->struOutBuf.dwBufSize);
        return Deliver(p, newer);
    }
    if (!Input(*p, kSet, newer)) return Fail(kErrParameter);
    const int32_t r = ConvertBaseCfgCmd274ToV30(single.data(), kSingle, newer.data(), kSet, 0);
    if (r != 0) return Fail(r);
    if (Send(*p, 275, single)) return 1;
    if (LastError() != kNotSupported) return -1;
    // On a device without command 275, byte 1 of the caller's record decides where the set goes: 2
    // to the older text record, 0 to the conversion by device. Another value ends with -1 and no
    // new error.
    switch (newer[1]) {
        case 2:
            // The current record is read first, so the conversion changes it in place and the rest
            // goes back as the device had it.
            if (!Query(*p, 222, older)) return -1;
            ConvertCfgRecord1010Compat(older.data(), newer.data(), 0);
            return Send(*p, 223, older) ? 1 : -1;
        case 0:
            return ConvertCfgRecord1010ByDevice(work.data(), newer.data(), 0, p->lUserID) == 0 ? 1 : -1;
        default:
            return -1;
    }
}

// The stream compression record (116) from the compression record (106, or
// the extended 204) and the event compression record (132).
int32_t StreamCompression(CFG_PARAM *p, bool extended) {
    constexpr uint32_t kStream = 116, kEvent = 28;
    const uint32_t mainSize = extended ? 36 : 28;
    const uint32_t mainGet = extended ? 204 : 106;
    // The two converters must keep the same signature, since this expression picks one of them as
    // a function pointer.
    auto convert = extended ? ConvertCompressionCfgExToStream : ConvertCompressionCfgToStream;
    Bytes main(mainSize, 0), event(kEvent, 0), stream(kStream, 0);
    if (p->dwDirection == 1) {
        if (!Output(*p, kStream)) return Fail(kErrParameter);
        if (!Query(*p, mainGet, main)) return -1;
        if (!Query(*p, 132, event)) {
            // Stored before logging, so the test below sees the error of the failed query whatever
            // the logging does.
            const uint32_t e = LastError();
            SDK_ERROR("NET_VIG_GET_EVENTCOMPCFG err[%d]", (int)e);
            if (e != kNotSupported) return -1;
            // A device without the event record still gets an answer, built from an all-zero event
            // part. The buffer is cleared again in case the failed query wrote into it.
            memset(event.data(), 0, kEvent);
        }
        const int32_t r = convert(main.data(), event.data(), stream.data(), 1);
        if (r != 0) return Fail(r);
        return Deliver(p, stream);
    }
    if (!Input(*p, kStream, stream)) return Fail(kErrParameter);
    const int32_t r = convert(main.data(), event.data(), stream.data(), 0);
    if (r != 0) return Fail(r);
    // The set command is the get command plus one: 106 gives 107 and 204 gives 205. The main
    // record goes first, and a later failure of the event record does not take it back.
    if (!Send(*p, mainGet + 1, main)) return -1;
    if (Send(*p, 133, event)) return 1;
    const uint32_t e = LastError();
    SDK_ERROR("NET_VIG_SET_EVENTCOMPCFG err[%d]", (int)e);
    // A device without the event record counts as success, matching the get, which then delivers a
    // zero event part.
    return e == kNotSupported ? 1 : -1;
}

// The extended compression record (204/205, 36) from the compression record.
int32_t CompressionEx(CFG_PARAM *p) {
    Bytes older(28, 0), ex(36, 0);
    if (p->dwDirection == 1) {
        if (!Output(*p, 36)) return Fail(kErrParameter);
        if (!Query(*p, 106, older)) return -1;
        // Direction 1 widens the 28-byte record to 36 bytes; the set below runs the same converter
        // the other way.
        const int32_t r = ConvertCompressionCfgToEx(older.data(), ex.data(), 1);
        if (r != 0) return Fail(r);
        return Deliver(p, ex);
    }
    if (!Input(*p, 36, ex)) return Fail(kErrParameter);
    const int32_t r = ConvertCompressionCfgToEx(older.data(), ex.data(), 0);
    if (r != 0) return Fail(r);
    return Send(*p, 107, older) ? 1 : -1;
}

}  // namespace

// These entries only pass their number as the key of the row table. The conditions on the request
// are tested by FallbackRowHolds, and a null `p` is refused in RunCommon.
int32_t OldDeviceCfg1000(CFG_PARAM *p) { return RunCommon(p, 1000); }
int32_t OldDeviceCfg1002(CFG_PARAM *p) { return RunCommon(p, 1002); }
int32_t OldDeviceCfg1004(CFG_PARAM *p) { return RunCommon(p, 1004); }
int32_t OldDeviceCfg1006(CFG_PARAM *p) { return RunCommon(p, 1006); }
int32_t OldDeviceCfg1012(CFG_PARAM *p) { return RunCommon(p, 1012); }
int32_t OldDeviceCfg1024(CFG_PARAM *p) { return RunCommon(p, 1024); }
int32_t OldDeviceCfg1026(CFG_PARAM *p) { return RunCommon(p, 1026); }
int32_t OldDeviceCfg1028(CFG_PARAM *p) { return RunCommon(p, 1028); }
int32_t OldDeviceCfg1030(CFG_PARAM *p) { return RunCommon(p, 1030); }
int32_t OldDeviceCfg1032(CFG_PARAM *p) { return RunCommon(p, 1032); }
int32_t OldDeviceCfg1034(CFG_PARAM *p) { return RunCommon(p, 1034); }
int32_t OldDeviceCfg1036(CFG_PARAM *p) { return RunCommon(p, 1036); }
int32_t OldDeviceCfg1042(CFG_PARAM *p) { return RunCommon(p, 1042); }
int32_t OldDeviceCfg1044(CFG_PARAM *p) { return RunCommon(p, 1044); }
int32_t OldDeviceCfg1046(CFG_PARAM *p) { return RunCommon(p, 1046); }
int32_t OldDeviceCfg1060(CFG_PARAM *p) { return RunCommon(p, 1060); }
int32_t OldDeviceCfg1062(CFG_PARAM *p) { return RunCommon(p, 1062); }
int32_t OldDeviceCfg1114(CFG_PARAM *p) { return RunCommon(p, 1114); }

int32_t OldDeviceCfg1100(CFG_PARAM *p) {
    const int32_t r = RunCommon(p, 1100);
    // The two ability bytes of the login complete the record.
    if (r == 1 && p->dwDirection == 1) {
        uint8_t *out = static_cast<uint8_t *>(p->struOutBuf.pBuf);
        out[133] = (uint8_t)p->dwDevInfoByte55;
        out[137] = (uint8_t)p->dwAbility1;
    }
    return r;
}

int32_t OldDeviceCfg1038(CFG_PARAM *p) {
    // Another command, or a device at kV31 or newer, is declined before the guard is taken and
    // without setting an error.
    if (!p || p->dwInterComm != 0x1066 || p->dwDevVersion >= kV31) return -1;
    Entered entered(1038);
    if (!entered.ok()) return Fail(kErrParameter);
    return StorageList(p);
}

int32_t OldDeviceCfg1010(CFG_PARAM *p) {
    // Same form of test as in 1038, but the version limit here is kV30.
    if (!p || p->dwInterComm != 0x1070 || p->dwDevVersion >= kV30) return -1;
    Entered entered(1010);
    if (!entered.ok()) return Fail(kErrParameter);
    return TextEntries(p);
}

int32_t OldDeviceCfg1040(CFG_PARAM *p) {
    if (!p) return -1;
    // One key covers the three forms below, so none of them can run inside another on the same
    // thread.
    Entered entered(1040);
    if (!entered.ok()) return Fail(kErrParameter);
    const uint32_t v = p->dwDevVersion;
    // The exact test for kV20 is needed besides the range, because it names a single version
    // treated like those below kV16.
    const bool oldest = v == kV20 || v < kV16;
    if (p->dwInterComm == 0x1067 && oldest) return StreamCompression(p, false);
    // The oldest versions were taken by the line before, so this one sees the remaining versions
    // below kV30. kV22 is excluded and falls through to the log and -1.
    if (p->dwInterComm == 0x1067 && v < kV30 && v != kV22) return StreamCompression(p, true);
    if (p->dwInterComm == 0x101B && oldest) return CompressionEx(p);
    SDK_ERROR("compress cmd 0x%x ver0x[%x]", p->dwInterComm, v);
    return -1;
}

int32_t OldDeviceCfg3216(CFG_PARAM *p) {
    constexpr uint32_t kItems = 348, kOlder = 116, kChannelAt = 40;
    if (!p) return -1;
    // The channel number is read at offset 40 of the condition, so at least 44 bytes are needed. A
    // request for all items carries no usable count and is refused with 17, like a count below 3.
    if (p->dwItemCount < 3 || p->dwItemCount == kCfgAllItems || !p->struCondBuf.pBuf ||
        p->struCondBuf.dwBufSize < kChannelAt + 4)
        return Fail(kErrParameter);
    // With this ability bit set the fallback does not apply, so it declines without setting an
    // error.
    if (p->dwAbility2 & 1) return -1;
    Entered entered(3216);
    if (!entered.ok()) return Fail(kErrParameter);
    int32_t channel;
    memcpy(&channel, static_cast<const uint8_t *>(p->struCondBuf.pBuf) + kChannelAt, 4);
    Bytes older(kOlder, 0), items(kItems, 0);
    DWORD returned = 0;
    if (p->dwDirection == 1) {
        if (!Output(*p, kItems)) return Fail(kErrParameter);
        // The export is called directly because Query() would use p->lChannel, while the channel
        // of this request comes from the condition.
        if (NET_VIG_GetDVRConfig(p->lUserID, 1040, channel, older.data(), kOlder, &returned) != TRUE) return -1;
        const int32_t r = ConvertCfgRecord3216Compat(older.data(), items.data(), 1);
        if (r != 0) return Fail(r);
        // Copied without Deliver(), so struSdkBuf.dwBufSize keeps its value, unlike in the other
        // gets.
        memcpy(p->struOutBuf.pBuf, items.data(), kItems);
        return 1;
    }
    if (!Input(*p, kItems, items)) return Fail(kErrParameter);
    // The older record starts at zero and is not read from the device first, so only what the
    // converter fills in carries a value when command 1041 writes it.
    const int32_t r = ConvertCfgRecord3216Compat(older.data(), items.data(), 0);
    if (r != 0) return Fail(r);
    return NET_VIG_SetDVRConfig(p->lUserID, 1041, channel, older.data(), kOlder) == TRUE ? 1 : -1;
}

}  // namespace cfg
