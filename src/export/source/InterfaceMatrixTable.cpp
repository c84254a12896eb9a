// Exported functions of a matrix controller's own tables and lists, its
// configuration file, united matrices, gateways, switching and video-wall
// scenes. Each sends one device command, a row of the one-command table
// (MatrixTableCommandRows.cpp); the functions check their arguments, build
// the requests rows cannot say (several records, the file header, the scene
// arrays) and hand the rest to the table's interpreter.
#include <errno.h>
#include <stddef.h>
#include <string.h>

#include <new>
#include <vector>

#include "Brevant.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "export/source/ConfigCommandTable.h"
#include "export/source/MatrixSceneReply.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertMatrix.h"
#include "module/config/ConvertMatrixScene.h"

namespace {

using namespace cfgcmd;

constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
constexpr SdkErrorCode kErrReply = NET_VIG_VERSIONNOMATCH;
// LoggedAlloc compares the last error with this value, so an allocation failure in this file has
// to be reported with it to reach the log.
constexpr SdkErrorCode kErrAlloc = 41;

// This command goes straight to SendConfigFileWithUser, so the upload has no row in the command
// table, while the matching read looks one up.
constexpr uint32_t kConfigFileCommand = 0x1111ED;
// Two words of 4 bytes, one byte with 3 bytes of padding, and a 4-byte length word: 4 + 4 + 1 + 3
// + 4 = 16. NET_VIG_MatrixSetConfigFile must write exactly this layout.
constexpr uint32_t kConfigFileHead = 16;
// A configuration file answer of this length carries no file.
constexpr uint32_t kEmptyFileAnswer = 16;

// The scene record's pieces: the device head and the application head the converter takes.
constexpr size_t kSceneDevHead = 56;
// It must not be smaller than kSceneDevHead, because SetScene copies that many bytes into a buffer
// of this size.
constexpr size_t kSceneAppHead = kSceneAppHeadBytes;

// A per-call buffer that could not be allocated (error 41) is logged with the system error.
BOOL LoggedAlloc(BOOL result, const char *what) {
    // The last error is looked at only after a failure, since a success may leave an older code
    // standing. The result passes through unchanged, so an export can wrap its whole call in this
    // function.
    if (!result && LastError() == kErrAlloc) SDK_ERROR("%s alloc memory failed[syserr: %d]", what, errno);
    return result;
}

// Shifting makes the byte order independent of the host: 0x00000102 is appended as 00 00 01 02.
// The insert may allocate and throw, so callers either reserve the room first or build a request
// of a few bytes.
void AppendBE32(std::vector<uint8_t> &out, uint32_t v) {
    const uint8_t b[4] = {(uint8_t)(v >> 24), (uint8_t)(v >> 16), (uint8_t)(v >> 8), (uint8_t)v};
    out.insert(out.end(), b, b + 4);
}

// Runs a command whose request is nothing but words, in the order of the list. The list must fit
// the words array of Call, as the loop does not check; the longest list passed here has four.
BOOL Words(const char *name, LONG u, std::initializer_list<uint32_t> words) {
    Call c = For(u);
    for (uint32_t w : words) c.words[c.wordCount++] = w;
    return RunExport(name, c);
}

// Runs a command with a request the caller has already built in wire form. Call borrows the
// vector's memory, so the vector must stay alive and unchanged until RunExport returns. The length
// is narrowed to 32 bits, which is why AddRecords limits its size beforehand.
BOOL CallerBytes(const char *name, LONG u, const std::vector<uint8_t> &bytes) {
    Call c = For(u);
    c.caller = bytes.data();
    c.callerLen = (uint32_t)bytes.size();
    return RunExport(name, c);
}

// A record behind (a set) or from (a get) a request of one word: an id, a port or a channel.
BOOL IdRecord(const char *name, LONG u, uint32_t id, void *record, size_t size, bool set) {
    // Callers that need a null record to fail without an error code have to test for it before
    // they come here.
    if (!record) return ExportFailure(kErrParameter);
    Call c = For(u);
    c.words[0] = id;
    c.wordCount = 1;
    (set ? c.source : c.target) = record;
    (set ? c.sourceLen : c.targetLen) = size;
    // One flag picks the direction: a set fills source and sourceLen, a get fills target and
    // targetLen, and the other pair keeps what For gave it. The row found by name must describe
    // the same direction.
    return RunExport(name, c);
}

// A list read into the caller's list record: its size and the reply's count
// are written as soon as the count is read, the entries only when they fit.
BOOL ListInto(const char *name, LONG u, NET_VIG_MATRIX_LIST *list, std::initializer_list<uint32_t> words) {
    // A missing buffer is refused here, but its size is not tested; NET_VIG_GetTrunkListInfo tests
    // both before calling.
    if (!list || !list->pBuffer) return ExportFailure(kErrParameter);
    // The row is looked up by hand and run with Run, not RunExport, because the count has to be
    // read out of the Call afterwards. An unknown name is reported as a parameter error.
    const Row *row = FindRow(name);
    if (!row) return ExportFailure(kErrParameter);
    Call c = For(u);
    for (uint32_t w : words) c.words[c.wordCount++] = w;
    c.target = list->pBuffer;
    c.targetLen = list->dwBufferSize;
    const Outcome outcome = Run(*row, c);
    // This comes before the outcome is examined, so a caller whose buffer was too small still
    // learns the count and can come back with a larger one. When no count was read, the caller's
    // record stays untouched.
    if (c.listCounted) {
        list->dwSize = sizeof(NET_VIG_MATRIX_LIST);
        list->dwCount = c.listCount;
    }
    // A failed run returns without setting an error here, so whatever code the run left is kept.
    return outcome == Outcome::Done ? Finish(*row) : FALSE;
}

// Adds `count` records: the count, then each record converted.
BOOL AddRecords(const char *name, const cfg::RecordKind &kind, LONG u, DWORD count, const void *records,
                DWORD flag) {
    // The flag is only tested for being non-zero; it does not become part of the request. A count
    // of zero is refused too, so a request holds at least one record.
    if (count == 0 || !records || flag == 0) return ExportFailure(kErrParameter);
    // The sum is done in 64 bits so that a large count cannot wrap. With device records of 64
    // bytes, for example, 3 records need 4 + 192 = 196 bytes, while 0x04000000 records need 4 more
    // than 2^32 and are refused below.
    const uint64_t bytes = 4 + (uint64_t)count * kind.devSize;
    // A size beyond 32 bits counts as an allocation failure, not a bad parameter, so LoggedAlloc
    // in the calling export logs it as well.
    if (bytes > UINT32_MAX) return ExportFailure(kErrAlloc);
    std::vector<uint8_t> request;
    try {
        // Reserving the full size first means the count and the resize cause no second allocation.
        // The resize fills with zeros, so device bytes a conversion does not write go out as zero.
        request.reserve((size_t)bytes);
        AppendBE32(request, count);
        request.resize((size_t)bytes, 0);
    } catch (const std::bad_alloc &) {
        return ExportFailure(kErrAlloc);
    }
    const uint8_t *from = static_cast<const uint8_t *>(records);
    // The two sides advance by different strides: record i is read at i * appSize and written at 4
    // + i * devSize, the 4 being the count word. The size_t cast keeps the product from being
    // formed in 32 bits on a 64-bit build.
    for (DWORD i = 0; i < count; ++i) {
        // The converter reads the application record only; it takes a mutable pointer for both directions.
        uint8_t *app = const_cast<uint8_t *>(from + (size_t)i * kind.appSize);
        const int32_t r = cfg::ConvertRecord(kind, request.data() + 4 + (size_t)i * kind.devSize, kind.devSize, app,
                                             kind.appSize, cfg::kDirSet);
        // A positive result is taken as an error code and passed on; a negative one becomes a
        // parameter error. One bad record abandons the request before anything is sent, so the
        // device does not get part of the list.
        if (r != 0) return ExportFailure(r > 0 ? r : kErrParameter);
    }
    return CallerBytes(name, u, request);
}

// The scene's arrays in order: entries, channel blocks, items.
struct SceneArray {
    // The kind supplies the record size on both sides, appSize for stepping through app and
    // devSize for the wire. The app pointer is borrowed, and SetScene may redirect it to a scratch
    // copy.
    const cfg::RecordKind *kind;
    uint8_t *app;
    uint32_t count;
};

// Pairs each of the scene's three pointers with its count, and returns false when a non-zero count
// has no array. A null pointer with a count of zero is accepted. The order matters: GetScene picks
// the arrays by index and SetScene writes them to the wire in this sequence.
bool SceneArrays(const NET_VIG_MATRIX_SCENE_CFG *scene, const cfg::SceneCounts &n, SceneArray (&arrays)[3]) {
    arrays[0] = {&cfg::kMatrixSceneEntryListKind, static_cast<uint8_t *>(scene->pEntries), n.blocks};
    arrays[1] = {&cfg::kMatrixSceneChanInfoKind, static_cast<uint8_t *>(scene->pChannels), n.channels};
    arrays[2] = {&cfg::kMatrixSceneItemInfoKind, static_cast<uint8_t *>(scene->pItems), n.items};
    for (const SceneArray &a : arrays)
        if (a.count && !a.app) return false;
    return true;
}

// ---- video-wall scenes ----------------------------------------------------------------------------------------

BOOL GetScene(LONG lUserID, DWORD dwScene, NET_VIG_MATRIX_SCENE_CFG *lpScene) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpScene) return ExportFailure(kErrParameter);
    // Run is used directly because the raw reply is needed afterwards: its counts decide how the
    // rest is converted.
    const Row *row = FindRow("NET_VIG_MatrixGetSceneCfg");
    if (!row) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.words[0] = dwScene;
    c.wordCount = 1;
    if (Run(*row, c) != Outcome::Done) return FALSE;
    // The device's counts must lie inside what it sent, and the caller must have arrays for them.
    cfg::SceneCounts counts{};
    // Counts that do not agree with the reply's length are reported as a reply error. This has to
    // come before the counts are used for array lengths below.
    if (!SceneReplyCounts(c.reply.data(), c.returned, &counts)) return ExportFailure(kErrReply);
    SceneArray arrays[3];
    // At this point nothing has been written to the caller, so a missing array leaves the scene
    // record as it was.
    if (!SceneArrays(lpScene, counts, arrays)) return ExportFailure(kErrParameter);
    // The caller's arrays hold the counts' records; the head goes through a scratch copy that keeps
    // the caller's size word and array pointers out of the conversion.
    uint8_t head[kSceneAppHeadBytes] = {};
    // The arrays start out empty and are filled in below. Each length is count times application
    // record size, so a count of zero gives length zero and its pointer may be null.
    SceneTargets to = {head, nullptr, 0, nullptr, 0, nullptr, 0};
    to.entries = arrays[0].app;
    to.entriesLen = (size_t)arrays[0].count * arrays[0].kind->appSize;
    to.channels = arrays[1].app;
    to.channelsLen = (size_t)arrays[1].count * arrays[1].kind->appSize;
    to.items = arrays[2].app;
    to.itemsLen = (size_t)arrays[2].count * arrays[2].kind->appSize;
    // Devices below this version store item resolutions as older codes, and the flag tells the
    // conversion to translate them. SetScene applies the same threshold in the other direction.
    const bool oldDevice = GetUserCtrl()->GetDevVersion(lUserID) < cfg::kSceneResolutionWordVersion;
    bool headDone = false;
    // headDone is separate from the error because a later record can fail after the head was
    // converted; the caller then gets the head along with the failure.
    const int32_t error = ConvertSceneReply(c.reply.data(), c.returned, to, oldDevice, &headDone);
    // The head's bytes behind the size word, when its conversion went through.
    if (headDone) {
        // Copies 56 - 4 = 52 bytes from offset 4. This stops in front of the array pointers, so
        // the caller's pointers survive the call.
        memcpy(reinterpret_cast<uint8_t *>(lpScene) + 4, head + 4, kSceneDevHead - 4);
        lpScene->dwSize = sizeof(NET_VIG_MATRIX_SCENE_CFG);
    }
    // The error is reported after the head is copied, with the same mapping as in AddRecords:
    // positive codes pass through, negative ones become a parameter error.
    if (error) return ExportFailure(error > 0 ? error : kErrParameter);
    return TRUE;
}

