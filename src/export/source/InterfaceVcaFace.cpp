// Face black lists, face and snapshot databases: records (and the pictures
// behind them) to the device, replies whose pictures are copied into the
// buffers the caller's record points at, and the database listing through
// the search engine. Each single exchange is one row of FaceCommandRows.cpp.
#include <errno.h>
#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <new>
#include <vector>

#include "Brevant.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/UserCtrl.h"
#include "export/ExportFrame.h"
#include "export/source/ConfigCommandRun.h"
#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertFaceCfg.h"
#include "module/search/NetSearchEngine.h"
#include "module/search/SearchFormats.h"

// These checks pin the record layouts, because records are handed on as raw bytes with fixed
// lengths. A changed field or packing must stop the build rather than shift what is sent.
static_assert(sizeof(NET_VIG_PICTURE_ITEM) == 48 && offsetof(NET_VIG_PICTURE_ITEM, pPicture2) == 40);
static_assert(offsetof(NET_VIG_BLACKLIST, dwValue) == 180 && offsetof(NET_VIG_BLACKLIST, struPicture) == 184);
// The picture items start at 184 and take the rest of the record: ten items of 48 bytes are 480,
// and 184 + 480 = 664.
static_assert(sizeof(NET_VIG_BLACKLIST) == 664 && sizeof(NET_VIG_BLACKLIST_PICTURE) == 512);
static_assert(offsetof(NET_VIG_FAST_ADD_BLACKLIST, dwPicLen) == 180 &&
              offsetof(NET_VIG_FAST_ADD_BLACKLIST, pPicture) == 312 && sizeof(NET_VIG_FAST_ADD_BLACKLIST) == 320);
static_assert(offsetof(NET_VIG_FAST_ADD_FACEDB_RECORD, dwPicLen) == 208 &&
              offsetof(NET_VIG_FAST_ADD_FACEDB_RECORD, pPicture) == 296 &&
              sizeof(NET_VIG_FAST_ADD_FACEDB_RECORD) == 304);
static_assert(offsetof(NET_VIG_DETECT_IMAGE, dwPicLen) == 156 && offsetof(NET_VIG_DETECT_IMAGE, pPicture) == 184 &&
              sizeof(NET_VIG_DETECT_IMAGE) == 216);
// The thirty result items take 30 * 56 = 1680 of the 1712 bytes.
static_assert(sizeof(NET_VIG_DETECT_RESULT_ITEM) == 56 && sizeof(NET_VIG_DETECT_IMAGE_RESULT) == 1712);
static_assert(sizeof(NET_VIG_FACE_MATCH_PIC_RESULT) == 48 && sizeof(NET_VIG_PICTURE_MODEL_RESULT) == 48 &&
              sizeof(NET_VIG_FIND_MATCH_PICTURE_RESULT) == 96);

