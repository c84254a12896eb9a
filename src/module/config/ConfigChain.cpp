/*
 * Passes a configuration record through converter families until one returns 0, and converts the
 * lists that go with batch requests: conditions to wire words on the way out, device statuses to
 * error codes on the way back. The chain hands the same wire and application buffers to step after
 * step, choosing the command or the internal code as the key. Failures are reported through the
 * return value and the calling thread's last error, which the converters share; its value after a
 * failed chain therefore depends on which steps ran and on whether the key is known at all.
 */
#include "module/config/ConfigChain.h"

#include <string.h>

#include "QprUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"
#include "base/protocol/CommandProtocol.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertBaseParam.h"
#include "module/config/ConvertBatchCfg.h"
#include "module/config/ConvertHostCfg.h"
#include "module/config/ConvertIpcAlarm.h"
#include "module/config/ConvertRaidRecords.h"
#include "module/config/ConvertVcaCfg.h"
#include "module/config/ConvertVideoWall.h"

namespace {

using cfg::ConvertStep;

// The converter steps in chain order; the later families fill in theirs.
enum class ChainStep {
    Batch, BaseByCmd, Ipc, Base, Cfg1145, Cfg305, Vca, Matrix, Snap, AlarmHost, Raid, VideoWall,
};

// This array, not the enumeration, sets the order in which families are tried. The first to return
// 0 wins, so moving an entry can change the result for a key that two families accept. A new
// family needs an entry here, a case in RunChainStep and a lookup in KeyKnown.
constexpr ChainStep kChain[] = {
    ChainStep::Batch, ChainStep::BaseByCmd, ChainStep::Ipc,  ChainStep::Base,      ChainStep::Cfg1145,
    ChainStep::Cfg305, ChainStep::Vca,      ChainStep::Matrix, ChainStep::Snap,    ChainStep::AlarmHost,
    ChainStep::Raid,  ChainStep::VideoWall,
};

uint8_t *Bytes(const CFG_BUFFER &b) { return static_cast<uint8_t *>(b.pBuf); }

// The first two families are selected by the SDK command and the others by the internal command.
// Only 0 means converted; the caller treats any other value as a reason to try the next step.
int32_t RunChainStep(ChainStep step, CFG_PARAM *p) {
    uint8_t *wire = Bytes(p->struTempBuf);
    uint8_t *api = Bytes(p->struSdkBuf);
    const uint32_t wireLen = p->struTempBuf.dwBufSize;
    const uint32_t apiLen = p->struSdkBuf.dwBufSize;
    switch (step) {
        case ChainStep::Batch:
            return cfg::ConvertBatchCfgParam(p->dwCommand, p->dwItemCount, wire, wireLen, api, apiLen, p->dwDirection);
        case ChainStep::BaseByCmd:
            return cfg::ConvertBaseCfgParamByCmd(p->dwCommand, wire, wireLen, api, apiLen, p->dwDirection,
                                                 p->dwDevVersion);
        case ChainStep::Ipc:
            return cfg::ConvertIpcCfgParam(p->dwInterComm, wire, wireLen, api, apiLen, p->dwDirection,
                                           p->dwDevVersion);
        case ChainStep::Base:
            return cfg::ConvertBaseCfgParam(p->dwInterComm, wire, wireLen, api, apiLen, p->dwDirection,
                                            p->dwDevVersion);
        case ChainStep::VideoWall: {
            const int32_t r = cfg::ConvertVideoWallCfgParam(p->dwInterComm, p->dwItemCount, wire, wireLen, api, apiLen,
                                                            p->dwDirection);
            // A result of -2 is folded into -1, as for several families below, since the chain
            // makes no difference between them.
            return r == -2 ? -1 : r;
        }
        case ChainStep::Cfg305: {
            const int32_t r = cfg::ConvertCfgParam305(p->dwInterComm, wire, wireLen, api, apiLen, p->dwDirection);
            return r == -2 ? -1 : r;
        }
        case ChainStep::Cfg1145: {
            const int32_t r = cfg::ConvertCfgParam1145(p->dwInterComm, wire, wireLen, api, apiLen, p->dwDirection);
            return r == -2 ? -1 : r;
        }
        case ChainStep::Vca:
            return cfg::ConvertVcaCfgParam(p->dwInterComm, wire, wireLen, api, apiLen, p->dwDirection);
        case ChainStep::Matrix:
        case ChainStep::Snap:
        case ChainStep::AlarmHost: {
            // These three take the same arguments and so share a case. The last arm has no test of
            // its own, so another label added to this case would run the alarm-host converter
            // unless it gets an arm too.
            const int32_t r =
                step == ChainStep::Matrix ? cfg::ConvertMatrixCfgParam(p->dwInterComm, wire, wireLen, api, apiLen,
                                                                       p->dwDirection)
                : step == ChainStep::Snap ? cfg::ConvertSnapCfgParam(p->dwInterComm, wire, wireLen, api, apiLen,
                                                                     p->dwDirection)
                                          : cfg::ConvertAlarmHostCfgParam(p->dwInterComm, wire, wireLen, api, apiLen,
                                                                          p->dwDirection);
            return r == -2 ? -1 : r;
        }
        case ChainStep::Raid:
            return cfg::ConvertRaidCfgParam(p->dwInterComm, wire, wireLen, api, apiLen, p->dwDirection);
        default: return -1;
    }
}

// Whether any converter row knows the request's keys.
bool KeyKnown(const CFG_PARAM *p) {
    // Repeats the lookups of the chain without converting anything, so that an unknown key can be
    // told from a known one whose conversion failed. If a family were left out here, its own error
    // would be replaced by 17.
    return cfg::FindConverter(ConvertStep::Batch, p->dwCommand) ||
           cfg::FindConverter(ConvertStep::BaseByCmd, p->dwCommand) ||
           cfg::FindConverter(ConvertStep::Ipc, p->dwInterComm) ||
           cfg::FindConverter(ConvertStep::Base, p->dwInterComm) || cfg::FindCfg305Row(p->dwInterComm) ||
           cfg::FindCfg1145Converter(p->dwInterComm) || cfg::FindVcaConverter(p->dwInterComm) ||
           cfg::FindVideoWallRow(p->dwInterComm) || cfg::FindHostIdRow(p->dwInterComm) || p->dwInterComm == 0x10A3;
}

// Condition converters by SDK command.
enum class CondForm { ConvertU32ListHostToNet, FirstWord };
// A range of commands, both ends included, and the form their conditions take on the wire.
struct CondRow {
    uint32_t first;
    uint32_t last;
    CondForm form;
};
// Commands between the ranges, such as 9005 or 9010, have no row and are refused with error 17
// unless the record conditions handle them first.
constexpr CondRow kConditions[] = {
    {1147, 1147, CondForm::FirstWord},
    {9001, 9004, CondForm::ConvertU32ListHostToNet},
    {9007, 9008, CondForm::ConvertU32ListHostToNet},
    {9011, 9012, CondForm::ConvertU32ListHostToNet},
};

}  // namespace

