// Exported functions of matrix controllers and matrix decoders that each send
// one device command (or one of a newer and an older command): dynamic and
// extended decoding, remote playback, logo switch, device status, channel
// configuration, subsystems, loop and plan decoding, alarm display, code
// splitters, sub-decoding joins, PTZ protocols and display outputs. The
// commands are rows of MatrixCommandRows.cpp; the functions check their
// arguments, pick the row and hand the rest to the row interpreter. What a row
// cannot say (the status and join lifts of older devices, the display record
// of the newest form, the built-in PTZ protocols) is done here on the reply.
#include <stddef.h>
#include <string.h>

#include <new>
#include <vector>

#include "Brevant.h"
#include "base/common/SdkHelpers.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/ConfigCommandTable.h"
#include "export/source/MatrixLifts.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertDecoder.h"
#include "module/config/ConvertMatrix.h"
#include "module/config/ConvertMatrixScene.h"

namespace {

using namespace cfgcmd;

constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
constexpr SdkErrorCode kErrAlloc = 41;
// NET_VIG_GetPTZProtocol_Ex looks for this code after a failed command, and reports it together
// with the built-in list.
constexpr SdkErrorCode kErrPtzUnsupported = 89;

// Device versions that take the V40 commands (4.0, 2010-03-01) and the V41 ones (4.1, 2011-08-05).
constexpr uint32_t kVersionV40 = 0x040028C1;
constexpr uint32_t kVersionV41 = 0x04012E05;

uint32_t VersionOf(LONG u) { return GetUserCtrl()->GetDevVersion(u); }

// Gives 0 when the login record cannot be read. That equals none of the types tested below (27,
// 102, 201), so such a user gets the ordinary handling.
uint16_t DeviceTypeOf(LONG u) {
    USER_LOGIN_RECORD record;
    memset(&record, 0, sizeof(record));
    uint16_t type = 0;
    if (GetUserCtrl()->GetLoginRecord(u, &record) == 0) type = record.summary.value62;
    // The copy holds the credentials: wipe them.
    memset(record.userName, 0, sizeof(record.userName));
    memset(record.password, 0, sizeof(record.password));
    return type;
}

BOOL Refuse(SdkErrorCode code) { return ExportFailure(code); }

// The raw reply of a row without a reply record: true with c.reply holding it.
bool RawReply(const char *name, Call &c) {
    // A name without a row is reported as a parameter error. When the row runs but does not
    // finish, no error is set here, so the one left by the run stands.
    const Row *row = FindRow(name);
    if (!row) {
        SetSdkLastError(kErrParameter);
        return false;
    }
    return Run(*row, c) == Outcome::Done;
}

// A call with words behind the channel slot (or alone) and an optional record.
BOOL WithWords(const char *name, LONG u, LONG channel, uint32_t w0, uint32_t w1, uint32_t count, void *source,
               size_t sourceLen, void *target, size_t targetLen) {
    // The count tells how many of the two words belong to the command; callers with one word pass
    // 0 for the second. A record to send is given as the source, one to be filled as the target,
    // and the unused side is null with length 0.
    Call c = For(u, channel);
    c.words[0] = w0;
    c.words[1] = w1;
    c.wordCount = count;
    c.source = source;
    c.sourceLen = sourceLen;
    c.target = target;
    c.targetLen = targetLen;
    return RunExport(name, c);
}

// ---- remote playback --------------------------------------------------------------------------------------------

BOOL SetRemotePlay(LONG u, LONG channel, NET_VIG_MATRIX_REMOTE_PLAY *p, int level) {
    // Shared by the plain export and by the V41 export for older devices. The level only sets how
    // loudly a failure is logged: as an error for the first, as information for the second.
    if (!p) return Refuse(kErrParameter);
    // The two times are checked only in play mode 1; in other modes they are not looked at here.
    if (p->dwPlayMode == 1 && CheckTimeRange(reinterpret_cast<const SDK_TIME *>(&p->struStartTime),
                                             reinterpret_cast<const SDK_TIME *>(&p->struStopTime)) != 0)
        return Refuse(kErrParameter);
    // The record is converted once up front so that its failure is told apart from the command's.
    uint8_t wire[240];
    // The converted bytes are not used any further: SetRecord below is given the caller's record
    // again. This pass only finds out whether the record converts at all.
    const int32_t converted = cfg::ConvertRecord(cfg::kRemotePlayKind, wire, sizeof(wire),
                                                 reinterpret_cast<uint8_t *>(p), sizeof(*p), cfg::kDirSet);
    if (converted != 0) {
        SDK_LOG(level, "MatrixSetRemotePlay g_fConvertStru_Mlt failed!");
        // A positive result is an error code and is passed on; a negative one names no error and
        // becomes a parameter error. So 41 stays 41, while -1 is reported as
        // NET_VIG_PARAMETER_ERROR. The other conversions in this code follow the same rule.
        return Refuse(converted > 0 ? converted : kErrParameter);
    }
    if (SetRecord("NET_VIG_MatrixSetRemotePlay", u, channel, 0, p, sizeof(*p))) return TRUE;
    SDK_LOG(level, "MatrixSetRemotePlay SimpleCommandToDvr failed, id: %d, chan : %d!", (int)u, (int)channel);
    return FALSE;
}

// Control types of the remote playback and the codes sent for them (0: refused).
uint32_t RemotePlayControlCode(DWORD type) {
    // The codes do not run in step with the types: 12 gives 0x30105, between the codes of 2 and 3.
    // Types 8 and 11 have no code and end in the default, so the caller refuses them without
    // sending anything.
    switch (type) {
        case 1: return 0x30103;
        case 2: return 0x30104;
        case 3: return 0x30107;
        case 4: return 0x30108;
        case 5: return 0x30190;
        case 6: return 0x30191;
        case 7: return 0x30192;
        case 9: return 0x30193;
        case 10: return 0x30194;
        case 12: return 0x30105;
        default: return 0;
    }
}

// ---- device status V41 ------------------------------------------------------------------------------------------

constexpr uint32_t kAbility0260Size = 1184;
// Size of the intermediate status form. Replies of newer devices already have it and older ones
// are converted to it, so the last steps are the same for both.
constexpr uint32_t kStatusV41Size = 5316;

// Reads the ability block, then the status by the newer or the older row, brings it into the
// 5316-byte form, marks outputs there and converts that into the caller's record. The caller's
// record is first written by the last conversion, so earlier failures leave it as it was.
BOOL DeviceStatusV41(LONG u, NET_VIG_MATRIX_DEVICE_STATUS_V41 *out) {
    uint8_t ability[kAbility0260Size];
    memset(ability, 0, sizeof(ability));
    // The ability block comes first because both the older lift and the marking of outputs read
    // it. Without it there is no status at all.
    if (!NET_VIG_GetDeviceAbility(u, 0x260, nullptr, 0, reinterpret_cast<char *>(ability), sizeof(ability)))
        return FALSE;
    std::vector<uint8_t> status;
    // The vector throws when memory runs out. The exception is turned into an error code here,
    // since it must not leave through a C interface.
    try {
        status.assign(kStatusV41Size, 0);
    } catch (const std::bad_alloc &) {
        return Refuse(kErrAlloc);
    }
    Call c = For(u);
    if (VersionOf(u) >= kVersionV41) {
        if (!RawReply("NET_VIG_MatrixGetDeviceStatus_V41", c)) return FALSE;
        // Copies a fixed 5316 bytes without asking the reply for its length, so the reply of this
        // row must be at least that long.
        memcpy(status.data(), c.reply.data(), kStatusV41Size);
    } else {
        if (!RawReply("NET_VIG_MatrixGetDeviceStatus_V41/old", c)) return FALSE;
        const uint16_t type = DeviceTypeOf(u);
        // For these two device types the outputs are moved inside the raw reply itself. This has
        // to happen before the conversion below, which reads the same bytes.
        if (type == 27 || type == 102) matrixlift::MoveOlderOutputs(c.reply.data(), c.reply.size(), ability[12],
                                                                     ability[144]);
        const int32_t r = cfg::ConvertRecord(cfg::kMatrixDeviceStatusV41Kind, c.reply.data(), c.reply.size(),
                                             status.data(), status.size(), cfg::kDirGet);
        if (r != 0) return Refuse(r > 0 ? r : kErrParameter);
    }
    // Both paths meet here, so the marking is applied to newer and older replies alike. It works
    // on the intermediate form and must therefore precede the final conversion.
    matrixlift::MarkUncountedOutputs(status.data(), status.size(), ability, sizeof(ability));
    const int32_t r = cfg::ConvertRecord(matrixlift::StatusV41Kind(), status.data(), status.size(),
                                         reinterpret_cast<uint8_t *>(out), sizeof(*out), cfg::kDirGet);
    if (r != 0) return Refuse(r > 0 ? r : kErrParameter);
    return ExportSuccess();
}

// ---- sub-decoding joins of older devices --------------------------------------------------------------------------

BOOL JoinInfoV40(LONG u, NET_VIG_SUBDEC_JOIN_INFO_V40 *out) {
    // Newer devices fill the V40 record directly. Older ones answer with a raw reply that is
    // lifted into it, and a reply that the lift does not accept is reported as a parameter error.
    if (VersionOf(u) >= kVersionV40)
        return GetRecord("NET_VIG_MatrixGetSubDecSystemJoinInfo_V40", u, 0, 0, out, sizeof(*out));
    Call c = For(u);
    if (!RawReply("NET_VIG_MatrixGetSubDecSystemJoinInfo_V40/old", c)) return FALSE;
    if (!matrixlift::JoinV40FromOlder(c.reply.data(), c.reply.size(), reinterpret_cast<uint8_t *>(out),
                                      sizeof(*out)))
        return Refuse(kErrParameter);
    return ExportSuccess();
}

// ---- PTZ protocols ----------------------------------------------------------------------------------------------

constexpr const char *kBuiltInPtzProtocols[] = {
    "VEYLANTIX", "VIDO B-01", "LG MULTIX", "Samsung", "SAE", "YAAN-1", "Tiandy", "RedApple", "PELCO-P", "PELCO-D",
    "TIANDY-PELCO-P", "TIANDY-PELCO-D", "1602-PROTOCOL", "IntegrativeP", "SONY-EVI-D30/31", "SONY-EVI-D70",
    "SONY-EVI-D100/P", "TCL-PELCO-P", "TCL-PELCO-D", "TC-PELCO-P", "TC-PELCO-D", "Honewell", "Kony", "YF-06", "ADV",
    "PIH-1016", "YOULI", "Infinovadcp001a", "3609hd", "A-01", "AB-P", "AB-D", "ALSON", "ANTEN", "BBV-RS422",
    "BEWATOR-PELCO-D", "KC3360S", "LILIN", "RM110", "ACES", "DSCP", "PLD", "HY", "NITRO", "PELCO-RS422TY",
    "PHILPS-3", "VC-2000PTC-C", "LC-D2104", "TIANMIN-PELCO-P", "TIANMIN-PELCO-D", "Siemens", "SPD-2200", "DRAGON",
    "TL-HHX2000", "TL-PELCO-P", "TL-V1200", "VIDO B-02", "NAIJIE", "MAOWANG", "SHINEI", "YAAN-2",
};
// The count follows the table, and the position of a name is the type number given to the caller.
// A name inserted in the middle would renumber all those behind it.
constexpr uint32_t kBuiltInPtzCount = sizeof(kBuiltInPtzProtocols) / sizeof(kBuiltInPtzProtocols[0]);
// Catches a name that was lost, and also a missing comma: the compiler would join the two
// neighbouring literals into one and the count would drop to 60.
static_assert(kBuiltInPtzCount == 61, "61 built-in PTZ protocols");

void FillBuiltInPtzProtocols(NET_VIG_PTZ_PROTOCOL_LIST *p) {
    // Clears the entries behind the 61 used ones and the rest of each name field, so the caller
    // sees no old content.
    memset(p, 0, sizeof(*p));
    p->dwSize = sizeof(*p);
    p->dwCount = kBuiltInPtzCount;
    for (uint32_t i = 0; i < kBuiltInPtzCount; ++i) {
        // The type is the table index: "VEYLANTIX" gets 0 and "YAAN-1" gets 5.
        p->struEntries[i].dwType = i;
        const char *name = kBuiltInPtzProtocols[i];
        // The length is limited to the field. A name that filled it completely would have no zero
        // byte, so readers should bound their reads by the field size.
        memcpy(p->struEntries[i].sName, name, strnlen(name, sizeof(p->struEntries[i].sName)));
    }
}

// ---- display outputs --------------------------------------------------------------------------------------------

constexpr uint16_t kDisplayByte6DeviceType = 201;
// Size of the V40 display record that DisplayV41 exchanges with older devices as plain bytes.
constexpr size_t kDisplayV40Size = 312;

// The resolution table of an output, by its number as the scene items choose it (1-8, 25-28, 29 on); other
// numbers take the first table.
uint32_t DisplayTableType(DWORD output) {
    // The order of the tests matters: 30 meets both conditions and must reach table 3, so the
    // higher limit is asked first. Numbers 25 to 28 then give table 2, and 12 gives table 1.
    if (output >= 29) return 3;
    if (output >= 25) return 2;
    return 1;
}

// Picks the row name for reading or writing the V40 display record. The flag changes what counts
// as newer: without it each version from V40 on does, with it only exactly kVersionV40. For
// example, version 0x04002900 takes the newer row from the V40 exports but the older row from
// DisplayV41.
const char *DisplayRowV40(LONG u, bool get, bool exactV40) {
    const uint32_t version = VersionOf(u);
    const bool newer = exactV40 ? version == kVersionV40 : version >= kVersionV40;
    if (get) return newer ? "NET_VIG_MatrixGetDisplayCfg_V40" : "NET_VIG_MatrixGetDisplayCfg_V40/old";
    return newer ? "NET_VIG_MatrixSetDisplayCfg_V40" : "NET_VIG_MatrixSetDisplayCfg_V40/old";
}

// Devices from V41 on exchange the V41 record directly. For older ones the V40 record is exchanged
// and converted, with the resolution table chosen by the output number. A read converts after the
// command, a write before it.
BOOL DisplayV41(LONG u, DWORD output, NET_VIG_MATRIX_DISPLAY_CFG_V41 *p, bool get) {
    if (VersionOf(u) >= kVersionV41)
        return get ? GetRecord("NET_VIG_MatrixGetDisplayCfg_V41", u, (LONG)output, 0, p, sizeof(*p))
                   : SetRecord("NET_VIG_MatrixSetDisplayCfg_V41", u, (LONG)output, 0, p, sizeof(*p));
    // For this one device type, byte 6 is carried between the two records by hand, in both
    // directions.
    const bool byte6 = DeviceTypeOf(u) == kDisplayByte6DeviceType;
    uint8_t v40[kDisplayV40Size];
    // Zeroed so that a write sends zeros, and not stack content, where the conversion sets
    // nothing.
    memset(v40, 0, sizeof(v40));
    uint8_t *v41 = reinterpret_cast<uint8_t *>(p);
    const uint32_t table = DisplayTableType(output);
    if (get) {
        if (!GetRecord(DisplayRowV40(u, true, true), u, (LONG)output, 0, v40, sizeof(v40))) return FALSE;
        // The conversion goes into a local record, so the caller's stays unchanged when it fails.
        uint8_t result[sizeof(*p)];
        const int32_t r = cfg::ConvertMatrixDisplayCfgV40ToV41(v40, sizeof(v40), result, sizeof(result), cfg::kDirGet,
                                                               table);
        if (r != 0) return Refuse(r > 0 ? r : kErrParameter);
        // Has to follow the conversion, which fills the record that this byte is patched into.
        if (byte6) result[6] = v40[6];
        memcpy(v41, result, sizeof(result));
        return ExportSuccess();
    }
    // The arguments keep the order of the read: the V40 record is first and the V41 record second,
    // and only the direction flag makes the V40 one the output.
    const int32_t r = cfg::ConvertMatrixDisplayCfgV40ToV41(v40, sizeof(v40), v41, sizeof(*p), cfg::kDirSet, table);
    if (r != 0) return Refuse(r > 0 ? r : kErrParameter);
    // Set after the conversion and before the record is sent; at any other place it would be
    // overwritten or come too late.
    if (byte6) v40[6] = v41[6];
    return SetRecord(DisplayRowV40(u, false, true), u, (LONG)output, 0, v40, sizeof(v40));
}

}  // namespace