namespace {

constexpr SdkErrorCode kErrParameter = NET_VIG_PARAMETER_ERROR;
// Reported when the reply to NET_VIG_FindBackgroundPic is too short for the length it states.
constexpr SdkErrorCode kErrReply = NET_VIG_VERSIONNOMATCH;
// Set when std::bad_alloc is caught, and the value LogAllocFailure looks for in the last error.
constexpr SdkErrorCode kErrAlloc = 41;
constexpr SdkErrorCode kErrBufferSmall = 43;

// The request lengths the converters know for the records that end in a
// picture pointer: the record's bytes in front of the pointer are converted.
constexpr size_t kFastAddBlackListRequest = 312;
// This and the length above equal the offset of pPicture in their records (296 and 312), so the
// pointer itself stays out of the request.
constexpr size_t kFastAddFaceRecordRequest = 296;
// Longer than the 184 bytes in front of pPicture: NET_VIG_DetectImage copies the record up to the
// end of byRes1 and leaves the rest of the request zero.
constexpr size_t kDetectImageRequest = 204;

// The log line of an export whose request or reply buffer could not be allocated.
struct AllocMessage {
    // Export name as passed to LogAllocFailure; it is compared as a whole string.
    const char *name;
    // Used directly as the log format, so it must hold exactly one %d, which takes errno.
    const char *message;
};
constexpr AllocMessage kAllocMessages[] = {
    {"NET_VIG_FindBackgroundPic", "FindBackgroundPic alloc memory failed[syserr: %d]"},
    {"NET_VIG_DetectImage", "RecvFDImage alloc memory failed[syserr: %d]"},
    {"NET_VIG_GetPictureModel", "Recv picture model alloc memory failed[syserr: %d]"},
    {"NET_VIG_AddBlackList", "NET_VIG_AddBlackList alloc memory failed[syserr: %d]"},
    {"NET_VIG_FastAddBlackList", "NET_VIG_FastAddBlackList alloc memory failed[syserr: %d]"},
    {"NET_VIG_GetBlackListPicture", "NET_VIG_GetBlackListPicture alloc memory failed[syserr: %d]"},
    {"NET_VIG_GetFaceMatchPic", "NET_VIG_GetFaceMatchPic alloc memory failed[syserr: %d]"},
    {"NET_VIG_FastAddFaceDBRecord", "NET_VIG_FastAddFaceDBRecord alloc memory failed[syserr: %d]"},
};

// After a failed call: an allocation failure (41) is logged with the export's message, where it has one.
void LogAllocFailure(const char *name) {
    // Works from the last error, so it has to run before anything else sets that. An export
    // without a table entry, such as NET_VIG_UpdateBlackList, logs nothing here.
    if (cfgcmd::LastError() != kErrAlloc) return;
    for (const AllocMessage &m : kAllocMessages)
        if (strcmp(m.name, name) == 0) SDK_LOG(SDK_LOG_ERROR, m.message, errno);
}

// The pictures sent behind a record, in order; false (17) for a length
// without data or more bytes than one request can carry.
class PictureTail {
public:
    // Stores the pointer, not the bytes, so the caller's picture must stay in place until Join. A
    // length of 0 counts as no picture and succeeds even with a null pointer.
    bool Add(const BYTE *data, DWORD length) {
        if (!length) return true;
        if (!data) return false;
        m_total += length;
        // The sum is kept in 64 bits, so it cannot wrap before this test. Two pictures of
        // 1,500,000,000 bytes pass one by one, but their sum of 3,000,000,000 is over the limit of
        // 2,147,483,647 and the second is refused.
        if (m_total > UINT32_MAX / 2) return false;
        m_parts.push_back({data, length});
        return true;
    }
    // All pictures in one buffer.
    std::vector<uint8_t> Join() const {
        std::vector<uint8_t> out;
        // One allocation of the final size avoids regrowth while large pictures are appended. It
        // can throw std::bad_alloc, which is why both callers run Join inside a try block.
        out.reserve((size_t)m_total);
        for (const Part &p : m_parts) out.insert(out.end(), p.data, p.data + p.length);
        return out;
    }

private:
    struct Part {
        const BYTE *data;
        DWORD length;
    };
    std::vector<Part> m_parts;
    uint64_t m_total = 0;
};

// Sends the named row: `words`, the record (`size` bytes) and the pictures behind it.
BOOL SendWithPictures(const char *name, LONG u, const DWORD *words, uint32_t wordCount, void *record, size_t size,
                      const PictureTail &tail) {
    try {
        // Must outlive RunExport, because the call holds a bare pointer into this buffer.
        const std::vector<uint8_t> pictures = tail.Join();
        cfgcmd::Call c = cfgcmd::For(u);
        // wordCount must not exceed the room in c.words; the callers here pass a single word.
        for (uint32_t i = 0; i < wordCount; ++i) c.words[i] = words[i];
        c.wordCount = wordCount;
        c.source = record;
        c.sourceLen = size;
        // Without pictures the call gets a null pointer and length 0 instead of the data pointer
        // of an empty vector.
        c.caller = pictures.empty() ? nullptr : pictures.data();
        // The cast loses nothing, since PictureTail::Add keeps the total below 2 to the power of
        // 31.
        c.callerLen = (uint32_t)pictures.size();
        if (cfgcmd::RunExport(name, c)) return TRUE;
    } catch (const std::bad_alloc &) {
        // Sets the same code LogAllocFailure tests for, so an allocation that fails here and one
        // reported by RunExport end in the same log line.
        SetSdkLastError(kErrAlloc);
    }
    LogAllocFailure(name);
    return FALSE;
}

// A record that ends in a picture pointer: its leading bytes in the request
// form the converter takes (size word set to that form's length), then the picture.
template <typename Record>
BOOL SendPictureRecord(const char *name, LONG u, DWORD word, Record *record, size_t converted, size_t requestSize,
                       DWORD length, const BYTE *picture) {
    if (!cfgcmd::Enter(u)) return FALSE;
    // dwSize has to match the caller's structure exactly; it is replaced further down by the
    // request's own length.
    if (!record || record->dwSize != sizeof(Record)) return ExportFailure(kErrParameter);
    PictureTail tail;
    if (!tail.Add(picture, length)) return ExportFailure(kErrParameter);
    std::vector<uint8_t> request(requestSize, 0);
    // converted must not exceed requestSize. Request bytes beyond it keep the zeros from the
    // constructor.
    memcpy(request.data(), record, converted);
    const uint32_t size = (uint32_t)requestSize;
    // The size word now describes the request, not the caller's structure: a
    // NET_VIG_FAST_ADD_BLACKLIST comes in with 320 and goes on with 312.
    memcpy(request.data(), &size, 4);
    return SendWithPictures(name, u, &word, 1, request.data(), request.size(), tail);
}

// Runs the named row whose reply carries pictures: the reply and its length, or null on failure.
const cfgcmd::Call *PictureReply(const char *name, cfgcmd::Call &c) {
    const cfgcmd::Row *row = cfgcmd::FindRow(name);
    // A name without a row is reported as a parameter error, and nothing is sent.
    if (!row) {
        SetSdkLastError(kErrParameter);
        return nullptr;
    }
    // The pointer returned is the caller's own c, so it serves as a yes or no; the reply is then
    // read from c.reply and c.returned.
    if (cfgcmd::Run(*row, c) == cfgcmd::Outcome::Done) return &c;
    LogAllocFailure(name);
    return nullptr;
}

// A picture into the caller's buffer, when both the buffer and the length are there.
void CopyPicture(BYTE *to, const BYTE *from, DWORD length) {
    // A caller that leaves a picture pointer null gets the length but no bytes, as the exports
    // store the lengths separately.
    if (to && from && length) memcpy(to, from, length);
}

// FindRow's result is used without a null test because the exports come here after PictureReply
// has found the same name.
BOOL Done(const char *name) { return cfgcmd::Finish(*cfgcmd::FindRow(name)); }

// For the exports that return a LONG, where failure is -1 rather than the FALSE that ExportFailure
// gives.
LONG Refuse() {
    SetSdkLastError(kErrParameter);
    return -1;
}

}  // namespace