// Builds the whole request in one buffer, the scene number, the 56-byte head and then the three
// arrays, and sends it only when every conversion succeeded. The caller's structure and items are
// not modified.
BOOL SetScene(LONG lUserID, DWORD dwScene, NET_VIG_MATRIX_SCENE_CFG *lpScene) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpScene) return FALSE;
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(lpScene);
    // For a write the counts come from the caller's own head, so they must match the arrays the
    // caller filled.
    const cfg::SceneCounts counts = cfg::SceneCountsOfApp(bytes);
    SceneArray arrays[3];
    if (!SceneArrays(lpScene, counts, arrays)) return ExportFailure(kErrParameter);
    std::vector<uint8_t> request;
    try {
        // The 4 extra bytes hold the scene number. The buffer starts zeroed, so wire bytes that no
        // converter sets are sent as zero.
        request.assign(4 + (size_t)cfg::SceneWireBytes(counts), 0);
    } catch (const std::bad_alloc &) {
        return ExportFailure(kErrAlloc);
    }
    CfgStoreBE32(request.data(), dwScene);
    // The head as the converter takes it: the caller's bytes in front of the array pointers.
    uint8_t head[kSceneAppHead] = {};
    // The head is copied so that its size word can be replaced without touching the caller's
    // structure.
    memcpy(head, bytes, kSceneDevHead);
    const uint32_t headSize = kSceneAppHead;
    // The first four bytes are the structure's size word. Overwriting them with the size of this
    // buffer means the value the caller put in dwSize has no effect.
    memcpy(head, &headSize, 4);
    // A failure here is not returned at once: r stays non-zero, the loops below then convert
    // nothing, and the check after them reports it.
    int32_t r = cfg::ConvertRecord(cfg::kMatrixSceneCfgHeadKind, request.data() + 4, kSceneDevHead, head,
                                   sizeof(head), cfg::kDirSet);
    // Older devices keep resolution codes in the items: a scratch copy of the caller's items carries them.
    std::vector<uint8_t> oldItems;
    // Without items there is nothing to translate, so the copy and the version query are skipped.
    if (arrays[2].count && GetUserCtrl()->GetDevVersion(lUserID) < cfg::kSceneResolutionWordVersion) {
        try {
            // The vector is declared outside this block because arrays[2] points into it until the
            // conversion loop has finished.
            oldItems.assign(arrays[2].app, arrays[2].app + (size_t)arrays[2].count * arrays[2].kind->appSize);
        } catch (const std::bad_alloc &) {
            return ExportFailure(kErrAlloc);
        }
        cfg::TranslateSceneItemResolutions(oldItems.data(), arrays[2].count, cfg::kDirSet);
        // From here on the loop reads the translated items; the caller's array keeps its current
        // resolution values.
        arrays[2].app = oldItems.data();
    }
    // The arrays begin at 4 + 56 = 60. With 2 entries, the channel blocks start at 60 plus twice
    // the entry's device size, and the items follow the last channel block.
    size_t at = 4 + kSceneDevHead;
    // The buffer was sized by SceneWireBytes, so that function and this walk must agree on the
    // arrays and their device sizes. A change to one needs the same change in the other.
    for (const SceneArray &a : arrays) {
        // Testing r in the condition ends the current loop at the first failure and keeps the
        // remaining arrays from starting.
        for (uint32_t i = 0; r == 0 && i < a.count; ++i) {
            r = cfg::ConvertRecord(*a.kind, request.data() + at, a.kind->devSize, a.app + (size_t)i * a.kind->appSize,
                                   a.kind->appSize, cfg::kDirSet);
            at += a.kind->devSize;
        }
    }
    if (r != 0) return ExportFailure(r > 0 ? r : kErrParameter);
    return CallerBytes("NET_VIG_MatrixSetSceneCfg", lUserID, request);
}

}  // namespace

