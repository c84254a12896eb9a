// The face-database and snapshot-database queries: the request body of each
// query kind built from the caller's condition, and the result records that
// the device streams back converted to the application's layout.
//
// Kinds: 1 face-database inquiry, 2 face-database search by picture,
// 3 snapshot-database inquiry, 4 snapshot-database search by picture. The
// conversions are record kinds of the record engine; this file only adds the
// checks around them (the picture-model mode of a request, the picture that
// follows a result record inside the bytes received).
#ifndef CONVERT_FACE_SEARCH_H
#define CONVERT_FACE_SEARCH_H

#include <stddef.h>
#include <stdint.h>

#include "Brevant.h"
#include "module/config/RecordEngine.h"

namespace cfg {

struct FaceSearchKindInfo {
    uint32_t command;          // device command of the query
    uint32_t conditionLength;  // the caller's condition (after the user id)
    uint32_t bodyLength;       // request body sent to the device
    uint32_t devRecord;        // one result record on the device
    uint32_t apiRecord;        // the same record for the application
};
// False for a kind outside 1..4.
bool GetFaceSearchKindInfo(int32_t kind, FaceSearchKindInfo *info);

// The request body of `kind` from the caller's condition (`conditionLength`
// bytes of the kind). 0, or 17 for an unknown kind, a short condition or
// buffer, or a picture-model mode other than 0 or 1 (kinds 2 and 4).
int32_t BuildFaceSearchRequest(int32_t kind, const uint8_t *condition, size_t conditionLength, uint8_t *body,
                               size_t bodyCapacity, uint32_t *bodyLength);

// Where the picture of a converted result lies: inside the payload it came with.
struct FaceSearchPicture {
    const uint8_t *data;
    uint32_t length;
};

// One result record of `kind` from the start of `payload` into `api`
// (`apiCapacity` at least the kind's application record). The picture
// pointer of the record points into `payload`. 0, or 6 for a size word that
// is not the kind's device record size, a payload shorter than the record,
// or a picture that reaches past the payload; 17 for an unknown kind or a
// short application buffer.
int32_t ConvertFaceSearchRecord(int32_t kind, const uint8_t *payload, size_t payloadLength, uint8_t *api,
                                size_t apiCapacity, FaceSearchPicture *picture);

// Every record kind of the queries (validation and fuzzing).
const RecordKind *const *FaceSearchKinds(size_t *count);

}  // namespace cfg

#endif  // CONVERT_FACE_SEARCH_H