// ---- pictures from the device -------------------------------------------------------------------------------

BOOL NET_VIG_FindBackgroundPic(LONG lUserID, LONG lChannel, BYTE *pOutBuffer, DWORD *pLength) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pOutBuffer || !pLength) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID, lChannel);
    if (!PictureReply("NET_VIG_FindBackgroundPic", c)) return FALSE;
    // The picture's length, then the picture: both inside the bytes received.
    if (c.returned < 4) return ExportFailure(kErrReply);
    const uint32_t length = CfgLoadBE32(c.reply.data());
    // Subtracting 4 cannot wrap, as shorter replies were refused above. With 1004 bytes received,
    // a stated length of 1000 passes and 1001 is refused.
    if (length > c.returned - 4) return ExportFailure(kErrReply);
    // pLength works both ways: a nonzero value coming in is the room in pOutBuffer, and the
    // picture's length goes out. A picture that is too large leaves both the buffer and *pLength
    // untouched.
    if (*pLength != 0 && length > *pLength) return ExportFailure(kErrBufferSmall);
    memcpy(pOutBuffer, c.reply.data() + 4, length);
    *pLength = length;
    return Done("NET_VIG_FindBackgroundPic");
}

BOOL NET_VIG_DetectImage(LONG lUserID, NET_VIG_DETECT_IMAGE *pDetect, NET_VIG_DETECT_IMAGE_RESULT *pResult) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pDetect || !pResult || pDetect->dwSize != sizeof(NET_VIG_DETECT_IMAGE)) return ExportFailure(kErrParameter);
    PictureTail tail;
    // Adding the picture checks its pointer and length together, before any memory is taken for
    // the request.
    if (!tail.Add(pDetect->pPicture, pDetect->dwPicLen)) return ExportFailure(kErrParameter);
    try {
        std::vector<uint8_t> request(kDetectImageRequest, 0);
        memcpy(request.data(), pDetect, offsetof(NET_VIG_DETECT_IMAGE, byRes1) + sizeof pDetect->byRes1);
        const uint32_t size = (uint32_t)kDetectImageRequest;
        // The copied size word is that of NET_VIG_DETECT_IMAGE, 216, and is replaced by the
        // request's 204.
        memcpy(request.data(), &size, 4);
        const std::vector<uint8_t> picture = tail.Join();
        cfgcmd::Call c = cfgcmd::For(lUserID);
        c.source = request.data();
        c.sourceLen = request.size();
        c.caller = picture.empty() ? nullptr : picture.data();
        c.callerLen = (uint32_t)picture.size();
        if (!PictureReply("NET_VIG_DetectImage", c)) return FALSE;
        // The reply is converted into a local first. Its picture pointers are the source of the
        // copies, while those in pResult are the caller's buffers and must not be overwritten.
        NET_VIG_DETECT_IMAGE_RESULT got;
        if (cfg::ConvertDetectImageResultNetToHost(c.reply.data(), c.returned, &got) != 0) return FALSE;
        pResult->dwSize = got.dwSize;
        pResult->dwValue1 = got.dwValue1;
        pResult->dwValue2 = got.dwValue2;
        // Fields are copied one by one, since assigning the whole item would replace the caller's
        // pPicture.
        for (size_t i = 0; i < 30; ++i) {
            NET_VIG_DETECT_RESULT_ITEM &to = pResult->struItem[i];
            const NET_VIG_DETECT_RESULT_ITEM &from = got.struItem[i];
            // Stored even when no picture is copied, so the caller can see how large it is.
            to.dwLength = from.dwLength;
            to.dwValue = from.dwValue;
            memcpy(to.fRect, from.fRect, sizeof to.fRect);
            CopyPicture(to.pPicture, from.pPicture, from.dwLength);
        }
        // Reached after the pictures are copied, while c.reply is still alive.
        return Done("NET_VIG_DetectImage");
    } catch (const std::bad_alloc &) {
        return ExportFailure(kErrAlloc);
    }
}

