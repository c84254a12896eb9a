// Matrix resource tables: trunks, cameras, monitors, matrices, user groups,
// resource groups, users and serial ports. The matrix and user records carry
// a user name and a password that the device keeps scrambled.
#include "module/config/ConvertMatrix.h"
#include "module/config/CredentialRows.h"
#include "module/config/RecordRows.h"
#include "module/config/RecordRowsMore.h"

namespace cfg {

using namespace rows;

namespace {

// Device u32 seconds <-> six u32 (year, month, day, hour, minute, second) in local time.
constexpr Field Seconds(uint32_t dev, uint32_t app) { return {Op::Time, dev, app, 1, 0, 0, 0, BOTH, nullptr}; }
// The block is 48 bytes on both sides, as the next fields show (152 to 200 and 272 to 320 in the
// matrix record, 4 to 52 in the user record). One hook serves both directions.
constexpr Field Credentials(uint32_t dev, uint32_t app) {
    return {Op::Hook, dev, app, 1, 0, 0, 0, BOTH, &kScrambledCredentialsHook};
}

constexpr Field kTrunk[] = {ApiSize<72>(), U32(4, 4), Copy(8, 8, 32), U32(40, 40, 2), Copy(48, 48, 24)};

// There is no size word, so the word at 0 is ordinary data. The time grows from 4 to 24 bytes,
// which puts everything behind it 20 bytes further on in the application record: 56 becomes 76,
// and 108 bytes become 128.
constexpr Field kCamera[] = {U32(0, 0),     Copy(4, 4, 32),   U32(36, 36, 2),   Copy(44, 44, 8),
                             Seconds(52, 52), Copy(56, 76, 32), Copy(88, 108, 20)};
constexpr Field kMonitor[] = {U32(0, 0),     Copy(4, 4, 32),   U32(36, 36, 2),   Copy(44, 44, 4),
                              Seconds(48, 48), Copy(52, 72, 32), Copy(84, 104, 20)};

// The matrix record's union (device 48-143, application 48-263), chosen by the mode byte at 40.
constexpr Field kMatrixMode1Fields[] = {Copy(0, 0, 96)};
constexpr RecordKind kMatrixMode1 = Plain("matrix mode 1", 96, 96, kMatrixMode1Fields);
// The address pair takes 24 device bytes and 144 application bytes. That 120-byte growth explains
// the later offsets (24 to 144, 95 to 215) and the member sizes of 96 and 216.
constexpr Field kMatrixMode2Fields[] = {PairRev(0, 0), U16(24, 144), Copy(26, 146, 69), Copy(95, 215, 1)};
constexpr RecordKind kMatrixMode2 = Plain("matrix mode 2", 96, 216, kMatrixMode2Fields);
constexpr UnionMember kMatrixModes[] = {{1, &kMatrixMode1}, {2, &kMatrixMode2}};
// The application span is that of the larger member. Mode 1 fills 96 of its 216 bytes, and modes
// other than 1 and 2 have no member.
constexpr UnionDesc kMatrixUnion = {"matrix union", 96, 216, 40, 40, 1, kMatrixModes, 2};
// The mode byte at 40 travels inside the 39-byte copy. Behind the union, application offsets are
// 120 higher, and behind the time another 20, so 204 becomes 344 and the record grows from 256 to
// 396.
constexpr Field kMatrix[] = {U32(4, 4),          Copy(8, 8, 39),       UnionOf(kMatrixUnion, 48, 48),
                             U32(144, 264, 2),   Credentials(152, 272), Seconds(200, 320),
                             Copy(204, 344, 52)};

// The 32 flags are packed into one 4-byte word on the device and take a byte each in the
// application. This adds 28 bytes, so 1060 becomes 1088 and 1080 becomes 1108.
constexpr Field kUserGroup[] = {Copy(4, 4, 32), U16(36, 36, 255), U16(546, 546, 255), BitsBE32(1056, 1056, 32),
                                Copy(1060, 1088, 20)};
constexpr Field kResource[] = {Copy(4, 4, 34), U16(38, 38), U32(40, 40, 512), Copy(2088, 2088, 20)};
constexpr Field kUser[] = {Credentials(4, 4), Copy(52, 52, 20)};
constexpr Field kUart[] = {Copy(4, 4, 32), U16(36, 36), Copy(38, 38, 30)};

}  // namespace

// A trunk record of the wrong device size fails with 17.
const RecordKind kMatrixTrunkInfoKind = KindE("ConvertMatrixTrunkInfo", 72, 72, SizeWord::U32BE, SizeWord::None,
                                              kErrParameter, kErrParameter, true, BOTH, kTrunk);
const RecordKind kMatrixCameraInfoKind = Plain("ConvertMatrixCameraInfo", 108, 128, kCamera);
const RecordKind kMatrixMonitorInfoKind = Plain("ConvertMatrixMonitorInfo", 104, 124, kMonitor);
// The field lists of the Sized kinds start at byte 4 or later, because the first word is the
// record size and not a field.
const RecordKind kMatrixInfoKind = Sized("ConvertMatrixInfo", 256, 396, kMatrix);
const RecordKind kMatrixUserGroupInfoKind = Sized("ConvertMatrixUserGroupInfo", 1080, 1108, kUserGroup);
const RecordKind kMatrixResourceInfoKind = Sized("ConvertMatrixResourceInfo", 2108, 2108, kResource);
const RecordKind kMatrixUserInfoKind = Sized("ConvertMatrixUserInfo", 72, 72, kUser);
const RecordKind kMatrixUartParamKind = Sized("ConvertMatrixUartParam", 68, 68, kUart);

namespace {
// Add a new matrix kind here too, or code that walks this list for validation will not see it. The
// entries are addresses, so the order in which the kinds are initialised does not matter.
const RecordKind *const kMatrixKinds[] = {
    &kMatrixTranInfoKind,      &kMatrixTranInfoV30Kind,     &kMatrixTranInfoToV30Kind, &kMatrixTranInfoV30ToOldKind,
    &kCameraListInfoKind,      &kUnitedMatrixBlockKind,     &kUnitedMatrixInfoKind,    &kMatrixEncodeJointKind,
    &kMatrixSubSystemInfoKind, &kMatrixSubSystemInfoV40Kind, &kMatrixSubSystemToV40Kind, &kMatrixDisplayCfgOldKind,
    &kMatrixDisplayCfgV40Kind, &kMatrixDisplayOldToV40Kind, &kMatrixDisplayCfgV41Kind, &kMatrixTrunkInfoKind,
    &kMatrixCameraInfoKind,    &kMatrixMonitorInfoKind,     &kMatrixInfoKind,          &kMatrixUserGroupInfoKind,
    &kMatrixResourceInfoKind,  &kMatrixUserInfoKind,        &kMatrixUartParamKind};
}  // namespace

// The count pointer is written without a check and must not be null. The returned array is static
// and stays valid for the whole run.
const RecordKind *const *MatrixRecordKinds(size_t *count) {
    *count = sizeof(kMatrixKinds) / sizeof(kMatrixKinds[0]);
    return kMatrixKinds;
}

}  // namespace cfg