extern "C" {

// ---- configuration files, switching, united matrices and gateways ---------------------------------------------

BOOL NET_VIG_MatrixSetConfigFile(LONG lUserID, NET_VIG_MATRIX_FILE_HEAD *lpHead, const char *pData, DWORD dwLength) {
    // Only the initialisation is checked here, not the login; the user ID is handed on to the send
    // function.
    if (!ExportInitialised()) return FALSE;
    if (!lpHead || !pData || dwLength == 0) return ExportFailure(kErrParameter);
    // The total with the 16-byte head must fit the 32-bit length passed to the send, so the
    // largest accepted file is UINT32_MAX - 16 bytes.
    if (dwLength > UINT32_MAX - kConfigFileHead) return ExportFailure(kErrAlloc);
    std::vector<uint8_t> file;
    try {
        // This is the one allocation of the function. The appends below stay within the reserved
        // size and cannot reallocate, which is why they can stand outside the try block.
        file.reserve(kConfigFileHead + (size_t)dwLength);
    } catch (const std::bad_alloc &) {
        return ExportFailure(kErrAlloc);
    }
    AppendBE32(file, lpHead->dwValue1);
    AppendBE32(file, lpHead->dwValue2);
    file.push_back(lpHead->byValue);
    // Three zero bytes pad the single byte to a full word, which puts the length word at offset 12
    // and the data at offset 16. A file of 1000 bytes thus gives a length word of 1000 and a
    // request of 1016 bytes.
    file.insert(file.end(), 3, 0);
    AppendBE32(file, dwLength);
    file.insert(file.end(), pData, pData + dwLength);
    // On failure no error is set here; whatever the send function left stands.
    if (SendConfigFileWithUser(lUserID, kConfigFileCommand, file.data(), (uint32_t)file.size()) != 0) return FALSE;
    return ExportSuccess();
}

BOOL NET_VIG_MatrixGetConfigFile(LONG lUserID, NET_VIG_MATRIX_FILE_HEAD *lpHead, char *pBuffer, DWORD dwBufferSize,
                                 DWORD *lpReturned) {
    if (!ExportInitialised()) return FALSE;
    // lpHead is input only: its values select what is asked for and nothing is written back to it.
    if (!lpHead || !lpReturned) return ExportFailure(kErrParameter);
    // A buffer needs a size; without one the call only asks for the file's length.
    if ((pBuffer != nullptr) != (dwBufferSize != 0)) return ExportFailure(kErrParameter);
    // The request is the upload's head without the length word: 4 + 4 + 1 + 3 = 12 bytes.
    std::vector<uint8_t> request;
    AppendBE32(request, lpHead->dwValue1);
    AppendBE32(request, lpHead->dwValue2);
    request.push_back(lpHead->byValue);
    request.insert(request.end(), 3, 0);
    // The row is run by hand because the returned length is needed afterwards.
    const Row *row = FindRow("NET_VIG_MatrixGetConfigFile");
    if (!row) return ExportFailure(kErrParameter);
    Call c = For(lUserID);
    c.caller = request.data();
    c.callerLen = (uint32_t)request.size();
    c.target = pBuffer;
    c.targetLen = dwBufferSize;
    // lpReturned is written only after a successful run, so on failure it keeps its old value. An
    // answer length of 16 is turned into 0, and other lengths are passed on as they are.
    if (Run(*row, c) != Outcome::Done) return FALSE;
    *lpReturned = c.returned == kEmptyFileAnswer ? 0 : c.returned;
    return Finish(*row);
}

BOOL NET_VIG_MatrixPicAdjust(LONG lUserID, LONG lChannel, DWORD dwValue1, DWORD dwValue2) {
    if (!Enter(lUserID)) return FALSE;
    // The braces make four elements, the channel and three bytes of padding. The cast keeps the
    // low byte of the channel, so 257 would be sent as 1. With the two words the request is 12
    // bytes long.
    std::vector<uint8_t> request = {(uint8_t)lChannel, 0, 0, 0};
    AppendBE32(request, dwValue1);
    AppendBE32(request, dwValue2);
    return CallerBytes("NET_VIG_MatrixPicAdjust", lUserID, request);
}

BOOL NET_VIG_AlarmJoinedRecord(LONG lUserID, DWORD dwValue1, DWORD dwValue2, DWORD dwValue3, DWORD dwValue4) {
    if (!Enter(lUserID)) return FALSE;
    // The four values become four request words in argument order.
    return Words("NET_VIG_AlarmJoinedRecord", lUserID, {dwValue1, dwValue2, dwValue3, dwValue4});
}

BOOL NET_VIG_MatrixStartSwitch(LONG lUserID, NET_VIG_MATRIX_SWITCH *lpSwitch) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_MatrixStartSwitch", lUserID, 0, 0, lpSwitch, sizeof(NET_VIG_MATRIX_SWITCH));
}