BOOL NET_VIG_GetPictureModel(LONG lUserID, void *pModelCond, NET_VIG_PICTURE_MODEL_RESULT *pResult) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pModelCond || !pResult) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.source = pModelCond;
    // The condition is untyped, so the caller must supply 24 readable bytes.
    c.sourceLen = 24;
    if (!PictureReply("NET_VIG_GetPictureModel", c)) return FALSE;
    // Kept apart from pResult for the same reason as in NET_VIG_DetectImage: the caller's two
    // buffer pointers must survive.
    NET_VIG_PICTURE_MODEL_RESULT got;
    if (cfg::ConvertPictureModelResultNetToHost(c.reply.data(), c.returned, &got) != 0) return FALSE;
    pResult->dwLength1 = got.dwLength1;
    pResult->dwLength2 = got.dwLength2;
    CopyPicture(pResult->pPicture1, got.pPicture1, got.dwLength1);
    CopyPicture(pResult->pPicture2, got.pPicture2, got.dwLength2);
    return Done("NET_VIG_GetPictureModel");
}

BOOL NET_VIG_GetBlackListPicture(LONG lUserID, DWORD dwRecordID, NET_VIG_BLACKLIST_PICTURE *pPicture) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pPicture) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.words[0] = dwRecordID;
    c.wordCount = 1;
    if (!PictureReply("NET_VIG_GetBlackListPicture", c)) return FALSE;
    NET_VIG_BLACKLIST_PICTURE got;
    if (cfg::ConvertBlackListPictureNetToHost(c.reply.data(), c.returned, &got) != 0) return FALSE;
    // The size comes from the structure, not from the converted reply, so the caller need not set
    // it.
    pPicture->dwSize = sizeof(NET_VIG_BLACKLIST_PICTURE);
    pPicture->dwValue = got.dwValue;
    // Ten items with two pictures, so up to twenty copies. Either picture can be skipped by
    // leaving its pointer null.
    for (size_t i = 0; i < 10; ++i) {
        NET_VIG_PICTURE_ITEM &to = pPicture->struPicture[i];
        const NET_VIG_PICTURE_ITEM &from = got.struPicture[i];
        to.dwLength1 = from.dwLength1;
        to.dwLength2 = from.dwLength2;
        CopyPicture(to.pPicture1, from.pPicture1, from.dwLength1);
        CopyPicture(to.pPicture2, from.pPicture2, from.dwLength2);
    }
    return Done("NET_VIG_GetBlackListPicture");
}

