// User records of three generations: 16 accounts (old and extended records)
// and 32 accounts (V30). Each account holds a name, a password, right lists,
// a bound address and a few settings. A set refuses a table that names one
// user twice, before anything else is checked. The V30 device record keeps
// names and passwords scrambled word by word (XorScrambleWordsWith, whose word is
// a setting); the application record holds them in the clear. No name or
// password is ever written to the log.
#include <string.h>

#include "base/codec/LoginSecrets.h"
#include "base/codec/Scramble.h"
#include "Brevant.h"
#include "module/config/ConvertBaseFamily.h"
#include "module/config/CredentialRows.h"
#include "module/config/RecordRows.h"

namespace cfg {

using namespace rows;

namespace {

constexpr uint32_t kNameLen = 32;
constexpr uint32_t kCredentialLen = 48;  // name (32) and password (16), both word multiples
constexpr uint32_t kLocalRights = 12;    // bits 0-11 of the right word
constexpr uint32_t kRemoteRights = 20;   // bits 12-31

// The right word: a big-endian u32 whose bits 0-11 are the local rights and
// bits 12-31 the remote rights. The application holds one flag per right,
// a u32 or a byte (`width`). A set ORs its bits into the word, so that the
// local and the remote hook fill one word between them.
int32_t RightBits(uint8_t *dev, uint8_t *app, int32_t direction, uint32_t first, uint32_t count, uint32_t width) {
    uint32_t word = CfgLoadBE32(dev);
    for (uint32_t i = 0; i < count; ++i) {
        uint8_t *flag = app + i * width;
        const uint32_t bit = 1u << (first + i);
        if (direction == kDirGet) {
            const uint32_t v = (word & bit) ? 1 : 0;
            if (width == 4)
                memcpy(flag, &v, 4);
            else
                flag[0] = (uint8_t)v;
        } else {
            uint32_t v = flag[0];
            if (width == 4) memcpy(&v, flag, 4);
            if (v != 0) word |= bit;
        }
    }
    if (direction == kDirSet) CfgStoreBE32(dev, word);
    return 0;
}

int32_t LocalRightsU32(uint8_t *d, uint8_t *a, int32_t dir, const ConvertContext &) {
    return RightBits(d, a, dir, 0, kLocalRights, 4);
}
int32_t RemoteRightsU32(uint8_t *d, uint8_t *a, int32_t dir, const ConvertContext &) {
    return RightBits(d, a, dir, kLocalRights, kRemoteRights, 4);
}
int32_t LocalRightsU8(uint8_t *d, uint8_t *a, int32_t dir, const ConvertContext &) {
    return RightBits(d, a, dir, 0, kLocalRights, 1);
}
int32_t RemoteRightsU8(uint8_t *d, uint8_t *a, int32_t dir, const ConvertContext &) {
    return RightBits(d, a, dir, kLocalRights, kRemoteRights, 1);
}

constexpr HookDesc kLocalRightsU32 = {"local rights, u32 flags", 4, 4 * kLocalRights, LocalRightsU32};
constexpr HookDesc kRemoteRightsU32 = {"remote rights, u32 flags", 4, 4 * kRemoteRights, RemoteRightsU32};
constexpr HookDesc kLocalRightsU8 = {"local rights, byte flags", 4, kLocalRights, LocalRightsU8};
constexpr HookDesc kRemoteRightsU8 = {"remote rights, byte flags", 4, kRemoteRights, RemoteRightsU8};

}  // namespace

// Name and password copied, then (un)scrambled on the target side. Without
// the XOR word setting the conversion fails with the settings file's error.
int32_t ConvertScrambledCredentials(uint8_t *dev, uint8_t *app, int32_t direction, const ConvertContext &context) {
    uint8_t *to = direction == kDirGet ? app : dev;
    memcpy(to, direction == kDirGet ? dev : app, kCredentialLen);
    if (!context.xorWordLoaded) {
        LOGIN_SECRETS secrets;
        if (LoadLoginSecrets(&secrets, LOGIN_SECRET_XOR_WORD) != 0) {
            explicit_bzero(to, kCredentialLen);
            const int32_t error = LoginSecretsFaultError(GetLastLoginSecretsFault());
            return error > 0 ? error : kLoginSecretsFileError;
        }
        context.xorWord = secrets.xorWord;
        context.xorWordLoaded = true;
        WipeLoginSecrets(&secrets);
    }
    XorScrambleWordsWith(to, kCredentialLen, context.xorWord);
    return 0;
}

namespace {

constexpr const HookDesc &kScrambledCredentials = kScrambledCredentialsHook;

constexpr Field Hook(const HookDesc &hook, uint32_t dev, uint32_t app, uint8_t dirs = BOTH) {
    return {Op::Hook, dev, app, 1, 0, 0, 0, dirs, &hook};
}

// Old user entry: device 64 bytes, application 328.
constexpr Field kUserFields[] = {
    Copy(0, 0, 32),                            // name
    Copy(32, 32, 16),                          // password
    Hook(kLocalRightsU32, 48, 48),
    Hook(kRemoteRightsU32, 48, 176, BOTH | REWRITE),
    Ip4Rev(52, 304),
    Copy(56, 320, 6),                          // hardware address
};
constexpr RecordKind kUserEntry = Plain("user entry", 64, 328, kUserFields);

// Extended user entry: device 76 bytes, application 340.
constexpr Field kUserExFields[] = {
    Copy(0, 0, 32),
    Copy(32, 32, 16),
    Hook(kLocalRightsU32, 48, 48),
    Hook(kRemoteRightsU32, 48, 180, BOTH | REWRITE),
    U32(52, 176),
    U32(56, 312),
    U32(60, 308),
    Ip4Rev(64, 316),
    Copy(68, 332, 6),
};
constexpr RecordKind kUserExEntry = Plain("extended user entry", 76, 340, kUserExFields);

// V30 user entry: device 244 bytes, application 792.
constexpr Field kUserV30Fields[] = {
    Hook(kScrambledCredentials, 0, 0),
    Hook(kLocalRightsU8, 48, 48),
    Hook(kRemoteRightsU8, 48, 80, BOTH | REWRITE),
    BitsLsb(52, 112, 64),   // channel rights group 1
    BitsLsb(100, 176, 64),  // group 2
    BitsLsb(116, 240, 64),  // group 3
    BitsLsb(68, 304, 64),   // group 4
    BitsLsb(84, 368, 64),   // group 5
    BitsLsb(132, 432, 64),  // group 6
    BitsLsb(148, 496, 64),  // group 7
    BitsLsb(164, 560, 64),  // group 8
    PairRev(180, 624),      // bound address
    Copy(204, 768, 4),      // value 1, not swapped
    Copy(208, 772, 2),      // value 2, not swapped
    Copy(210, 774, 4),      // settings bytes
};
constexpr RecordKind kUserV30Entry = Plain("V30 user entry", 244, 792, kUserV30Fields);

constexpr Field kUserCfgFields[] = {Sub(kUserEntry, 4, 4, 16)};
constexpr Field kUserCfgExFields[] = {Sub(kUserExEntry, 4, 4, 16)};
constexpr Field kUserCfgV30Fields[] = {Sub(kUserV30Entry, 4, 4, 32)};

// True when two non-empty names of the application table are equal
// (compared as texts of at most 32 bytes). The table lies inside `api`.
bool NamesRepeat(const uint8_t *api, uint32_t entries, uint32_t stride) {
    for (uint32_t i = 0; i < entries; ++i) {
        const char *a = reinterpret_cast<const char *>(api + 4 + i * stride);
        if (a[0] == 0) continue;
        for (uint32_t j = i + 1; j < entries; ++j) {
            const char *b = reinterpret_cast<const char *>(api + 4 + j * stride);
            if (b[0] != 0 && strncmp(a, b, kNameLen) == 0) return true;
        }
    }
    return false;
}

int32_t ConvertUsers(const RecordKind &kind, const RecordKind &entry, uint32_t entries, uint8_t *wire, size_t wireLen,
                     uint8_t *api, size_t apiLen, int32_t direction, const ConvertContext &context) {
    if (!wire || !api || wireLen < kind.devSize || apiLen < kind.appSize) return kErrParameter;
    if (direction == kDirSet && NamesRepeat(api, entries, entry.appSize)) return kErrUserNameExists;
    const int32_t result = ConvertRecord(kind, wire, wireLen, api, apiLen, direction, context);
    // A conversion that failed half-way leaves no credentials behind.
    if (result != 0 && result != kErrDeviceSize && result != kErrParameter)
        explicit_bzero(direction == kDirGet ? api : wire, direction == kDirGet ? kind.appSize : kind.devSize);
    return result;
}

}  // namespace

constexpr RecordKind kUserCfgKind = Sized("ConvertUserCfg", 1028, 5252, kUserCfgFields);
constexpr RecordKind kUserCfgExKind = Sized("ConvertUserCfgEx", 1220, 5444, kUserCfgExFields);
constexpr RecordKind kUserCfgV30Kind = Sized("ConvertUserCfgV30", 7812, 25348, kUserCfgV30Fields);

int32_t ConvertUserCfg(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                       const ConvertContext &context) {
    return ConvertUsers(kUserCfgKind, kUserEntry, 16, wire, wireLen, api, apiLen, direction, context);
}

int32_t ConvertUserCfgEx(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                         const ConvertContext &context) {
    return ConvertUsers(kUserCfgExKind, kUserExEntry, 16, wire, wireLen, api, apiLen, direction, context);
}

int32_t ConvertUserCfgV30(uint8_t *wire, size_t wireLen, uint8_t *api, size_t apiLen, int32_t direction,
                          const ConvertContext &context) {
    return ConvertUsers(kUserCfgV30Kind, kUserV30Entry, 32, wire, wireLen, api, apiLen, direction, context);
}

// The application side of the kinds is the public record of their name.
static_assert(kUserCfgKind.appSize == sizeof(NET_VIG_USER) && kUserEntry.appSize == sizeof(NET_VIG_USER_INFO));
static_assert(kUserCfgExKind.appSize == sizeof(NET_VIG_USER_EX) &&
              kUserExEntry.appSize == sizeof(NET_VIG_USER_INFO_EX));
static_assert(kUserCfgV30Kind.appSize == sizeof(NET_VIG_USER_V30) &&
              kUserV30Entry.appSize == sizeof(NET_VIG_USER_INFO_V30));

}  // namespace cfg