BOOL NET_VIG_MatrixSpanSwitch(LONG lUserID, LONG lChannel, NET_VIG_MATRIX_SPAN_SWITCH *lpSwitch) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpSwitch) return ExportFailure(kErrParameter);
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(lpSwitch);
    // The structure's bytes are taken as they lie in memory, with no conversion in this function.
    // Working on a copy leaves the caller's record unchanged when the channel is put in.
    std::vector<uint8_t> request(bytes, bytes + sizeof(NET_VIG_MATRIX_SPAN_SWITCH));
    // The channel argument wins over whatever the caller left in byChannel, and only its low byte
    // is kept.
    request[offsetof(NET_VIG_MATRIX_SPAN_SWITCH, byChannel)] = (uint8_t)lChannel;
    return CallerBytes("NET_VIG_MatrixSpanSwitch", lUserID, request);
}

BOOL NET_VIG_GetUnitedMatrixInfo(LONG lUserID, void *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    // lpInfo carries no type, so its length comes from the record kind; the caller's buffer must
    // hold at least appSize bytes. The same holds for the other void pointers to records below.
    return GetRecord("NET_VIG_GetUnitedMatrixInfo", lUserID, 0, 0, lpInfo, cfg::kUnitedMatrixInfoKind.appSize);
}

BOOL NET_VIG_GetGlobalNum(LONG lUserID, DWORD *lpValue1, DWORD *lpValue2) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpValue1 || !lpValue2) return ExportFailure(kErrParameter);
    // Reading into a local pair means the caller's two values are written together, and only after
    // the whole command succeeded.
    uint32_t words[2] = {0, 0};
    if (!GetRecord("NET_VIG_GetGlobalNum", lUserID, 0, 0, words, sizeof(words))) return FALSE;
    *lpValue1 = words[0];
    *lpValue2 = words[1];
    return TRUE;
}