BOOL NET_VIG_GetFaceMatchPic(LONG lUserID, void *pMatchCond, NET_VIG_FACE_MATCH_PIC_RESULT *pResult) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pMatchCond || !pResult) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.source = pMatchCond;
    // The match condition is read as 36 bytes from an untyped pointer, which the caller must
    // provide in full.
    c.sourceLen = 36;
    if (!PictureReply("NET_VIG_GetFaceMatchPic", c)) return FALSE;
    NET_VIG_FACE_MATCH_PIC_RESULT got;
    if (cfg::ConvertFaceMatchPicResultNetToHost(c.reply.data(), c.returned, &got) != 0) return FALSE;
    pResult->dwSize = sizeof(NET_VIG_FACE_MATCH_PIC_RESULT);
    pResult->dwLength1 = got.dwLength1;
    pResult->dwLength2 = got.dwLength2;
    CopyPicture(pResult->pPicture1, got.pPicture1, got.dwLength1);
    CopyPicture(pResult->pPicture2, got.pPicture2, got.dwLength2);
    return Done("NET_VIG_GetFaceMatchPic");
}

BOOL NET_VIG_FindMatchPicture(LONG lUserID, void *pFindCond, NET_VIG_FIND_MATCH_PICTURE_RESULT *pResult) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    if (!pFindCond || !pResult) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.source = pFindCond;
    // Here the condition is 80 bytes long.
    c.sourceLen = 80;
    if (!PictureReply("NET_VIG_FindMatchPicture", c)) return FALSE;
    NET_VIG_FIND_MATCH_PICTURE_RESULT got;
    if (cfg::ConvertFindMatchPictureResultNetToHost(c.reply.data(), c.returned, &got) != 0) return FALSE;
    // The array is copied whole, but the picture pointer that belongs to the caller is left as it
    // is.
    memcpy(pResult->dwValue, got.dwValue, sizeof pResult->dwValue);
    pResult->dwLength = got.dwLength;
    CopyPicture(pResult->pPicture, got.pPicture, got.dwLength);
    return Done("NET_VIG_FindMatchPicture");
}

// ---- black lists ----------------------------------------------------------------------------------------------

namespace {

// The black-list record and its pictures: for each item picture A, then B.
BOOL SendBlackList(const char *name, LONG u, DWORD value, NET_VIG_BLACKLIST *record) {
    if (!cfgcmd::Enter(u)) return FALSE;
    if (!record) return ExportFailure(kErrParameter);
    PictureTail tail;
    // Join puts no separator between pictures, so their order has to follow the items. If item 0
    // has lengths 100 and 0 and item 1 has 0 and 50, the tail is 150 bytes: picture 1 of item 0,
    // then picture 2 of item 1.
    for (const NET_VIG_PICTURE_ITEM &item : record->struPicture)
        if (!tail.Add(item.pPicture1, item.dwLength1) || !tail.Add(item.pPicture2, item.dwLength2))
            return ExportFailure(kErrParameter);
    // The record is passed at its full 664 bytes, not in a shortened request form as
    // SendPictureRecord does, and its dwSize is not compared here.
    return SendWithPictures(name, u, &value, 1, record, sizeof *record, tail);
}

}  // namespace