extern "C" {

// ---- dynamic decoding and remote playback -----------------------------------------------------------------------

BOOL NET_VIG_MatrixStartDynamic(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE *lpDynamicInfo) {
    // Each export of this group begins with Enter. When it refuses the call, the other arguments
    // are not looked at and no command is sent.
    if (!Enter(lUserID)) return FALSE;
    if (!lpDynamicInfo) return Refuse(kErrParameter);
    return SetRecord("NET_VIG_MatrixStartDynamic", lUserID, (LONG)dwDecChanNum, 0, lpDynamicInfo,
                     sizeof(*lpDynamicInfo));
}

BOOL NET_VIG_MatrixStartDynamic_V30(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE_V30 *lpDynamicInfo) {
    if (!Enter(lUserID)) return FALSE;
    // The size word is compared before a row is chosen, so a caller built with another record
    // layout is refused instead of having its bytes misread.
    if (!lpDynamicInfo || lpDynamicInfo->dwSize != sizeof(*lpDynamicInfo)) return Refuse(kErrParameter);
    // NewDevice, and not one of the version limits above, decides between the two commands here.
    // Both rows start from the same caller record.
    return SetRecord(NewDevice(lUserID) ? "NET_VIG_MatrixStartDynamic_V30" : "NET_VIG_MatrixStartDynamic_V30/old",
                     lUserID, (LONG)dwDecChanNum, 0, lpDynamicInfo, sizeof(*lpDynamicInfo));
}

BOOL NET_VIG_MatrixStopDynamic(LONG lUserID, DWORD dwDecChanNum) {
    if (!Enter(lUserID)) return FALSE;
    return ChannelOnly("NET_VIG_MatrixStopDynamic", lUserID, (LONG)dwDecChanNum);
}

BOOL NET_VIG_MatrixSetRemotePlay(LONG lUserID, DWORD dwDecChanNum, NET_VIG_MATRIX_REMOTE_PLAY *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    // The null check and the check of the times are made in SetRemotePlay.
    return SetRemotePlay(lUserID, (LONG)dwDecChanNum, lpInter, SDK_LOG_ERROR);
}

BOOL NET_VIG_MatrixSetRemotePlayControl(LONG lUserID, DWORD dwDecChanNum, DWORD dwControlCode, DWORD dwInValue,
                                        DWORD *lpOutValue) {
    if (!Enter(lUserID)) return FALSE;
    // The exported control type is translated first, so an unknown one is refused before any
    // request is built.
    const uint32_t code = RemotePlayControlCode(dwControlCode);
    if (!code) return Refuse(kErrParameter);
    // The request is the channel in one byte with three zero bytes, then a block of three words in
    // network order: its length 12, the code and the value. Type 3 with value 50 on channel 2
    // gives 02 00 00 00, 00 00 00 0C, 00 03 01 07, 00 00 00 32. Only the low byte of the channel
    // number fits here.
    uint8_t request[16] = {(uint8_t)dwDecChanNum, 0, 0, 0};
    CfgStoreBE32(request + 4, 12);
    CfgStoreBE32(request + 8, code);
    CfgStoreBE32(request + 12, dwInValue);
    Call c = For(lUserID, (LONG)dwDecChanNum);
    // The finished request is handed over as caller bytes; it is a local array and has to outlive
    // the RunExport call below.
    c.caller = request;
    c.callerLen = sizeof(request);
    if (!RunExport("NET_VIG_MatrixSetRemotePlayControl", c)) return FALSE;
    // The output repeats the value that was sent; nothing from the device's reply goes into it. A
    // null pointer is allowed.
    if (lpOutValue) *lpOutValue = dwInValue;
    return TRUE;
}

BOOL NET_VIG_MatrixGetRemotePlayStatus(LONG lUserID, DWORD dwDecChanNum, NET_VIG_MATRIX_REMOTE_PLAY_STATUS *lpOuter) {
    if (!Enter(lUserID)) return FALSE;
    // A null output is refused only after the device answered.
    NET_VIG_MATRIX_REMOTE_PLAY_STATUS scratch;
    // With a null output the command still needs somewhere to put its record, so a scratch one
    // takes it and is dropped.
    NET_VIG_MATRIX_REMOTE_PLAY_STATUS *target = lpOuter ? lpOuter : &scratch;
    if (!GetRecord("NET_VIG_MatrixGetRemotePlayStatus", lUserID, (LONG)dwDecChanNum, 0, target, sizeof(*target)))
        return FALSE;
    return lpOuter ? TRUE : Refuse(kErrParameter);
}

BOOL NET_VIG_MatrixSetRemotePlay_V41(LONG lUserID, DWORD dwDecChanNum, NET_VIG_MATRIX_REMOTE_PLAY_V41 *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    // Checked on the V41 record before the version is asked, so both kinds of device refuse the
    // same bad range.
    if (lpInter->dwPlayMode == 1 && CheckTimeRange(reinterpret_cast<const SDK_TIME *>(&lpInter->struStartTime),
                                                   reinterpret_cast<const SDK_TIME *>(&lpInter->struStopTime)) != 0)
        return Refuse(kErrParameter);
    if (VersionOf(lUserID) >= kVersionV41) {
        // The record's size word holds the older record's size.
        if (lpInter->dwSize != sizeof(NET_VIG_MATRIX_REMOTE_PLAY)) return Refuse(kErrParameter);
        return SetRecord("NET_VIG_MatrixSetRemotePlay_V41", lUserID, (LONG)dwDecChanNum, 0, lpInter,
                         sizeof(*lpInter));
    }
    // An older device takes the older record, so the V41 one is converted down. The direction flag
    // is the one for reading, because the older record stands in the output place of the call.
    NET_VIG_MATRIX_REMOTE_PLAY older;
    const int32_t r = cfg::ConvertRecord(cfg::kMatrixRemotePlayV41Kind, reinterpret_cast<uint8_t *>(lpInter),
                                         sizeof(*lpInter), reinterpret_cast<uint8_t *>(&older), sizeof(older),
                                         cfg::kDirGet);
    if (r != 0) return Refuse(r > 0 ? r : kErrParameter);
    // SetRemotePlay repeats the time check and test conversion on the older record.
    return SetRemotePlay(lUserID, (LONG)dwDecChanNum, &older, SDK_LOG_INFO);
}

// ---- logo switch, device status and channel configuration --------------------------------------------------------

BOOL NET_VIG_LogoSwitch(LONG lUserID, DWORD dwDecChan, DWORD dwLogoSwitch) {
    if (!Enter(lUserID)) return FALSE;
    // One word, the switch value, follows the channel. It is passed on as given, without a check
    // of its range.
    return WithWords("NET_VIG_LogoSwitch", lUserID, (LONG)dwDecChan, dwLogoSwitch, 0, 1, nullptr, 0, nullptr, 0);
}

BOOL NET_VIG_MatrixGetDeviceStatus(LONG lUserID, NET_VIG_MATRIX_DEVICE_STATUS *lpDecoderCfg) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpDecoderCfg) return Refuse(kErrParameter);
    // The status belongs to the whole device, so the channel is 0. The same holds for the
    // subsystem and alarm mode functions below.
    return GetRecord("NET_VIG_MatrixGetDeviceStatus", lUserID, 0, 0, lpDecoderCfg, sizeof(*lpDecoderCfg));
}