BOOL NET_VIG_MatrixGetUnitedMatrixInfo(LONG lUserID, NET_VIG_UNITED_MATRIX_INFO *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_MatrixGetUnitedMatrixInfo", lUserID, 0, 0, lpInfo, sizeof(NET_VIG_UNITED_MATRIX_INFO));
}

BOOL NET_VIG_MatrixSetUnitedMatrixInfo(LONG lUserID, NET_VIG_UNITED_MATRIX_INFO *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_MatrixSetUnitedMatrixInfo", lUserID, 0, 0, lpInfo, sizeof(NET_VIG_UNITED_MATRIX_INFO));
}

BOOL NET_VIG_MatrixGetGatewayInfo(LONG lUserID, NET_VIG_MATRIX_GATEWAY_INFO *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_MatrixGetGatewayInfo", lUserID, 0, 0, lpInfo, sizeof(NET_VIG_MATRIX_GATEWAY_INFO));
}

BOOL NET_VIG_MatrixSetGatewayInfo(LONG lUserID, NET_VIG_MATRIX_GATEWAY_INFO *lpInfo) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_MatrixSetGatewayInfo", lUserID, 0, 0, lpInfo, sizeof(NET_VIG_MATRIX_GATEWAY_INFO));
}

// The command path checks the user; a missing record fails without an error.
BOOL NET_VIG_MatrixGetEncodeJoint(LONG lUserID, LONG lChannel, void *lpJoint) {
    if (!ExportInitialised()) return FALSE;
    if (!lpJoint) return FALSE;
    // IdRecord would answer a null record with a parameter error, so the silent check above has to
    // stay in front of it.
    return IdRecord("NET_VIG_MatrixGetEncodeJoint", lUserID, (uint32_t)lChannel, lpJoint,
                    cfg::kMatrixEncodeJointKind.appSize, false);
}

BOOL NET_VIG_ScreenZoomIn(LONG lUserID, NET_VIG_SCREEN_ZOOM *lpZoom) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_ScreenZoomIn", lUserID, 0, 0, lpZoom, sizeof(NET_VIG_SCREEN_ZOOM));
}

// ---- video-wall scenes (the write logs under the read's name) -------------------------------------------------------

BOOL NET_VIG_MatrixGetSceneCfg(LONG lUserID, DWORD dwScene, NET_VIG_MATRIX_SCENE_CFG *lpScene) {
    return LoggedAlloc(GetScene(lUserID, dwScene, lpScene), "NET_VIG_MatrixGetSceneCfg");
}

