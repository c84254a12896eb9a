// The record interpreter of the configuration conversion: a record kind is a
// constant description (device and application sizes, size words, zero fill,
// directions and an array of fields); one small interpreter converts any kind
// between the device's big-endian wire record and the application's record.
//
// Direction 1 converts the device record into the application record (a get),
// direction 0 the other way (a set). The interpreter works on byte spans whose
// lengths are checked against the kind's sizes before anything is read; every
// field lies inside both sizes, which ValidateRecordKind checks once (the
// tables are validated before their first use and by a test).
//
// Results are 0, or an error code: 6 for a device record whose size word is
// wrong, 17 for an application record whose size word is wrong, a value out of
// range or a span shorter than the kind, or kNoError (-1) for a failure that
// sets no error. The interpreter sets no last error; its callers do.
#ifndef RECORD_ENGINE_H
#define RECORD_ENGINE_H

#include <stddef.h>
#include <stdint.h>
#include <string.h>

#include <string>

namespace cfg {

constexpr int32_t kDirSet = 0;  // application to device
constexpr int32_t kDirGet = 1;  // device to application

// The directions a field or a kind applies to. REWRITE marks a field that
// writes target bytes an earlier field of the kind wrote (an entry remap);
// without it the validation refuses fields whose targets overlap.
enum : uint8_t { TO_APP = 1, TO_DEV = 2, BOTH = 3, REWRITE = 0x80 };

// Error codes the interpreter returns (the library's error numbers).
constexpr int32_t kErrDeviceSize = 6;
constexpr int32_t kErrParameter = 17;
constexpr int32_t kNoError = -1;

enum class Op : uint8_t {
    Copy,           // count bytes, unchanged
    Swap16,         // count u16: big-endian on the device, host order in the application
    Swap32,         // count u32
    Swap64,         // count u64
    Swap16Default,  // one u16 as Swap16; a device value of 0 reads as `param`
    BitsLsb,        // count flags: device bit (i mod 8) of byte i / 8; application one flag per
                    // `param` bytes (1, or 4 for a host-order u32)
    BitsBE32,       // count flags: device bit (i mod 32) of big-endian word i / 32; application as BitsLsb
    Ipv4,           // device u32 <-> char[16] dotted text; param 0 network order, 1 reversed octets
    Ipv6,           // device 16 bytes <-> char[128] text
    AddrPair,       // device {u32, 16 bytes} <-> {char[16], char[128]}; param as Ipv4
    MilliU16,       // device u16 thousandths <-> float
    MilliU32,       // device u32 thousandths <-> float
    MilliI32,       // device i32 thousandths <-> float
    PointF,         // device 2 x u16 thousandths <-> 2 floats
    RectF,          // device 4 x u16 thousandths <-> 4 floats; width and height 0..65.535 on a set
    Clamp704Point,  // u16 x, y in a 704 x 576 picture; a set clamps and writes back
    Clamp704Rect,   // u16 x, y, width, height in a 704 x 576 picture; as Clamp704Point
    TypeMap,        // count type codes through the map `ref` (separate get and set tables)
    Text,           // count bytes of text: up to the first zero; param 1 keeps the last byte zero
    Time,           // device u32 seconds <-> six u32 date-time; param 1 breaks a get down in UTC
    Const8,         // writes the byte `param` into the target of the field's directions
    Nested,         // count records of the kind `ref` (their size words are not used); param
                    // kSoftFail: a failure of one record is recorded in the context
                    // (ConvertContext::softError) and the conversion goes on
    NestedOwn,      // count records of the kind `ref`, each converted whole with its own size words;
                    // a refused one is left as it was and the next one follows
    Union,          // one member of the union `ref`, chosen by its selector
    Hook,           // the hook `ref`: a named function for what a table cannot say
};

// One field: the operation applied `count` times, element i at device offset
// dev + i * devStride and application offset app + i * appStride (a stride of
// 0 means the element size). The span operations (bits, text, copy) take the
// whole count as one element.
struct Field {
    Op op;
    uint32_t dev;
    uint32_t app;
    uint32_t count;
    uint32_t devStride;
    uint32_t appStride;
    uint32_t param;
    uint8_t dirs;
    const void *ref;  // RecordKind, TypeMapDesc, UnionDesc or HookDesc of the ops above
};

enum class SizeWord : uint8_t {
    None,     // no size word
    U32BE,    // u32 at 0, big-endian: checked on the source side, written on the target side
    U32Host,  // u32 at 0, host order: as U32BE
    U16Flag,  // device short header: u16 big-endian length at 0, flag byte at 2; the length is
              // checked only when the flag byte is exactly 1; written as the length with bit 0 of
              // the flag byte set
};

// Field parameter of Op::Nested: the nested record's failure does not stop the
// record that holds it.
constexpr uint32_t kSoftFail = 1;

struct RecordKind {
    const char *name;
    uint32_t devSize;
    uint32_t appSize;
    SizeWord devWord;
    SizeWord appWord;
    uint8_t dirs;             // directions the kind converts
    int32_t refusedError;     // result for a direction it does not convert (kNoError: fails without an error)
    bool zeroFill;            // the target record is filled with zero bytes first
    int32_t devSizeError;     // error of a wrong device size word (6)
    int32_t appSizeError;     // error of a wrong application size word (17)
    const Field *fields;
    uint32_t fieldCount;
};

// Type-code map: `get` pairs device value -> application value, `set` pairs
// application value -> device value; a value without a pair becomes `missing`
// when `hasMissing` is set and passes unchanged otherwise.
struct MapPair {
    uint32_t from;
    uint32_t to;
};
struct TypeMapDesc {
    const char *name;
    uint8_t devWidth;  // 1, 2 or 4 (big-endian)
    uint8_t appWidth;  // 1, 2 or 4 (host order)
    const MapPair *get;
    uint32_t getCount;
    const MapPair *set;
    uint32_t setCount;
    bool hasMissing;
    uint32_t missing;
};

// Union: the selector is read from the source record (device side big-endian
// at devSelector, application side host order at appSelector; offsets inside
// the record that holds the field), and picks the member kind.
struct UnionMember {
    uint32_t value;
    const RecordKind *kind;
};
struct UnionDesc {
    const char *name;
    uint32_t devSize;
    uint32_t appSize;
    uint32_t devSelector;
    uint32_t appSelector;
    uint8_t selectorWidth;  // 1, 2 or 4
    const UnionMember *members;
    uint32_t memberCount;
    // Logged (error level) when the selector names no member; the union is
    // then left as it is. Null: no line.
    const char *unknownLog = nullptr;
    // The member of every selector that `members` does not name (null: none).
    const RecordKind *otherwise = nullptr;
    // Non-zero: a selector without a member is recorded as the context's
    // soft error (the first one wins) while the conversion goes on.
    int32_t unknownError = 0;
};

// What a hook or a converter may need besides the two records.
struct ConvertContext {
    uint32_t devVersion = 0;
    int32_t userId = -1;
    // The XOR word of scrambled credentials: read from the secrets file by the
    // first field of a conversion that needs it, kept for the rest of that
    // conversion (a record holds many such fields) and wiped with the context.
    mutable uint32_t xorWord = 0;
    mutable bool xorWordLoaded = false;
    // The first error of a nested record marked kSoftFail (0: none). The
    // caller records it as the last error while the conversion succeeds.
    mutable int32_t softError = 0;
    ~ConvertContext() { explicit_bzero(&xorWord, sizeof(xorWord)); }
};

// Hook: converts `devSize` device bytes and `appSize` application bytes at the
// field's offsets; returns 0 or an error code.
struct HookDesc {
    const char *name;
    uint32_t devSize;
    uint32_t appSize;
    int32_t (*fn)(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &context);
};

// Converts one record of `kind`. `dev`/`devLen` and `app`/`appLen` are the
// two records; both must hold at least the kind's sizes (else 17). Returns 0
// or the error code; the target is untouched when a size word is refused.
int32_t ConvertRecord(const RecordKind &kind, uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen,
                      int32_t direction, const ConvertContext &context = ConvertContext());

// Pictures laid out behind a device record in a reply: each slot names a
// host-order u32 length and a pointer field of the application record
// (offsets in that record). The pictures follow one another from `start`;
// a slot of length 0 takes no bytes and its pointer is left null. Every
// picture must end inside the `replyLen` bytes received: else kErrDeviceSize,
// and that slot's pointer and the following ones stay null.
struct PictureSlot {
    uint32_t appLength;
    uint32_t appPointer;
};
int32_t LayOutPictures(const PictureSlot *slots, size_t count, const uint8_t *reply, size_t replyLen, size_t start,
                       uint8_t *app, size_t appLen);

// Checks that every field of `kind` (and of the kinds it nests) lies inside
// both record sizes, that its parameters name existing maps, unions, kinds and
// hooks, that the size words fit, and that no two fields write the same
// target byte in one direction (unless the later one is marked REWRITE).
// False with `*why` naming the field.
// Whether the size word of the record a direction reads (the device record
// of a get, the application record of a set) holds the kind's size; true for
// a side without one. `found` receives the word read.
bool ReadSideSizeWordMatches(const RecordKind &kind, const uint8_t *dev, const uint8_t *app, int32_t direction,
                             uint32_t *found);

bool ValidateRecordKind(const RecordKind &kind, std::string *why);

// Byte extent of one field element and of the whole field on each side.
bool FieldExtent(const Field &field, uint32_t *devBytes, uint32_t *appBytes);

}  // namespace cfg

#endif  // RECORD_ENGINE_H