BOOL NET_VIG_MatrixGetDeviceStatus_V41(LONG lUserID, NET_VIG_MATRIX_DEVICE_STATUS_V41 *lpDecoderCfg) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpDecoderCfg) return Refuse(kErrParameter);
    // The work is done in DeviceStatusV41, since one command is not enough: the ability block has
    // to be read as well.
    return DeviceStatusV41(lUserID, lpDecoderCfg);
}

BOOL NET_VIG_MatrixGetDecChanCfg(LONG lUserID, DWORD dwDecChan, NET_VIG_DECODER_CHAN_CFG *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    // The record size given along is that of the caller's type, so the caller must pass a full
    // record of that type.
    return GetRecord("NET_VIG_MatrixGetDecChanCfg", lUserID, (LONG)dwDecChan, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixSetDecChanCfg(LONG lUserID, DWORD dwDecChan, NET_VIG_DECODER_CHAN_CFG *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return SetRecord("NET_VIG_MatrixSetDecChanCfg", lUserID, (LONG)dwDecChan, 0, lpInter, sizeof(*lpInter));
}

// ---- subsystems -------------------------------------------------------------------------------------------------

BOOL NET_VIG_MatrixGetSubSystemInfo(LONG lUserID, NET_VIG_MATRIX_SUBSYSTEM_INFO *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInfo) return Refuse(kErrParameter);
    return GetRecord("NET_VIG_MatrixGetSubSystemInfo", lUserID, 0, 0, lpInfo, sizeof(*lpInfo));
}

BOOL NET_VIG_MatrixSetSubSystemInfo(LONG lUserID, NET_VIG_MATRIX_SUBSYSTEM_INFO *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInfo) return Refuse(kErrParameter);
    return SetRecord("NET_VIG_MatrixSetSubSystemInfo", lUserID, 0, 0, lpInfo, sizeof(*lpInfo));
}