// Differs from NET_VIG_UpdateBlackList in the name alone, which selects the command row and the
// log message.
BOOL NET_VIG_AddBlackList(LONG lUserID, DWORD dwValue, NET_VIG_BLACKLIST *pBlackList) {
    return SendBlackList("NET_VIG_AddBlackList", lUserID, dwValue, pBlackList);
}

BOOL NET_VIG_UpdateBlackList(LONG lUserID, DWORD dwValue, NET_VIG_BLACKLIST *pBlackList) {
    return SendBlackList("NET_VIG_UpdateBlackList", lUserID, dwValue, pBlackList);
}

BOOL NET_VIG_FastAddBlackList(LONG lUserID, DWORD dwValue, NET_VIG_FAST_ADD_BLACKLIST *pRecord) {
    // pRecord is tested in the arguments because they are evaluated before SendPictureRecord makes
    // its own null check. offsetof and sizeof do not read the record, so they need no test.
    return SendPictureRecord("NET_VIG_FastAddBlackList", lUserID, dwValue, pRecord,
                             offsetof(NET_VIG_FAST_ADD_BLACKLIST, byRes) + sizeof pRecord->byRes,
                             kFastAddBlackListRequest, pRecord ? pRecord->dwPicLen : 0,
                             pRecord ? pRecord->pPicture : nullptr);
}

// Sends just the two words: there is no record, so nothing needs a null check.
BOOL NET_VIG_DelBlackList(LONG lUserID, DWORD dwValue1, DWORD dwValue2) {
    if (!cfgcmd::Enter(lUserID)) return FALSE;
    cfgcmd::Call c = cfgcmd::For(lUserID);
    c.words[0] = dwValue1;
    c.words[1] = dwValue2;
    c.wordCount = 2;
    return cfgcmd::RunExport("NET_VIG_DelBlackList", c);
}

// ---- face-database records and databases --------------------------------------------------------------------

namespace {

// The named row with one word in front of the caller's record (`size` bytes).
BOOL WordAndRecord(const char *name, LONG u, DWORD word, void *record, size_t size) {
    // The size comes from the calling export, because a void pointer tells nothing about the
    // record. The caller's memory must hold that many bytes.
    if (!cfgcmd::Enter(u)) return FALSE;
    if (!record) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(u);
    c.words[0] = word;
    c.wordCount = 1;
    c.source = record;
    c.sourceLen = size;
    return cfgcmd::RunExport(name, c);
}

// The named row with the caller's record (`size` bytes) alone.
BOOL RecordAlone(const char *name, LONG u, void *record, size_t size) {
    // The same as WordAndRecord for rows that take no word; wordCount is left as For set it up.
    if (!cfgcmd::Enter(u)) return FALSE;
    if (!record) return ExportFailure(kErrParameter);
    cfgcmd::Call c = cfgcmd::For(u);
    c.source = record;
    c.sourceLen = size;
    return cfgcmd::RunExport(name, c);
}

// Bytes taken from the caller's untyped records. Each has to agree with the request length of the
// row it is used with.
constexpr size_t kFaceRecordSize = 288;
constexpr size_t kDeleteFaceSize = 164;
constexpr size_t kDataBaseSize = 128;
constexpr size_t kDeleteDataBaseSize = 76;
constexpr size_t kDeleteSnapSize = 196;

}  // namespace

BOOL NET_VIG_AddFaceDBRecord(LONG lUserID, DWORD dwDataBaseID, void *pRecord) {
    return WordAndRecord("NET_VIG_AddFaceDBRecord", lUserID, dwDataBaseID, pRecord, kFaceRecordSize);
}

BOOL NET_VIG_UpdateFaceDBRecord(LONG lUserID, DWORD dwDataBaseID, void *pRecord) {
    return WordAndRecord("NET_VIG_UpdateFaceDBRecord", lUserID, dwDataBaseID, pRecord, kFaceRecordSize);
}

BOOL NET_VIG_FastAddFaceDBRecord(LONG lUserID, DWORD dwDataBaseID, NET_VIG_FAST_ADD_FACEDB_RECORD *pRecord) {
    // The same path as NET_VIG_FastAddBlackList: the record in front of the pointer becomes a
    // 296-byte request, so a size word of 304 goes on as 296, and the picture follows it.
    return SendPictureRecord("NET_VIG_FastAddFaceDBRecord", lUserID, dwDataBaseID, pRecord,
                             offsetof(NET_VIG_FAST_ADD_FACEDB_RECORD, byRes) + sizeof pRecord->byRes,
                             kFastAddFaceRecordRequest, pRecord ? pRecord->dwPicLen : 0,
                             pRecord ? pRecord->pPicture : nullptr);
}

