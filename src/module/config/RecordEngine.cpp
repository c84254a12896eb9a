/*
 * Converts records between the device layout and the application layout by interpreting tables of
 * fields. ConvertRecord checks buffers, direction and the size word of the side being read,
 * prepares the target, and lets ConvertKindBody run ApplyElement over the fields; nested records
 * and unions recurse from there. ElementSize supplies the element sizes to both the conversion and
 * the validation. The conversion does not check offsets, references or widths again, so a table
 * has to pass ValidateRecordKind first. The state shared during a run is the context, whose
 * softError keeps the first error that did not stop the conversion.
 */
#include "module/config/RecordEngine.h"

#include <string.h>

#include <vector>

#include "base/sdklog/SdkLog.h"
#include "module/config/ConfigBaseFun.h"

namespace cfg {

namespace {

// Both limits are inclusive for a corner: x may be 704 and y may be 576.
constexpr uint32_t kPictureWidth = 704;
constexpr uint32_t kPictureHeight = 576;

// Reads through memcpy because a field may sit at an unaligned offset. A width other than 1 or 2
// reads four bytes.
uint32_t LoadHost(const uint8_t *p, uint8_t width) {
    switch (width) {
        case 1: return p[0];
        case 2: {
            uint16_t v;
            memcpy(&v, p, 2);
            return v;
        }
        default: {
            uint32_t v;
            memcpy(&v, p, 4);
            return v;
        }
    }
}

// A value too large for the width loses its upper bytes: 0x12345 stored with width 2 becomes
// 0x2345.
void StoreHost(uint8_t *p, uint8_t width, uint32_t v) {
    switch (width) {
        case 1: p[0] = (uint8_t)v; break;
        case 2: {
            const uint16_t s = (uint16_t)v;
            memcpy(p, &s, 2);
            break;
        }
        default: memcpy(p, &v, 4); break;
    }
}

// The result is in host order, so it can be compared directly with map pairs and union selectors.
uint32_t LoadBE(const uint8_t *p, uint8_t width) {
    switch (width) {
        case 1: return p[0];
        case 2: return CfgLoadBE16(p);
        default: return CfgLoadBE32(p);
    }
}

// Narrows like StoreHost: only the low `width` bytes of the value reach the record.
void StoreBE(uint8_t *p, uint8_t width, uint32_t v) {
    switch (width) {
        case 1: p[0] = (uint8_t)v; break;
        case 2: CfgStoreBE16(p, (uint16_t)v); break;
        default: CfgStoreBE32(p, v); break;
    }
}

// Both 0 and 1 in `param` select one-byte flags, so a table may leave the parameter at 0.
uint8_t ApiFlagWidth(const Field &f) { return f.param == 4 ? 4 : 1; }

// Element sizes of a field on both sides; false for an unknown operation or
// a missing reference.
bool ElementSize(const Field &f, uint32_t *dev, uint32_t *app) {
    // The meaning of `count` depends on the operation: bytes for Copy and Text, flags for the two
    // bit operations, and repeats for the others, whose sizes here are those of one element.
    switch (f.op) {
        case Op::Copy:
        case Op::Text:
            *dev = *app = f.count;
            return true;
        case Op::Swap16:
        case Op::Swap16Default:
        case Op::TypeMap:
            // The two widths of a map may differ, for example one device byte against a four-byte
            // application value, so they come from the descriptor.
            if (f.op == Op::TypeMap) {
                const TypeMapDesc *m = static_cast<const TypeMapDesc *>(f.ref);
                if (!m) return false;
                *dev = m->devWidth;
                *app = m->appWidth;
                return true;
            }
            *dev = *app = 2;
            return true;
        case Op::Swap32: *dev = *app = 4; return true;
        case Op::Swap64: *dev = *app = 8; return true;
        // Ten flags with param 4 take (10 + 7) / 8 = 2 device bytes and 10 * 4 = 40 application
        // bytes.
        case Op::BitsLsb:
            *dev = (f.count + 7) / 8;
            *app = f.count * ApiFlagWidth(f);
            return true;
        // The device side grows in whole 32-bit words: 33 flags take 4 * ((33 + 31) / 32) = 8
        // bytes.
        case Op::BitsBE32:
            *dev = 4 * ((f.count + 31) / 32);
            *app = f.count * ApiFlagWidth(f);
            return true;
        case Op::Ipv4: *dev = 4, *app = kIpv4TextLen; return true;
        case Op::Ipv6: *dev = 16, *app = kIpv6TextLen; return true;
        case Op::AddrPair: *dev = kAddrPairWireLen, *app = kAddrPairApiLen; return true;
        case Op::MilliU16: *dev = 2, *app = 4; return true;
        case Op::MilliU32:
        case Op::MilliI32: *dev = 4, *app = 4; return true;
        case Op::PointF: *dev = 4, *app = 8; return true;
        case Op::RectF: *dev = 8, *app = 16; return true;
        case Op::Clamp704Point: *dev = *app = 4; return true;
        case Op::Clamp704Rect: *dev = *app = 8; return true;
        case Op::Time: *dev = 4, *app = 24; return true;
        case Op::Const8: *dev = *app = 1; return true;
        case Op::Nested:
        case Op::NestedOwn: {
            const RecordKind *k = static_cast<const RecordKind *>(f.ref);
            if (!k) return false;
            *dev = k->devSize;
            *app = k->appSize;
            return true;
        }
        case Op::Union: {
            const UnionDesc *u = static_cast<const UnionDesc *>(f.ref);
            if (!u) return false;
            *dev = u->devSize;
            *app = u->appSize;
            return true;
        }
        case Op::Hook: {
            const HookDesc *h = static_cast<const HookDesc *>(f.ref);
            if (!h || !h->fn) return false;
            *dev = h->devSize;
            *app = h->appSize;
            return true;
        }
    }
    // Reached only by an operation value outside the enumeration. Without a default label the
    // compiler can warn when a new operation is not handled above.
    return false;
}

// Span operations take the whole count as one element.
bool IsSpanOp(Op op) { return op == Op::Copy || op == Op::Text || op == Op::BitsLsb || op == Op::BitsBE32; }

// Copy with count 32 is one element of 32 bytes, while Swap16 with count 32 is 32 elements of 2
// bytes. Strides therefore have no effect on span operations.
uint32_t Repeats(const Field &f) { return IsSpanOp(f.op) ? 1 : f.count; }

uint32_t MapValue(const MapPair *pairs, uint32_t count, const TypeMapDesc &m, uint32_t v) {
    // The first matching pair wins, so a later pair with the same `from` is never reached.
    for (uint32_t i = 0; i < count; ++i)
        if (pairs[i].from == v) return pairs[i].to;
    // An unmatched value passes through unchanged unless the map names a replacement, and that
    // replacement serves both directions.
    return m.hasMissing ? m.missing : v;
}

// Declared ahead because ApplyElement and ConvertKindBody call each other for nested records and
// unions.
int32_t ConvertKindBody(const RecordKind &kind, uint8_t *dev, uint8_t *app, int32_t direction,
                        const ConvertContext &context);

// One element of a field at `d` (device) and `a` (application); `devRecord`
// and `appRecord` are the records holding the field (union selectors).
int32_t ApplyElement(const Field &f, uint8_t *d, uint8_t *a, const uint8_t *devRecord, const uint8_t *appRecord,
                     int32_t direction, const ConvertContext &context) {
    const bool get = direction == kDirGet;
    switch (f.op) {
        case Op::Copy:
            if (get)
                memcpy(a, d, f.count);
            else
                memcpy(d, a, f.count);
            return 0;
        case Op::Text: {
            uint8_t *to = get ? a : d;
            const uint8_t *from = get ? d : a;
            // With param 1 the last byte is kept for the terminator, so a count of 32 copies at
            // most 31 characters. Otherwise a text may fill all 32 bytes and end without a
            // terminator.
            const size_t limit = f.param == 1 ? f.count - 1 : f.count;
            const size_t n = strnlen(reinterpret_cast<const char *>(from), limit);
            memcpy(to, from, n);
            // Clears the rest of the field so that no remains of a longer earlier text follow the
            // new one.
            memset(to + n, 0, f.count - n);
            return 0;
        }
        case Op::Swap16:
        case Op::Swap16Default: {
            uint16_t v;
            if (get) {
                v = CfgLoadBE16(d);
                // The default replaces a zero from the device only. A set sends a zero from the
                // application as it is.
                if (f.op == Op::Swap16Default && v == 0) v = (uint16_t)f.param;
                memcpy(a, &v, 2);
            } else {
                memcpy(&v, a, 2);
                CfgStoreBE16(d, v);
            }
            return 0;
        }
        case Op::Swap32: {
            uint32_t v;
            if (get) {
                v = CfgLoadBE32(d);
                memcpy(a, &v, 4);
            } else {
                memcpy(&v, a, 4);
                CfgStoreBE32(d, v);
            }
            return 0;
        }
        case Op::Swap64: {
            uint64_t v = 0;
            if (get) {
                // Shifting the bytes in from the most significant one gives the right value
                // whatever the host's byte order.
                for (int i = 0; i < 8; ++i) v = v << 8 | d[i];
                memcpy(a, &v, 8);
            } else {
                memcpy(&v, a, 8);
                for (int i = 7; i >= 0; --i, v >>= 8) d[i] = (uint8_t)v;
            }
            return 0;
        }
        case Op::BitsLsb:
        case Op::BitsBE32: {
            const uint8_t w = ApiFlagWidth(f);
            for (uint32_t i = 0; i < f.count; ++i) {
                // Byte and bit of flag i on the device side.
                uint32_t byte, bit;
                if (f.op == Op::BitsLsb) {
                    // Flag 10 is bit 2 of byte 1.
                    byte = i / 8;
                    bit = i % 8;
                } else {
                    // Flags count from the low bit of each big-endian word, whose low byte comes
                    // last. Flag 0 is bit 0 of byte 3, flag 10 is bit 2 of byte 2, flag 31 is bit
                    // 7 of byte 0, and flag 32 starts the next word in byte 7.
                    byte = 4 * (i / 32) + 3 - (i % 32) / 8;
                    bit = i % 8;
                }
                if (get) {
                    // A get delivers exactly 0 or 1, while a set takes a flag of any non-zero
                    // value as 1. Device bits past the last flag are left untouched.
                    StoreHost(a + i * w, w, (d[byte] >> bit) & 1);
                } else if (LoadHost(a + i * w, w) != 0) {
                    d[byte] = (uint8_t)(d[byte] | (1u << bit));
                } else {
                    // A field written again (an entry remap) replaces its bits.
                    d[byte] = (uint8_t)(d[byte] & ~(1u << bit));
                }
            }
            return 0;
        }
        case Op::Ipv4: ConvertIPv4Text(d, reinterpret_cast<char *>(a), direction, (int32_t)f.param); return 0;
        case Op::Ipv6: ConvertIPv6Text(d, reinterpret_cast<char *>(a), direction); return 0;
        case Op::AddrPair: ConvertIpAddress(d, a, direction, (int32_t)f.param); return 0;
        case Op::MilliU16:
        case Op::MilliU32:
        case Op::MilliI32: {
            float v;
            if (get) {
                // MilliI32 reads the word as signed before converting it: 0xFFFFFC18 counts as
                // -1000, not as 4294966296.
                if (f.op == Op::MilliU16)
                    v = MilliToFloat(CfgLoadBE16(d));
                else if (f.op == Op::MilliU32)
                    v = MilliToFloat(CfgLoadBE32(d));
                else
                    v = MilliI32ToFloat((int32_t)CfgLoadBE32(d));
                memcpy(a, &v, 4);
            } else {
                memcpy(&v, a, 4);
                if (f.op == Op::MilliU16)
                    FloatToMilliU16(d, v);
                else if (f.op == Op::MilliU32)
                    FloatToMilliU32(d, v);
                else
                    FloatToMilliI32(d, v);
            }
            return 0;
        }
        case Op::PointF:
        case Op::RectF: {
            const int n = f.op == Op::PointF ? 2 : 4;
            float v[4];
            if (get) {
                for (int i = 0; i < n; ++i) v[i] = MilliToFloat(CfgLoadBE16(d + 2 * i));
                memcpy(a, v, 4 * n);
            } else {
                memcpy(v, a, 4 * n);
                // The check comes before the first store, so a refused rectangle leaves its own
                // device bytes untouched. Fields converted earlier have already been written.
                if (f.op == Op::RectF && !RectFSizeInRange(v)) return kErrParameter;
                for (int i = 0; i < n; ++i) FloatToMilliU16(d + 2 * i, v[i]);
            }
            return 0;
        }
        case Op::Clamp704Point:
        case Op::Clamp704Rect: {
            const int n = f.op == Op::Clamp704Point ? 2 : 4;
            uint16_t v[4];
            // A get passes the device's values on unclamped; the limits apply to what is sent.
            if (get) {
                for (int i = 0; i < n; ++i) v[i] = CfgLoadBE16(d + 2 * i);
                memcpy(a, v, 2 * n);
                return 0;
            }
            memcpy(v, a, 2 * n);
            // The corner has to be clamped before the size. With x still at 800, the subtraction
            // 704 - x below would go negative and wrap to a huge width.
            if (v[0] > kPictureWidth) v[0] = kPictureWidth;
            if (v[1] > kPictureHeight) v[1] = kPictureHeight;
            if (n == 4) {
                // x 600 with width 200 reaches 800, so the width becomes 704 - 600 = 104. A corner
                // on the edge leaves a size of 0.
                if ((uint32_t)v[0] + v[2] >= kPictureWidth) v[2] = (uint16_t)(kPictureWidth - v[0]);
                if ((uint32_t)v[1] + v[3] >= kPictureHeight) v[3] = (uint16_t)(kPictureHeight - v[1]);
            }
            // The clamped values go back into the caller's record too.
            memcpy(a, v, 2 * n);
            for (int i = 0; i < n; ++i) CfgStoreBE16(d + 2 * i, v[i]);
            return 0;
        }
        case Op::TypeMap: {
            const TypeMapDesc &m = *static_cast<const TypeMapDesc *>(f.ref);
            // Each direction has its own pair list, so several device values may map to one
            // application value without making the way back ambiguous.
            if (get)
                StoreHost(a, m.appWidth, MapValue(m.get, m.getCount, m, LoadBE(d, m.devWidth)));
            else
                StoreBE(d, m.devWidth, MapValue(m.set, m.setCount, m, LoadHost(a, m.appWidth)));
            return 0;
        }
        case Op::Time: {
            uint32_t t[6];
            if (get) {
                // The current application values are loaded first, so an element that the
                // conversion leaves alone is written back unchanged.
                memcpy(t, a, sizeof(t));
                // A device time of 0 means none: the application fields stay as they are.
                if (ConvertTimeSeconds(d, t, kDirGet, (int32_t)f.param) == 0) memcpy(a, t, sizeof(t));
            } else {
                memcpy(t, a, sizeof(t));
                // The field's parameter is used for a get only; a set passes 0.
                ConvertTimeSeconds(d, t, kDirSet, 0);
            }
            return 0;
        }
        // The source byte is ignored in both directions, and a count above 1 writes the constant
        // at each stride.
        case Op::Const8:
            if (get)
                a[0] = (uint8_t)f.param;
            else
                d[0] = (uint8_t)f.param;
            return 0;
        case Op::Nested: {
            // The inner fields are handled as part of the outer record: the inner kind's size
            // words, zero fill, allowed directions and error codes play no part.
            const int32_t r = ConvertKindBody(*static_cast<const RecordKind *>(f.ref), d, a, direction, context);
            if (r != 0 && f.param == kSoftFail) {
                // The inner record stops at its failing field, but the outer one goes on. The
                // first soft error is kept, so later ones cannot hide it.
                if (context.softError == 0) context.softError = r;
                return 0;
            }
            return r;
        }
        case Op::NestedOwn: {
            // The inner record's result is not the outer record's.
            const RecordKind &k = *static_cast<const RecordKind *>(f.ref);
            // Unlike Nested, this runs the inner kind's own direction and size word checks and its
            // zero fill. If the inner size word is wrong, the inner target is left untouched and
            // the outer conversion continues.
            ConvertRecord(k, d, k.devSize, a, k.appSize, direction, context);
            return 0;
        }
        case Op::Union: {
            const UnionDesc &u = *static_cast<const UnionDesc *>(f.ref);
            // The selector comes from the side being read, so it does not matter whether its own
            // field has been converted yet. Its offset counts from the record that directly holds
            // the union, which inside a Nested field is the inner record. The raw value is
            // compared, before any TypeMap on that field.
            const uint32_t selector = get ? LoadBE(devRecord + u.devSelector, u.selectorWidth)
                                          : LoadHost(appRecord + u.appSelector, u.selectorWidth);
            for (uint32_t i = 0; i < u.memberCount; ++i)
                if (u.members[i].value == selector)
                    return ConvertKindBody(*u.members[i].kind, d, a, direction, context);
            if (u.otherwise) return ConvertKindBody(*u.otherwise, d, a, direction, context);
            // No member: the union stays as it is.
            if (u.unknownLog) SDK_ERROR("%s", u.unknownLog);
            // An unknown selector does not end the conversion, and its error yields to a soft
            // error recorded earlier.
            if (u.unknownError && context.softError == 0) context.softError = u.unknownError;
            return 0;
        }
        // A non-zero result from the hook ends the record like any other field error.
        case Op::Hook: return static_cast<const HookDesc *>(f.ref)->fn(d, a, direction, context);
    }
    return kErrParameter;
}

int32_t ConvertKindBody(const RecordKind &kind, uint8_t *dev, uint8_t *app, int32_t direction,
                        const ConvertContext &context) {
    // Fields run in table order, which matters for REWRITE fields: the one that should prevail
    // must come later.
    const uint8_t want = direction == kDirGet ? TO_APP : TO_DEV;
    for (uint32_t i = 0; i < kind.fieldCount; ++i) {
        const Field &f = kind.fields[i];
        if (!(f.dirs & want)) continue;
        uint32_t devUnit = 0, appUnit = 0;
        ElementSize(f, &devUnit, &appUnit);
        // A stride of 0 means packed elements. Three Swap16 elements with devStride 4 and
        // appStride 0 pair device offsets 0, 4, 8 with application offsets 0, 2, 4.
        const uint32_t devStride = f.devStride ? f.devStride : devUnit;
        const uint32_t appStride = f.appStride ? f.appStride : appUnit;
        for (uint32_t r = 0; r < Repeats(f); ++r) {
            const int32_t result =
                ApplyElement(f, dev + f.dev + r * devStride, app + f.app + r * appStride, dev, app, direction, context);
            // The first error ends the record and nothing is rolled back, so the target may be
            // partly filled.
            if (result != 0) return result;
        }
    }
    return 0;
}

bool CheckSizeWord(SizeWord word, const uint8_t *record, uint32_t size) {
    if (word == SizeWord::None) return true;
    // The 16-bit size counts only when byte 2 is 1; with another value there the record is
    // accepted unchecked.
    if (word == SizeWord::U16Flag) return record[2] != 1 || CfgLoadBE16(record) == size;
    const uint32_t v = word == SizeWord::U32BE ? CfgLoadBE32(record) : LoadHost(record, 4);
    return v == size;
}

void WriteSizeWord(SizeWord word, uint8_t *record, uint32_t size) {
    if (word == SizeWord::U32BE)
        CfgStoreBE32(record, size);
    else if (word == SizeWord::U32Host)
        StoreHost(record, 4, size);
    else if (word == SizeWord::U16Flag) {
        CfgStoreBE16(record, (uint16_t)size);
        // Only bit 0 is set and the other bits are kept. In a zero-filled record the byte becomes
        // 1, the value CheckSizeWord looks for.
        record[2] = (uint8_t)(record[2] | 1);
    }
}

bool Fail(std::string *why, const RecordKind &kind, uint32_t field, const char *text) {
    // `why` may be null when the caller wants only the verdict. The result is always false, so a
    // check can return this call directly.
    if (why) {
        *why = std::string(kind.name ? kind.name : "?") + " field " + std::to_string(field) + ": " + text;
    }
    return false;
}

// The target offsets (relative to `base`) that field `f` writes in the
// direction `want` (TO_APP: application bytes, TO_DEV: device bytes).
void WrittenBytes(const Field &f, uint8_t want, uint64_t base, std::vector<uint32_t> *out) {
    uint32_t devUnit = 0, appUnit = 0;
    if (!ElementSize(f, &devUnit, &appUnit)) return;
    const bool toApp = want == TO_APP;
    const uint32_t unit = toApp ? appUnit : devUnit;
    const uint32_t stride = toApp ? (f.appStride ? f.appStride : appUnit) : (f.devStride ? f.devStride : devUnit);
    for (uint32_t r = 0; r < Repeats(f); ++r) {
        const uint64_t at = base + (toApp ? f.app : f.dev) + (uint64_t)r * stride;
        // A Nested field is followed into its own fields, so gaps in the inner record and fields
        // of the other direction do not count as written. NestedOwn, Union and Hook count with
        // their full size. Bit fields count in whole bytes, so two of them sharing a device byte
        // collide.
        if (f.op == Op::Nested) {
            const RecordKind &k = *static_cast<const RecordKind *>(f.ref);
            for (uint32_t i = 0; i < k.fieldCount; ++i)
                if (k.fields[i].dirs & want) WrittenBytes(k.fields[i], want, at, out);
            continue;
        }
        for (uint32_t b = 0; b < unit; ++b) out->push_back((uint32_t)(at + b));
    }
}

// No two fields write one target byte in the same direction, except a field marked REWRITE.
bool CheckOverlaps(const RecordKind &kind, std::string *why) {
    // The directions are examined separately, so a get-only field and a set-only field may cover
    // the same bytes.
    for (uint8_t want : {(uint8_t)TO_APP, (uint8_t)TO_DEV}) {
        const uint32_t size = want == TO_APP ? kind.appSize : kind.devSize;
        // An entry is -1 for a free byte, -2 for the size word, and otherwise the index of the
        // last field that wrote the byte.
        std::vector<int32_t> owner(size, -1);
        // The size word is written by the interpreter itself.
        const SizeWord word = want == TO_APP ? kind.appWord : kind.devWord;
        // Four bytes are reserved for each kind of size word, U16Flag included.
        if (word != SizeWord::None)
            for (uint32_t b = 0; b < 4 && b < size; ++b) owner[b] = -2;
        std::vector<uint32_t> bytes;
        for (uint32_t i = 0; i < kind.fieldCount; ++i) {
            const Field &f = kind.fields[i];
            if (!(f.dirs & want)) continue;
            bytes.clear();
            WrittenBytes(f, want, 0, &bytes);
            for (uint32_t b : bytes) {
                if (b >= size) continue;  // reported as outside the record
                // A field may cover its own bytes again, as happens when its stride is smaller
                // than its element.
                if (owner[b] != -1 && owner[b] != (int32_t)i && !(f.dirs & REWRITE)) {
                    return Fail(why, kind, i,
                                (std::string("writes ") + (want == TO_APP ? "application" : "device") + " byte " +
                                 std::to_string(b) + (owner[b] == -2 ? " of the size word"
                                                                     : " that field " + std::to_string(owner[b]) +
                                                                           " writes"))
                                    .c_str());
                }
                owner[b] = (int32_t)i;
            }
        }
    }
    return true;
}

bool ValidateKind(const RecordKind &kind, std::string *why, int depth) {
    // Depths 0 to 8 are accepted. The limit also ends the recursion for a kind that contains
    // itself.
    if (depth > 8) return Fail(why, kind, 0, "nesting too deep");
    if (!kind.name) return Fail(why, kind, 0, "no name");
    if (kind.fieldCount && !kind.fields) return Fail(why, kind, 0, "no fields");
    if ((kind.devWord != SizeWord::None && kind.devSize < 4) || (kind.appWord != SizeWord::None && kind.appSize < 4))
        return Fail(why, kind, 0, "size word outside the record");
    for (uint32_t i = 0; i < kind.fieldCount; ++i) {
        const Field &f = kind.fields[i];
        uint32_t devBytes = 0, appBytes = 0;
        // Must come before the checks below that follow `f.ref`, because it rejects a missing
        // reference.
        if (!FieldExtent(f, &devBytes, &appBytes)) return Fail(why, kind, i, "unknown operation or reference");
        if (f.count == 0) return Fail(why, kind, i, "count 0");
        if (!(f.dirs & BOTH)) return Fail(why, kind, i, "no direction");
        // The sum is formed in 64 bits, so a large offset cannot wrap around and appear to fit.
        if ((uint64_t)f.dev + devBytes > kind.devSize) return Fail(why, kind, i, "outside the device record");
        if ((uint64_t)f.app + appBytes > kind.appSize) return Fail(why, kind, i, "outside the application record");
        if ((f.op == Op::BitsLsb || f.op == Op::BitsBE32) && f.param != 0 && f.param != 1 && f.param != 4)
            return Fail(why, kind, i, "flag width not 1 or 4");
        if ((f.op == Op::Ipv4 || f.op == Op::AddrPair) && f.param > 1) return Fail(why, kind, i, "byte order");
        if (f.op == Op::Text && f.param == 1 && f.count < 1) return Fail(why, kind, i, "text of no bytes");
        if (f.op == Op::TypeMap) {
            const TypeMapDesc *m = static_cast<const TypeMapDesc *>(f.ref);
            auto width = [](uint8_t w) { return w == 1 || w == 2 || w == 4; };
            if (!width(m->devWidth) || !width(m->appWidth)) return Fail(why, kind, i, "map widths");
            if ((m->getCount && !m->get) || (m->setCount && !m->set)) return Fail(why, kind, i, "map pairs");
        }
        if (f.op == Op::Nested && f.param != 0 && f.param != kSoftFail) return Fail(why, kind, i, "nested param");
        if (f.op == Op::Nested || f.op == Op::NestedOwn) {
            if (!ValidateKind(*static_cast<const RecordKind *>(f.ref), why, depth + 1)) return false;
        }
        if (f.op == Op::Union) {
            const UnionDesc &u = *static_cast<const UnionDesc *>(f.ref);
            if (u.selectorWidth != 1 && u.selectorWidth != 2 && u.selectorWidth != 4)
                return Fail(why, kind, i, "selector width");
            // Both offsets are checked because a get reads the selector from the device record and
            // a set from the application record.
            if ((uint64_t)u.devSelector + u.selectorWidth > kind.devSize ||
                (uint64_t)u.appSelector + u.selectorWidth > kind.appSize)
                return Fail(why, kind, i, "selector outside the record");
            if (u.memberCount && !u.members) return Fail(why, kind, i, "no members");
            // The extra round past the last member checks `otherwise`, which may be null; a
            // member's kind may not.
            for (uint32_t m = 0; m <= u.memberCount; ++m) {
                const RecordKind *k = m < u.memberCount ? u.members[m].kind : u.otherwise;
                if (m == u.memberCount && !k) break;
                if (!k || k->devSize > u.devSize || k->appSize > u.appSize)
                    return Fail(why, kind, i, "member larger than the union");
                if (!ValidateKind(*k, why, depth + 1)) return false;
            }
        }
    }
    // Runs last because WrittenBytes follows nested references without checks and relies on the
    // loop above having accepted them.
    return CheckOverlaps(kind, why);
}

}  // namespace

bool FieldExtent(const Field &field, uint32_t *devBytes, uint32_t *appBytes) {
    uint32_t devUnit = 0, appUnit = 0;
    if (!ElementSize(field, &devUnit, &appUnit)) return false;
    const uint64_t n = Repeats(field);
    // Handled apart because n - 1 would wrap around for a count of 0.
    if (n == 0) {
        *devBytes = *appBytes = 0;
        return true;
    }
    const uint64_t devStride = field.devStride ? field.devStride : devUnit;
    const uint64_t appStride = field.appStride ? field.appStride : appUnit;
    // The gap after the last element is not counted: three 2-byte elements with stride 4 cover 2 *
    // 4 + 2 = 10 bytes.
    const uint64_t dev = (n - 1) * devStride + devUnit;
    const uint64_t app = (n - 1) * appStride + appUnit;
    // An extent beyond 32 bits is refused, since the cast would turn it into a small number that
    // fits.
    if (dev > UINT32_MAX || app > UINT32_MAX) return false;
    *devBytes = (uint32_t)dev;
    *appBytes = (uint32_t)app;
    return true;
}

// `why` is filled only on failure and names the first problem found.
bool ValidateRecordKind(const RecordKind &kind, std::string *why) { return ValidateKind(kind, why, 0); }

// The buffers are read without null or length checks, so the caller must ensure that the record
// holds its size word. For U16Flag the result can be true although `found` differs from the record
// size, namely when byte 2 is not 1.
bool ReadSideSizeWordMatches(const RecordKind &kind, const uint8_t *dev, const uint8_t *app, int32_t direction,
                             uint32_t *found) {
    const bool get = direction == kDirGet;
    const SizeWord word = get ? kind.devWord : kind.appWord;
    const uint8_t *record = get ? dev : app;
    *found = 0;
    if (word == SizeWord::None) return true;
    *found = word == SizeWord::U32BE ? CfgLoadBE32(record) : word == SizeWord::U16Flag ? CfgLoadBE16(record)
                                                                                       : LoadHost(record, 4);
    return CheckSizeWord(word, record, get ? kind.devSize : kind.appSize);
}

int32_t LayOutPictures(const PictureSlot *slots, size_t count, const uint8_t *reply, size_t replyLen, size_t start,
                       uint8_t *app, size_t appLen) {
    if (!reply || !app) return kErrParameter;
    for (size_t i = 0; i < count; ++i) {
        // All slots are checked and their pointers cleared before the first picture is placed, so
        // a later error leaves no stale pointer in the record.
        if ((uint64_t)slots[i].appLength + 4 > appLen || (uint64_t)slots[i].appPointer + sizeof(void *) > appLen)
            return kErrParameter;
        const void *none = nullptr;
        memcpy(app + slots[i].appPointer, &none, sizeof none);
    }
    uint64_t offset = start;
    for (size_t i = 0; i < count; ++i) {
        uint32_t length;
        memcpy(&length, app + slots[i].appLength, 4);
        // An absent picture keeps its null pointer and takes no room in the reply.
        if (length == 0) continue;
        // With start 100 and lengths 50, 0 and 30 the pictures lie at 100 and 150, and the reply
        // must hold 180 bytes. On failure the pointers of the earlier pictures stay set.
        if (offset + length > replyLen) return kErrDeviceSize;
        const uint8_t *picture = reply + offset;
        // The pointer leads into the reply buffer and nothing is copied, so the reply must outlive
        // the use of the application record.
        memcpy(app + slots[i].appPointer, &picture, sizeof picture);
        offset += length;
    }
    return 0;
}

int32_t ConvertRecord(const RecordKind &kind, uint8_t *dev, size_t devLen, uint8_t *app, size_t appLen,
                      int32_t direction, const ConvertContext &context) {
    // Buffers larger than the record are accepted; the bytes beyond it are not touched by the zero
    // fill.
    if (!dev || !app || devLen < kind.devSize || appLen < kind.appSize) return kErrParameter;
    const bool get = direction == kDirGet;
    if (!(kind.dirs & (get ? TO_APP : TO_DEV))) return kind.refusedError;
    if (get) {
        // Checked before the first write, so a size mismatch leaves the target as it was.
        if (!CheckSizeWord(kind.devWord, dev, kind.devSize)) return kind.devSizeError;
        // The fill must precede the size word, which it would otherwise erase. Without zeroFill,
        // bytes that no field writes keep their old content.
        if (kind.zeroFill) memset(app, 0, kind.appSize);
        WriteSizeWord(kind.appWord, app, kind.appSize);
    } else {
        if (!CheckSizeWord(kind.appWord, app, kind.appSize)) return kind.appSizeError;
        if (kind.zeroFill) memset(dev, 0, kind.devSize);
        WriteSizeWord(kind.devWord, dev, kind.devSize);
    }
    return ConvertKindBody(kind, dev, app, direction, context);
}

}  // namespace cfg