BOOL NET_VIG_MatrixGetSubSystemInfo_V40(LONG lUserID, NET_VIG_MATRIX_SUBSYSTEM_INFO_V40 *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInfo) return Refuse(kErrParameter);
    // The version limit selects the row, while the caller's record is the same for both. Reading
    // and writing must use the same limit, or a device could be read by one command and written by
    // the other.
    return GetRecord(VersionOf(lUserID) >= kVersionV40 ? "NET_VIG_MatrixGetSubSystemInfo_V40"
                                                       : "NET_VIG_MatrixGetSubSystemInfo_V40/old",
                     lUserID, 0, 0, lpInfo, sizeof(*lpInfo));
}

BOOL NET_VIG_MatrixSetSubSystemInfo_V40(LONG lUserID, NET_VIG_MATRIX_SUBSYSTEM_INFO_V40 *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInfo) return Refuse(kErrParameter);
    // The same limit as in the reading function above.
    return SetRecord(VersionOf(lUserID) >= kVersionV40 ? "NET_VIG_MatrixSetSubSystemInfo_V40"
                                                       : "NET_VIG_MatrixSetSubSystemInfo_V40/old",
                     lUserID, 0, 0, lpInfo, sizeof(*lpInfo));
}

// ---- loop plans, plan decoding and alarm display ----------------------------------------------------------------