BOOL NET_VIG_MatrixSetSceneCfg(LONG lUserID, DWORD dwScene, NET_VIG_MATRIX_SCENE_CFG *lpScene) {
    // A null scene fails without an error of its own: there is nothing to log.
    const BOOL result = SetScene(lUserID, dwScene, lpScene);
    // Because a null scene sets no error, LastError could still hold an allocation failure from an
    // earlier call, and LoggedAlloc would log that one by mistake.
    return lpScene ? LoggedAlloc(result, "NET_VIG_MatrixGetSceneCfg") : result;
}

BOOL NET_VIG_MatrixSceneControl(LONG lUserID, DWORD dwValue1, DWORD dwValue2, DWORD dwValue3) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_MatrixSceneControl", lUserID, {dwValue1, dwValue2, dwValue3});
}

BOOL NET_VIG_MatrixGetCurrentSceneMode(LONG lUserID, DWORD *lpMode) {
    if (!Enter(lUserID)) return FALSE;
    return GetRecord("NET_VIG_MatrixGetCurrentSceneMode", lUserID, 0, 0, lpMode, sizeof(DWORD));
}

// ---- the matrix's own tables --------------------------------------------------------------------------------------

BOOL NET_VIG_MatrixGetAllCameraInfo(LONG lUserID, NET_VIG_MATRIX_LIST *lpList) {
    if (!Enter(lUserID)) return FALSE;
    // The whole list is asked for, so the request has no words. The last string is just the name
    // used in the log.
    return LoggedAlloc(ListInto("NET_VIG_MatrixGetAllCameraInfo", lUserID, lpList, {}), "GetCameraListInfo");
}
BOOL NET_VIG_MatrixGetSingleCameraInfo(LONG lUserID, DWORD dwId, void *lpCamera) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixGetSingleCameraInfo", lUserID, dwId, lpCamera, cfg::kMatrixCameraInfoKind.appSize,
                    false);
}
BOOL NET_VIG_MatrixAddCamera(LONG lUserID, DWORD dwCount, void *lpCameras, DWORD dwFlag) {
    if (!Enter(lUserID)) return FALSE;
    // A flag of zero fails with a parameter error before anything is built. Cameras and monitors
    // can be added several at a time; matrices and trunks further down go one record per call.
    return LoggedAlloc(AddRecords("NET_VIG_MatrixAddCamera", cfg::kMatrixCameraInfoKind, lUserID, dwCount, lpCameras,
                                  dwFlag),
                       "MatrixAddCamera");
}
BOOL NET_VIG_MatrixModCameraInfo(LONG lUserID, void *lpCamera) {
    if (!Enter(lUserID)) return FALSE;
    // No separate id is passed with the changed record here, unlike the user, resource and user
    // group changes below.
    return SetRecord("NET_VIG_MatrixModCameraInfo", lUserID, 0, 0, lpCamera, cfg::kMatrixCameraInfoKind.appSize);
}
BOOL NET_VIG_MatrixDelCamera(LONG lUserID, DWORD dwId) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_MatrixDelCamera", lUserID, {dwId});
}

BOOL NET_VIG_MatrixGetAllMonitorInfo(LONG lUserID, NET_VIG_MATRIX_LIST *lpList) {
    if (!Enter(lUserID)) return FALSE;
    return LoggedAlloc(ListInto("NET_VIG_MatrixGetAllMonitorInfo", lUserID, lpList, {}), "GetMonitorListInfo");
}
BOOL NET_VIG_MatrixGetSingleMonitorInfo(LONG lUserID, DWORD dwId, void *lpMonitor) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixGetSingleMonitorInfo", lUserID, dwId, lpMonitor,
                    cfg::kMatrixMonitorInfoKind.appSize, false);
}
BOOL NET_VIG_MatrixAddMonitor(LONG lUserID, DWORD dwCount, void *lpMonitors, DWORD dwFlag) {
    if (!Enter(lUserID)) return FALSE;
    return LoggedAlloc(AddRecords("NET_VIG_MatrixAddMonitor", cfg::kMatrixMonitorInfoKind, lUserID, dwCount, lpMonitors,
                                  dwFlag),
                       "MatrixAddMonitor");
}
BOOL NET_VIG_MatrixModMonitorInfo(LONG lUserID, void *lpMonitor) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_MatrixModMonitorInfo", lUserID, 0, 0, lpMonitor, cfg::kMatrixMonitorInfoKind.appSize);
}
BOOL NET_VIG_MatrixDelMonitor(LONG lUserID, DWORD dwId) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_MatrixDelMonitor", lUserID, {dwId});
}