// The third argument is a condition of 164 bytes, not the 288-byte record of the add and update
// calls.
BOOL NET_VIG_DeleteFaceDBRecord(LONG lUserID, DWORD dwDataBaseID, void *pDeleteCond) {
    return WordAndRecord("NET_VIG_DeleteFaceDBRecord", lUserID, dwDataBaseID, pDeleteCond, kDeleteFaceSize);
}

BOOL NET_VIG_AddDataBase(LONG lUserID, void *pDataBase) {
    return RecordAlone("NET_VIG_AddDataBase", lUserID, pDataBase, kDataBaseSize);
}

BOOL NET_VIG_UpdateDataBase(LONG lUserID, void *pDataBase) {
    return RecordAlone("NET_VIG_UpdateDataBase", lUserID, pDataBase, kDataBaseSize);
}

BOOL NET_VIG_DeleteDataBase(LONG lUserID, void *pDeleteDataBase) {
    return RecordAlone("NET_VIG_DeleteDataBase", lUserID, pDeleteDataBase, kDeleteDataBaseSize);
}

BOOL NET_VIG_DeleteSnapDBRecord(LONG lUserID, DWORD dwValue, void *pDeleteCond) {
    return WordAndRecord("NET_VIG_DeleteSnapDBRecord", lUserID, dwValue, pDeleteCond, kDeleteSnapSize);
}

// ---- database listing ---------------------------------------------------------------------------------------

namespace {

// Bytes the search takes from the caller's condition.
constexpr uint32_t kDataBaseCondSize = 16;
// Bytes written per result; it equals kDataBaseSize, the record length that add and update send.
constexpr uint32_t kDataBaseRecordSize = 128;

}  // namespace

LONG NET_VIG_FindDataBase(LONG lUserID, void *pFindCond) {
    if (!cfgcmd::Enter(lUserID)) return -1;
    if (!pFindCond) return Refuse();
    CNetSearchEngine *engine = GetNetSearchEngine();
    // A failed Init is reported as an allocation failure and has no matching Fini, unlike a failed
    // start below.
    if (engine->Init(search::kSearchKindLog) != 0) {
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    // The listing runs as a search of the log kind; CMD_FIND_DATABASE is what makes it a database
    // search. The parameter holds the caller's pointer, so pFindCond must stay valid during
    // StartSearch.
    const SearchStartParam param = {(uint32_t)search::kSearchKindLog, search::CMD_FIND_DATABASE, 0, pFindCond, kDataBaseCondSize};
    int32_t handle = -1;
    if (engine->StartSearch(lUserID, search::kSearchKindLog, &handle, &param) != 0) {
        // Gives back the Init above under the same kind.
        engine->Fini(search::kSearchKindLog);
        return -1;
    }
    SetSdkLastError(NET_VIG_NOERROR);
    return handle;
}

LONG NET_VIG_FindNextDataBase(LONG lFindHandle, void *pDataBase) {
    // There is no user ID to check here, so the library state is tested directly and the handle
    // identifies the search.
    if (!ExportInitialised()) return -1;
    if (!pDataBase) return Refuse();
    int32_t status = -1;
    // The kind must be the one NET_VIG_FindDataBase started with. pDataBase needs room for 128
    // bytes.
    if (GetNetSearchEngine()->SearchNext(lFindHandle, search::kSearchKindLog, pDataBase, kDataBaseRecordSize, &status) != 0)
        return -1;
    SetSdkLastError(NET_VIG_NOERROR);
    // The engine's status for this step is what the caller gets, so success of the call alone does
    // not mean that a record was filled in.
    return status;
}

// The search was opened under the log kind, so the log search's own close function ends it.
BOOL NET_VIG_FindDataBaseClose(LONG lFindHandle) { return NET_VIG_FindLogClose_V30(lFindHandle); }