BOOL NET_VIG_MatrixSetLoopPlanArray(LONG lUserID, DWORD dwDecChan, NET_VIG_MATRIX_LOOP_PLAN_ARRAY *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return SetRecord("NET_VIG_MatrixSetLoopPlanArray", lUserID, (LONG)dwDecChan, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixGetLoopPlanArray(LONG lUserID, DWORD dwDecChan, NET_VIG_MATRIX_LOOP_PLAN_ARRAY *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return GetRecord("NET_VIG_MatrixGetLoopPlanArray", lUserID, (LONG)dwDecChan, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixSetPlanDecode(LONG lUserID, DWORD dwDecChan, NET_VIG_MATRIX_PLAN_DECODE *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return SetRecord("NET_VIG_MatrixSetPlanDecode", lUserID, (LONG)dwDecChan, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixGetPlanDecode(LONG lUserID, DWORD dwDecChan, NET_VIG_MATRIX_PLAN_DECODE *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return GetRecord("NET_VIG_MatrixGetPlanDecode", lUserID, (LONG)dwDecChan, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixSetAlarmShowMode(LONG lUserID, NET_VIG_ALARM_SHOW_MODE *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return SetRecord("NET_VIG_MatrixSetAlarmShowMode", lUserID, 0, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixGetAlarmShowMode(LONG lUserID, NET_VIG_ALARM_SHOW_MODE *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return GetRecord("NET_VIG_MatrixGetAlarmShowMode", lUserID, 0, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixAlarmShowControl(LONG lUserID, DWORD dwDecChan, DWORD dwValue) {
    if (!Enter(lUserID)) return FALSE;
    // The count of 1 makes the value the only word behind the channel; no record goes out and none
    // is expected back.
    return WithWords("NET_VIG_MatrixAlarmShowControl", lUserID, (LONG)dwDecChan, dwValue, 0, 1, nullptr, 0, nullptr,
                     0);
}

BOOL NET_VIG_MatrixAlarmTurn(LONG lUserID, DWORD dwDecChan, DWORD dwValue) {
    if (!Enter(lUserID)) return FALSE;
    return WithWords("NET_VIG_MatrixAlarmTurn", lUserID, (LONG)dwDecChan, dwValue, 0, 1, nullptr, 0, nullptr, 0);
}

// ---- code splitters and associated decoding ---------------------------------------------------------------------

BOOL NET_VIG_MatrixSetCodeSplitter(LONG lUserID, DWORD dwDecChan, NET_VIG_CODE_SPLITTER_CFG *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return SetRecord("NET_VIG_MatrixSetCodeSplitter", lUserID, (LONG)dwDecChan, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixGetCodeSplitter(LONG lUserID, DWORD dwDecChan, NET_VIG_CODE_SPLITTER_CFG *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return GetRecord("NET_VIG_MatrixGetCodeSplitter", lUserID, (LONG)dwDecChan, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_SetCodeSplitterAssociate(LONG lUserID, DWORD dwValue1, DWORD dwValue2,
                                      NET_VIG_CODE_SPLITTER_CFG *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    // The two values are the words of this command, and the channel argument is left at 0. The
    // record is the source here; the reading function below passes the same words with the record
    // as the target.
    return WithWords("NET_VIG_SetCodeSplitterAssociate", lUserID, 0, dwValue1, dwValue2, 2, lpInter,
                     sizeof(*lpInter), nullptr, 0);
}

BOOL NET_VIG_GetCodeSplitterAssociate(LONG lUserID, DWORD dwValue1, DWORD dwValue2,
                                      NET_VIG_CODE_SPLITTER_CFG *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return WithWords("NET_VIG_GetCodeSplitterAssociate", lUserID, 0, dwValue1, dwValue2, 2, nullptr, 0, lpInter,
                     sizeof(*lpInter));
}

BOOL NET_VIG_MatrixStartDynamicAssociateDecode(LONG lUserID, DWORD dwDecChan, NET_VIG_ASSOCIATE_DECODE *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return SetRecord("NET_VIG_MatrixStartDynamicAssociateDecode", lUserID, (LONG)dwDecChan, 0, lpInter,
                     sizeof(*lpInter));
}

// ---- sub-decoding joins -----------------------------------------------------------------------------------------

BOOL NET_VIG_MatrixGetSubDecSystemJoinInfo(LONG lUserID, NET_VIG_SUBDEC_JOIN_INFO *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    return GetRecord("NET_VIG_MatrixGetSubDecSystemJoinInfo", lUserID, 0, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixGetSubDecSystemJoinInfo_V40(LONG lUserID, NET_VIG_SUBDEC_JOIN_INFO_V40 *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    // The older lift fills a record of its own: the caller's stays as it was on failure.
    NET_VIG_SUBDEC_JOIN_INFO_V40 *scratch = new (std::nothrow) NET_VIG_SUBDEC_JOIN_INFO_V40;
    if (!scratch) return Refuse(kErrAlloc);
    const BOOL ok = JoinInfoV40(lUserID, scratch);
    // The scratch record is copied out only on success, and freed in both cases. It lives on the
    // heap, with a failed allocation reported as an error instead of thrown.
    if (ok) memcpy(lpInter, scratch, sizeof(*lpInter));
    delete scratch;
    return ok;
}

BOOL NET_VIG_MatrixGetSubDecSystemJoinInfo_V41(LONG lUserID, NET_VIG_SUBDEC_JOIN_INFO_V41 *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    // From V41 on the record is read directly. Below that, JoinInfoV40 makes its own choice by
    // version and its result is lifted once more, so a device older than V40 passes through two
    // lifts: older to V40, then V40 to V41.
    if (VersionOf(lUserID) >= kVersionV41)
        return GetRecord("NET_VIG_MatrixGetSubDecSystemJoinInfo_V41", lUserID, 0, 0, lpInter, sizeof(*lpInter));
    // The intermediate record is separate from the caller's, which is written only by the final
    // lift after JoinInfoV40 succeeded.
    NET_VIG_SUBDEC_JOIN_INFO_V40 *v40 = new (std::nothrow) NET_VIG_SUBDEC_JOIN_INFO_V40;
    if (!v40) return Refuse(kErrAlloc);
    const BOOL ok = JoinInfoV40(lUserID, v40);
    // The size word is not written on this path.
    if (ok) matrixlift::JoinV41FromV40(reinterpret_cast<const uint8_t *>(v40), sizeof(*v40),
                                       reinterpret_cast<uint8_t *>(lpInter), sizeof(*lpInter));
    delete v40;
    return ok;
}

// ---- PTZ protocols ----------------------------------------------------------------------------------------------

BOOL NET_VIG_GetPTZProtocol_Ex(LONG lUserID, LONG lChannel, NET_VIG_PTZ_PROTOCOL_LIST *lpPtzList) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpPtzList) return Refuse(kErrParameter);
    // The device's own list is preferred. The last error has to be read directly after this call,
    // as it is what separates a device without the command from other failures.
    if (GetRecord("NET_VIG_GetPTZProtocol_Ex", lUserID, lChannel, 0, lpPtzList, sizeof(*lpPtzList))) return TRUE;
    if (LastError() != kErrPtzUnsupported) return FALSE;
    // A device that cannot list its protocols: the built-in list, still reported as a failure.
    FillBuiltInPtzProtocols(lpPtzList);
    // The caller gets FALSE and error 89 although the list is filled. A caller that wants the
    // built-in list must test for this code instead of dropping the record on failure.
    return Refuse(kErrPtzUnsupported);
}

// ---- display outputs --------------------------------------------------------------------------------------------

BOOL NET_VIG_MatrixGetDisplayCfg_V40(LONG lUserID, DWORD dwDispChanNum, NET_VIG_MATRIX_DISPLAY_CFG_V40 *lpDisplayCfg) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpDisplayCfg) return Refuse(kErrParameter);
    // The last argument is false, so each device from V40 on uses the newer row, those from V41 on
    // included.
    return GetRecord(DisplayRowV40(lUserID, true, false), lUserID, (LONG)dwDispChanNum, 0, lpDisplayCfg,
                     sizeof(*lpDisplayCfg));
}

BOOL NET_VIG_MatrixSetDisplayCfg_V40(LONG lUserID, DWORD dwDispChanNum, NET_VIG_MATRIX_DISPLAY_CFG_V40 *lpDisplayCfg) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpDisplayCfg) return Refuse(kErrParameter);
    return SetRecord(DisplayRowV40(lUserID, false, false), lUserID, (LONG)dwDispChanNum, 0, lpDisplayCfg,
                     sizeof(*lpDisplayCfg));
}

BOOL NET_VIG_MatrixGetDisplayCfg_V41(LONG lUserID, DWORD dwDispChanNum, NET_VIG_MATRIX_DISPLAY_CFG_V41 *lpDisplayCfg) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpDisplayCfg) return Refuse(kErrParameter);
    // Reading and writing share DisplayV41; the last argument is true for a read.
    return DisplayV41(lUserID, dwDispChanNum, lpDisplayCfg, true);
}

BOOL NET_VIG_MatrixSetDisplayCfg_V41(LONG lUserID, DWORD dwDispChanNum, NET_VIG_MATRIX_DISPLAY_CFG_V41 *lpDisplayCfg) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpDisplayCfg) return Refuse(kErrParameter);
    return DisplayV41(lUserID, dwDispChanNum, lpDisplayCfg, false);
}

// ---- extended loop and dynamic decoding -------------------------------------------------------------------------

BOOL NET_VIG_MatrixSetLoopDecChanInfo_EX(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE_LIST_EX *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    // The size word must be set by the caller before the call. The matching read does not ask for
    // it.
    if (!lpInter || lpInter->dwSize != sizeof(*lpInter)) return Refuse(kErrParameter);
    return SetRecord(NewDevice(lUserID) ? "NET_VIG_MatrixSetLoopDecChanInfo_EX"
                                        : "NET_VIG_MatrixSetLoopDecChanInfo_EX/old",
                     lUserID, (LONG)dwDecChanNum, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixGetLoopDecChanInfo_EX(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE_LIST_EX *lpInter) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpInter) return Refuse(kErrParameter);
    // The row is chosen by the same NewDevice test as in the setter, so a list is read back by the
    // same generation of command that wrote it.
    return GetRecord(NewDevice(lUserID) ? "NET_VIG_MatrixGetLoopDecChanInfo_EX"
                                        : "NET_VIG_MatrixGetLoopDecChanInfo_EX/old",
                     lUserID, (LONG)dwDecChanNum, 0, lpInter, sizeof(*lpInter));
}

BOOL NET_VIG_MatrixStartDynamic_EX(LONG lUserID, DWORD dwDecChanNum, NET_VIG_DECODER_SOURCE_EXTENDED *lpDynamicInfo) {
    if (!Enter(lUserID)) return FALSE;
    // A null pointer is tested first, since the size word is read through it.
    if (!lpDynamicInfo || lpDynamicInfo->dwSize != sizeof(*lpDynamicInfo)) return Refuse(kErrParameter);
    return SetRecord(NewDevice(lUserID) ? "NET_VIG_MatrixStartDynamic_EX" : "NET_VIG_MatrixStartDynamic_EX/old",
                     lUserID, (LONG)dwDecChanNum, 0, lpDynamicInfo, sizeof(*lpDynamicInfo));
}

}  // extern "C"