BOOL NET_VIG_MatrixGetAllMatrixInfo(LONG lUserID, NET_VIG_MATRIX_LIST *lpList) {
    if (!Enter(lUserID)) return FALSE;
    return LoggedAlloc(ListInto("NET_VIG_MatrixGetAllMatrixInfo", lUserID, lpList, {}), "GetMatrixListInfo");
}
BOOL NET_VIG_GetSingleMatrixInfo(LONG lUserID, DWORD dwId, void *lpMatrix) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_GetSingleMatrixInfo", lUserID, dwId, lpMatrix, cfg::kMatrixInfoKind.appSize, false);
}
BOOL NET_VIG_AddMatrix(LONG lUserID, void *lpMatrix) {
    if (!Enter(lUserID)) return FALSE;
    // This takes exactly one record, without the count and flag of the camera and monitor
    // versions.
    return SetRecord("NET_VIG_AddMatrix", lUserID, 0, 0, lpMatrix, cfg::kMatrixInfoKind.appSize);
}
BOOL NET_VIG_ModMatrixInfo(LONG lUserID, void *lpMatrix) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_ModMatrixInfo", lUserID, 0, 0, lpMatrix, cfg::kMatrixInfoKind.appSize);
}
BOOL NET_VIG_DelMatrix(LONG lUserID, DWORD dwId) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_DelMatrix", lUserID, {dwId});
}

BOOL NET_VIG_MatrixGetAllTrunkInfo(LONG lUserID, NET_VIG_MATRIX_LIST *lpList) {
    if (!Enter(lUserID)) return FALSE;
    return LoggedAlloc(ListInto("NET_VIG_MatrixGetAllTrunkInfo", lUserID, lpList, {}), "GetTrunkListInfo");
}
BOOL NET_VIG_MatrixGetTrunkInfo(LONG lUserID, DWORD dwId, void *lpTrunk) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixGetTrunkInfo", lUserID, dwId, lpTrunk, cfg::kMatrixTrunkInfoKind.appSize, false);
}
BOOL NET_VIG_MatrixAddTrunk(LONG lUserID, void *lpTrunk) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_MatrixAddTrunk", lUserID, 0, 0, lpTrunk, cfg::kMatrixTrunkInfoKind.appSize);
}
BOOL NET_VIG_MatrixModTrunkInfo(LONG lUserID, void *lpTrunk) {
    if (!Enter(lUserID)) return FALSE;
    return SetRecord("NET_VIG_MatrixModTrunkInfo", lUserID, 0, 0, lpTrunk, cfg::kMatrixTrunkInfoKind.appSize);
}

BOOL NET_VIG_MatrixGetUserInfo(LONG lUserID, DWORD dwId, void *lpUser) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixGetUserInfo", lUserID, dwId, lpUser, cfg::kMatrixUserInfoKind.appSize, false);
}
BOOL NET_VIG_MatrixAddUser(LONG lUserID, DWORD dwId, void *lpUser) {
    if (!Enter(lUserID)) return FALSE;
    // The final true makes lpUser the source: the id word goes first and the record behind it.
    // Adding and changing a user build the same Call and differ in the row name.
    return IdRecord("NET_VIG_MatrixAddUser", lUserID, dwId, lpUser, cfg::kMatrixUserInfoKind.appSize, true);
}
BOOL NET_VIG_MatrixModUserInfo(LONG lUserID, DWORD dwId, void *lpUser) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixModUserInfo", lUserID, dwId, lpUser, cfg::kMatrixUserInfoKind.appSize, true);
}
BOOL NET_VIG_MatrixDelUser(LONG lUserID, DWORD dwId) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_MatrixDelUser", lUserID, {dwId});
}

BOOL NET_VIG_MatrixGetResourceInfo(LONG lUserID, DWORD dwId, void *lpResource) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixGetResourceInfo", lUserID, dwId, lpResource, cfg::kMatrixResourceInfoKind.appSize,
                    false);
}
BOOL NET_VIG_MatrixAddResourceInfo(LONG lUserID, DWORD dwId, void *lpResource) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixAddResourceInfo", lUserID, dwId, lpResource, cfg::kMatrixResourceInfoKind.appSize,
                    true);
}
BOOL NET_VIG_MatrixModResourceInfo(LONG lUserID, DWORD dwId, void *lpResource) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixModResourceInfo", lUserID, dwId, lpResource, cfg::kMatrixResourceInfoKind.appSize,
                    true);
}
BOOL NET_VIG_MatrixDelResourceInfo(LONG lUserID, DWORD dwId) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_MatrixDelResourceInfo", lUserID, {dwId});
}

BOOL NET_VIG_MatrixGetUserGroupInfo(LONG lUserID, DWORD dwId, void *lpGroup) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixGetUserGroupInfo", lUserID, dwId, lpGroup, cfg::kMatrixUserGroupInfoKind.appSize,
                    false);
}
BOOL NET_VIG_MatrixAddUserGroupInfo(LONG lUserID, DWORD dwId, void *lpGroup) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixAddUserGroupInfo", lUserID, dwId, lpGroup, cfg::kMatrixUserGroupInfoKind.appSize,
                    true);
}
BOOL NET_VIG_MatrixModUserGroupInfo(LONG lUserID, DWORD dwId, void *lpGroup) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixModUserGroupInfo", lUserID, dwId, lpGroup, cfg::kMatrixUserGroupInfoKind.appSize,
                    true);
}
BOOL NET_VIG_MatrixDelUserGroup(LONG lUserID, DWORD dwId) {
    if (!Enter(lUserID)) return FALSE;
    return Words("NET_VIG_MatrixDelUserGroup", lUserID, {dwId});
}