bool ConvertCfgParamChain(CFG_PARAM *p) {
    if (!p) return false;
    // A failing step does not stop the loop, even if it recognised the key, so later steps may
    // still convert the record or leave a different last error.
    for (ChainStep step : kChain)
        if (RunChainStep(step, p) == 0) return true;
    // The version packs two bytes and three bit fields: 0x05022A45 gives 5 and 2 from the upper
    // bytes, then 10 + 2000, 9 and 5 from the lower half. They are printed without padding, as 5.2
    // 201095.
    const uint32_t v = p->dwDevVersion;
    QPR_OutputDebug("intercomm%x, dvr version[%d.%d %d%d%d]\n", p->dwInterComm, (int)(v >> 24), (int)((v >> 16) & 0xFF),
                    (int)(((v >> 10) & 0x3F) + 2000), (int)((v >> 6) & 0xF), (int)(v & 0x3F));
    if (!KeyKnown(p)) SetConfigLastError(17);
    return false;
}

int32_t ConvertCfgCondHostToNet(const CFG_PARAM *p) {
    if (!p) return -1;
    uint8_t *send = Bytes(p->struSendProBuf);
    const uint8_t *cond = static_cast<const uint8_t *>(p->struCondBuf.pBuf);
    const uint32_t count = p->dwItemCount;
    // The conditions may be missing only when the count asks for all items; the send buffer is
    // needed in any case.
    if (!send || (!cond && count != kCfgAllItems)) {
        SDK_DEBUG("ConvertCfgCondHostToNet buffer is NULL");
        SetConfigLastError(17);
        return -1;
    }
    // Commands whose conditions are records.
    const int32_t recordCond = cfg::ConvertRecordCondHostToNet(p->dwCommand, count, send, p->struSendProBuf.dwBufSize,
                                                               cond, p->struCondBuf.dwBufSize);
    // -2 means the command has no record conditions and the table below decides. Any other value,
    // failures included, is final.
    if (recordCond != -2) return recordCond;
    const CondRow *row = nullptr;
    // The scan does not stop at a match, so with overlapping ranges the last row would win; the
    // present ranges do not overlap.
    for (const CondRow &r : kConditions)
        if (p->dwCommand >= r.first && p->dwCommand <= r.last) row = &r;
    if (!row) {
        SetConfigLastError(17);
        return -1;
    }
    const uint32_t sendLen = p->struSendProBuf.dwBufSize;
    const uint32_t condLen = p->struCondBuf.dwBufSize;
    // This form sends one big-endian word without an item count in front, and the count is not
    // looked at.
    if (row->form == CondForm::FirstWord) {
        if (sendLen < 4 || condLen < 4) {
            SetConfigLastError(17);
            return -1;
        }
        uint32_t word;
        memcpy(&word, cond, 4);
        CfgStoreBE32(send, word);
        return 0;
    }
    if (sendLen < 4) {
        SetConfigLastError(17);
        return -1;
    }
    CfgStoreBE32(send, count);
    // For all items the count word alone is the whole request, so the condition buffer is not
    // read.
    if (count == kCfgAllItems) return 0;
    // A count of 0 still carries one condition, although the word already written to the wire
    // stays 0.
    const uint64_t n = count == 0 ? 1 : count;
    // The sizes are worked out in 64 bits: in 32 bits a count of 0x40000000 times 4 would wrap to
    // 0 and pass. Three conditions need 16 bytes to send and 12 bytes of input.
    if (4 + 4 * n > sendLen || 4 * n > condLen) {
        SetConfigLastError(17);
        return -1;
    }
    for (uint64_t i = 0; i < n; ++i) {
        uint32_t word;
        memcpy(&word, cond + 4 * i, 4);
        CfgStoreBE32(send + 4 + 4 * i, word);
    }
    return 0;
}

int32_t ConvertCfgStatusNetToHost(uint32_t count, const void *wire, void *api, uint32_t bytes) {
    if (!wire || !api) return -1;
    const uint8_t *w = static_cast<const uint8_t *>(wire);
    uint8_t *a = static_cast<uint8_t *>(api);
    uint64_t n = count == 0 ? 1 : count;
    // The count is limited to the whole words in the lists: with 10 bytes, two items are converted
    // at most. Below 4 bytes nothing is written and the last error stays as it was.
    if (n > bytes / 4) n = bytes / 4;
    for (uint64_t i = 0; i < n; ++i) {
        const uint32_t status = CfgLoadBE32(w + 4 * i);
        memcpy(a + 4 * i, &status, 4);
        // The translation delivers its result through the thread's last error, so it must be read
        // back at once, before another call can replace it. A status word is read before its slot
        // is written, so both lists may be the same buffer.
        ConvertCommandStatusToErrorCode(status);
        SdkErrorCode code = 0;
        GetGlobalCtrl()->GetLastError(&code);
        const uint32_t error = (uint32_t)code;
        memcpy(a + 4 * i, &error, 4);
    }
    return 0;
}
