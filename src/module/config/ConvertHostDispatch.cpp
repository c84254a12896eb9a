// The converter steps of the matrix, snap-camera and alarm-host families:
// each picks the record converter of a conversion id from its family's rows.
// Also the list of every kind of these families and its validation.
#include <vector>

#include "module/config/ConfigBaseFun.h"
#include "module/config/ConvertHostCfg.h"

namespace cfg {

namespace {

typedef const HostIdRow *(*RowsFn)(size_t *);
// FindHostIdRow searches the families in this order, AllKinds collects in it, and validation
// compares ids across all of them. A family left out here would still convert through its own
// entry point, but its rows would go unchecked.
constexpr RowsFn kFamilies[] = {MatrixIdRows, SnapIdRows, AlarmHostIdRows};

const HostIdRow *FindIn(RowsFn rows, uint32_t id) {
    size_t n = 0;
    const HostIdRow *list = rows(&n);
    for (size_t i = 0; i < n; ++i)
        if (list[i].id == id) return &list[i];
    return nullptr;
}

// The tables are validated once, on the first conversion whose id is found, and the verdict is
// kept for the life of the process. It covers the three families together, so one bad row makes
// conversions fail in all of them. The reason is dropped here; calling ValidateHostFamilies with a
// string gives it. That function must not call back into this one, because re-entering the
// initialisation of a static local is undefined.
bool KindsValid() {
    static const bool valid = ValidateHostFamilies(nullptr);
    return valid;
}

// Runs the row of `id` in one family: 0, -1 with the last error, -2 not the family's.
int32_t Run(RowsFn rows, uint32_t id, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
            int32_t direction) {
    const HostIdRow *row = FindIn(rows, id);
    // The id is looked up before validity is tested, so a foreign id yields -2 even when the
    // tables are bad, and a caller can go on to another family.
    if (!row) return -2;
    if (!KindsValid()) {
        SetConfigLastError(kErrParameter);
        return -1;
    }
    ConvertContext context;
    // A row converts by its kind or by its own function, and the kind wins if both are set.
    // Validation has already refused a row with neither, so the function pointer is not null here.
    const int32_t r = row->kind ? ConvertRecord(*row->kind, wire, wireLen, api, apiLen, direction, context)
                                : row->fn(wire, wireLen, api, apiLen, direction, context);
    if (r > 0) SetConfigLastError(r);
    // A negative result also ends as -1, but leaves the last error as it was, since only positive
    // results are error codes.
    if (r != 0) return -1;
    // Something inside the record was refused while the record converted (an
    // unknown trigger type): reported, and the record stands.
    if (context.softError > 0) SetConfigLastError(context.softError);
    return 0;
}

// Rows that convert through a function have no kind and add nothing. A kind shared by several rows
// is listed once per row, so the length of the list is not a count of distinct kinds.
std::vector<const RecordKind *> AllKinds() {
    std::vector<const RecordKind *> out;
    for (RowsFn rows : kFamilies) {
        size_t n = 0;
        const HostIdRow *list = rows(&n);
        for (size_t i = 0; i < n; ++i)
            if (list[i].kind) out.push_back(list[i].kind);
    }
    // These are added by name, so they are validated even if no row points at them.
    for (const RecordKind *k : {&kOpticalUpgradeParamKind, kWallSceneCfgList.kind, kWallOutputParamList.kind,
                                &kVideoTriggerItemKind, &kShutterParamKind, &kAbilityType0300Kind,
                                &kAbilityType0301Kind, &kAbilityType0500Kind})
        out.push_back(k);
    return out;
}

}  // namespace

int32_t ConvertMatrixCfgParam(uint32_t id, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                              int32_t direction) {
    return Run(MatrixIdRows, id, wire, wireLen, api, apiLen, direction);
}

int32_t ConvertSnapCfgParam(uint32_t id, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                            int32_t direction) {
    return Run(SnapIdRows, id, wire, wireLen, api, apiLen, direction);
}

int32_t ConvertAlarmHostCfgParam(uint32_t id, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                                 int32_t direction) {
    return Run(AlarmHostIdRows, id, wire, wireLen, api, apiLen, direction);
}

const HostIdRow *FindHostIdRow(uint32_t id) {
    for (RowsFn rows : kFamilies)
        if (const HostIdRow *row = FindIn(rows, id)) return row;
    return nullptr;
}

const RecordKind *const *HostFamilyKinds(size_t *count) {
    // The vector is built on the first call and never changed, so the returned pointer stays valid
    // until static objects are destroyed at exit.
    static const std::vector<const RecordKind *> kinds = AllKinds();
    *count = kinds.size();
    return kinds.data();
}

// Stops at the first defect and describes it in `why`, which may be null. Rows are checked before
// the record kinds.
bool ValidateHostFamilies(std::string *why) {
    for (RowsFn rows : kFamilies) {
        size_t n = 0;
        const HostIdRow *list = rows(&n);
        for (size_t i = 0; i < n; ++i) {
            if (!list[i].converter || (!list[i].kind && !list[i].fn)) {
                if (why) *why = "conversion id " + std::to_string(list[i].id) + " without a converter";
                return false;
            }
            for (RowsFn other : kFamilies) {
                size_t m = 0;
                const HostIdRow *second = other(&m);
                for (size_t j = 0; j < m; ++j) {
                    // Rows are compared by address, so a row does not clash with itself while its
                    // own family is searched too. An id must therefore be unique over all three
                    // families, which makes the search order in FindHostIdRow irrelevant.
                    if (&second[j] != &list[i] && second[j].id == list[i].id) {
                        if (why) *why = "conversion id " + std::to_string(list[i].id) + " twice";
                        return false;
                    }
                }
            }
        }
    }
    size_t n = 0;
    const RecordKind *const *kinds = HostFamilyKinds(&n);
    for (size_t i = 0; i < n; ++i)
        if (!ValidateRecordKind(*kinds[i], why)) return false;
    return true;
}

}  // namespace cfg