BOOL NET_VIG_MatrixGetUartParam(LONG lUserID, DWORD dwPort, void *lpParam) {
    if (!Enter(lUserID)) return FALSE;
    return IdRecord("NET_VIG_MatrixGetUartParam", lUserID, dwPort, lpParam, cfg::kMatrixUartParamKind.appSize, false);
}
BOOL NET_VIG_MatrixSetUartParam(LONG lUserID, DWORD dwPort, void *lpParam) {
    if (!Enter(lUserID)) return FALSE;
    // Reading and writing share the record kind and the port word; the last argument alone turns
    // the direction round.
    return IdRecord("NET_VIG_MatrixSetUartParam", lUserID, dwPort, lpParam, cfg::kMatrixUartParamKind.appSize, true);
}

// ---- camera, monitor and trunk lists --------------------------------------------------------------------------------

BOOL NET_VIG_GetMonitorListInfo(LONG lUserID, DWORD dwValue1, DWORD dwValue2, NET_VIG_MATRIX_LIST *lpList) {
    if (!Enter(lUserID)) return FALSE;
    // The two words go in front of the list command in argument order. An allocation failure is
    // logged as GetCamListInfo, the same text the camera list uses.
    return LoggedAlloc(ListInto("NET_VIG_GetMonitorListInfo", lUserID, lpList, {dwValue1, dwValue2}), "GetCamListInfo");
}

BOOL NET_VIG_GetCameraListInfo(LONG lUserID, DWORD dwValue1, DWORD dwValue2, NET_VIG_MATRIX_LIST *lpList) {
    if (!Enter(lUserID)) return FALSE;
    return LoggedAlloc(ListInto("NET_VIG_GetCameraListInfo", lUserID, lpList, {dwValue1, dwValue2}), "GetCamListInfo");
}

// The command path checks the user. A list record without buffer and size asks for the list's length only.
BOOL NET_VIG_GetTrunkListInfo(LONG lUserID, DWORD dwValue1, DWORD dwValue2, NET_VIG_MATRIX_LIST *lpList,
                              DWORD *lpReturned) {
    if (!ExportInitialised()) return FALSE;
    // lpReturned is required on both paths, but only the length query writes it; the list path
    // reports through dwSize and dwCount of lpList.
    if (!lpReturned || !lpList) return ExportFailure(kErrParameter);
    if (!lpList->pBuffer && lpList->dwBufferSize == 0) {
        // The length query has a row of its own, since it supplies no target for the entries.
        const Row *row = FindRow("NET_VIG_GetTrunkListInfo/size");
        if (!row) return ExportFailure(kErrParameter);
        Call c = For(lUserID);
        c.words[0] = dwValue1;
        c.words[1] = dwValue2;
        c.wordCount = 2;
        // As in the configuration file read, an answer length of 16 is reported as 0, and a failed
        // run leaves lpReturned unchanged.
        if (Run(*row, c) != Outcome::Done) return FALSE;
        *lpReturned = c.returned == kEmptyFileAnswer ? 0 : c.returned;
        return TRUE;
    }
    // What remains to refuse is one given without the other: a buffer of size zero, or a size
    // without a buffer.
    if (!lpList->pBuffer || lpList->dwBufferSize == 0) return ExportFailure(kErrParameter);
    return LoggedAlloc(ListInto("NET_VIG_GetTrunkListInfo", lUserID, lpList, {dwValue1, dwValue2}), "GetTrunkListInfo");
}

BOOL NET_VIG_MatrixTrunkCtrl(LONG lUserID, DWORD dwTrunkId, DWORD dwType) {
    if (!Enter(lUserID)) return FALSE;
    // One row per control type, in order, so the position in this array is the type minus one.
    static const char *const kRows[] = {"NET_VIG_MatrixTrunkCtrl", "NET_VIG_MatrixTrunkCtrl/2",
                                        "NET_VIG_MatrixTrunkCtrl/3"};
    // Only the low byte of dwType counts: 0x101 is treated as type 1, while 0x100 becomes 0 and is
    // refused. The range check has to look at this narrowed value, because it is the one that
    // indexes kRows.
    const uint8_t type = (uint8_t)dwType;
    if (type < 1 || type > 3) return ExportFailure(kErrParameter);
    return Words(kRows[type - 1], lUserID, {dwTrunkId});
}

BOOL NET_VIG_MatrixTrunkStatusQuery(LONG lUserID, DWORD dwTrunkId, BYTE *lpStatus) {
    if (!Enter(lUserID)) return FALSE;
    if (!lpStatus) return ExportFailure(kErrParameter);
    // The reply is a full word but the caller supplies a single byte, so it is read into a local
    // first. The low byte is handed over, so a word of 0x0102 gives 2, and on failure lpStatus is
    // left alone.
    uint32_t word = 0;
    if (!IdRecord("NET_VIG_MatrixTrunkStatusQuery", lUserID, dwTrunkId, &word, sizeof(word), false)) return FALSE;
    *lpStatus = (BYTE)word;
    return TRUE;
}

}  // extern "C"
