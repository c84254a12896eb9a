/*
 * Finds the converter for a record by step and key and runs it, either through a field-table kind
 * or through a function. RunRow calls in here when its own converter row has no kind, after it has
 * tested that row's version gate. kFamily serves the lookup and kKinds the validation; both are
 * constant, so conversions share no changing state here. ValidateFamilyConverters checks the two
 * tables against the converter rows and has to pass before RunRow uses a result.
 */
#include "module/config/ConvertBaseFamily.h"

namespace cfg {

namespace {

// Fixes the step to Base and leaves the function null; F is its counterpart with a null kind. Ipc
// rows are therefore written out in full in the table.
constexpr FamilyConverter K(uint32_t id, const RecordKind &kind) { return {ConvertStep::Base, id, &kind, nullptr}; }
constexpr FamilyConverter F(uint32_t id, RecordConverterFn fn) { return {ConvertStep::Base, id, nullptr, fn}; }

// Each row sets exactly one of kind and function, and its step and key must also have a converter
// row, or validation fails and RunRow refuses every conversion.
constexpr FamilyConverter kFamily[] = {
    // Alarm inputs and schedules.
    K(0x1007, kAlarmInCfgKind), F(0x105A, ConvertAlarmInCfgV30), K(0x1008, kBaseCfgCmd116Kind),
    K(0x105B, kBaseCfgCmd1026Kind),
    // Users.
    F(0x100C, ConvertUserCfg), F(0x1018, ConvertUserCfgEx), F(0x1051, ConvertUserCfgV30),
    // Pictures and compression.
    K(0x104F, kPicCfgV30Kind), K(0x100F, kPicCfgExKind), F(0x1002, ConvertPicCfg),
    K(0x1067, kStreamCompressionKind), K(0x1003, kCompressionCfgKind), K(0x101B, kCompressionCfgExKind),
    // IP channels (the extended record's version gate is its converter row's).
    {ConvertStep::Ipc, 0x1069, &kIpcCfgKind, nullptr},
    {ConvertStep::Ipc, 0x1078, nullptr, ConvertIpcCfgEx},
    {ConvertStep::Ipc, 0x107D, &kIpcStreamSourceCfgKind, nullptr},
    // Record schedules.
    K(0x1004, kRecordCfgKind), K(0x1050, kRecordCfgV30Kind),
    // Channel flags and addresses.
    F(0x1005, ConvertBaseCfgCmd110), K(0x1068, kBaseCfgCmd1042Kind), K(0x1006, kBaseCfgCmd112Kind),
    K(0x1065, kBaseCfgCmd1036Kind),
    // Server lists, texts, copied records.
    K(0x1028, kBaseCfgCmd230Kind), K(0x1066, kBaseCfgCmd1038Kind), K(0x1070, kBaseCfgCmd1010Kind),
    K(0x102C, kBaseCfgCmd274Kind), K(0x1054, kBaseCfgCmd1012Kind), K(0x1058, kBaseCfgCmd1020Kind),
    K(0x1071, kBaseCfgCmd1050Kind), K(0x1072, kBaseCfgCmd1052Kind), K(0x1042, kBaseCfgCmd250Kind),
    K(0x1025, kBaseCfgCmd226Kind), K(0x1026, kBaseCfgCmd228Kind),
    // Entry lists and small records.
    K(0x1015, kBaseCfgCmd130Kind), K(0x1039, kBaseCfgCmd238Kind), K(0x105F, kBaseCfgCmd1030Kind),
    K(0x101A, kBaseCfgCmd140Kind), K(0x1060, kBaseCfgCmd1032Kind), K(0x1073, kBaseCfgCmd1054Kind),
    K(0x1074, kBaseCfgCmd1056Kind), K(0x1000, kBaseCfgCmd100Kind), K(0x1077, kBaseCfgCmd1058Kind),
    K(0x3025, kBaseCfgCmd3201Kind), K(0x302A, kBaseCfgCmd3203Kind),
};

// Every kind of the family, those reached through functions and hooks too.
constexpr const RecordKind *kKinds[] = {
    &kAlarmInCfgKind, &kAlarmInCfgV30Kind, &kBaseCfgCmd116Kind, &kBaseCfgCmd1026Kind,
    &kUserCfgKind, &kUserCfgExKind, &kUserCfgV30Kind,
    &kPicCfgV30Kind, &kPicCfgExKind, &kPicCfgKind, &kPicCfgShortKind,
    &kStreamCompressionKind, &kCompressionCfgKind, &kCompressionCfgExKind,
    &kIpcCfgKind, &kIpcCfgExKind, &kIpcStreamSourceCfgKind, &kStreamSourceEntryKind, &kStreamSourceForm1Kind,
    &kRecordCfgKind, &kRecordCfgV30Kind,
    &kBaseCfgCmd110Kind, &kBaseCfgCmd110OldKind, &kBaseCfgCmd1042Kind, &kBaseCfgCmd112Kind, &kBaseCfgCmd1036Kind,
    &kBaseCfgCmd230Kind, &kBaseCfgCmd1038Kind, &kBaseCfgCmd1010Kind, &kBaseCfgCmd274Kind, &kBaseCfgCmd1012Kind,
    &kBaseCfgCmd1020Kind, &kBaseCfgCmd1050Kind, &kBaseCfgCmd1052Kind, &kBaseCfgCmd250Kind, &kBaseCfgCmd226Kind,
    &kBaseCfgCmd228Kind,
    &kBaseCfgCmd130Kind, &kBaseCfgCmd238Kind, &kBaseCfgCmd1030Kind, &kBaseCfgCmd140Kind, &kBaseCfgCmd1032Kind,
    &kBaseCfgCmd1054Kind, &kEntry33Kind, &kBaseCfgCmd1056Kind, &kBaseCfgCmd100Kind, &kBaseCfgCmd1058Kind,
    &kBaseCfgCmd3201Kind, &kBaseCfgCmd3203Kind,
    &kClientFrameFormatKind, &kClientFrameFormatV30Kind, &kAtmFrameFormatV30Kind, &kAtmProtocolKind,
    &kRecordCfgToV30Kind, &kBaseCfgCmd110ToV30Kind, &kBaseCfgCmd112ToV30Kind, &kBaseCfgCmd140ToV30Kind,
    &kBaseCfgCmd126ToV30Kind, &kBaseCfgCmd230ToV30Kind, &kPicCfgExToV30Kind, &kPicCfgToV30Kind,
    &kUserCfgToV30Kind, &kUserCfgExToV30Kind, &kIpcDevInfoToExKind, &kIpcCfgToExKind, &kClientFrameFormatCompatKind,
};

}  // namespace

// Step and key must both match, since a key is unique only within its step.
const FamilyConverter *FindFamilyConverter(ConvertStep step, uint32_t key) {
    // The loop variable has to stay a reference: the address returned is that of the table row,
    // which lives as long as the program.
    for (const FamilyConverter &c : kFamily)
        if (c.step == step && c.key == key) return &c;
    return nullptr;
}

int32_t RunFamilyConverter(const FamilyConverter &converter, uint8_t *wire, size_t wireLen, uint8_t *api,
                           size_t apiLen, int32_t direction, const ConvertContext &context) {
    // The function's result is passed on unchanged, so its codes must follow the same convention
    // as those of ConvertRecord.
    if (converter.fn) return converter.fn(wire, wireLen, api, apiLen, direction, context);
    if (converter.kind) return ConvertRecord(*converter.kind, wire, wireLen, api, apiLen, direction, context);
    return kErrParameter;
}

const RecordKind *const *FamilyKinds(size_t *count) {
    *count = sizeof(kKinds) / sizeof(kKinds[0]);
    return kKinds;
}

bool ValidateFamilyConverters(std::string *why) {
    for (const FamilyConverter &c : kFamily) {
        // True when both pointers are null and also when both are set. A row with a kind and no
        // function compares false with true and passes.
        if (!c.kind == !c.fn) {
            if (why) *why = "conversion id " + std::to_string(c.key) + ": needs a kind or a function";
            return false;
        }
        // The lookup returns the first match, so a second row with the same step and key would
        // never run. Comparing addresses keeps a row from matching itself.
        for (const FamilyConverter &other : kFamily) {
            if (&other != &c && other.step == c.step && other.key == c.key) {
                if (why) *why = "conversion id " + std::to_string(c.key) + " twice";
                return false;
            }
        }
        // A conversion starts from the converter row, so an entry without one could not be
        // reached. The message gives the key in decimal: 0x1007 appears as 4103.
        if (!FindConverter(c.step, c.key)) {
            if (why) *why = "conversion id " + std::to_string(c.key) + " has no converter row";
            return false;
        }
    }
    // Covers kinds that no row above points to, such as kPicCfgShortKind. A new kind must be added
    // to kKinds by hand to be checked.
    for (const RecordKind *kind : kKinds)
        if (!ValidateRecordKind(*kind, why)) return false;
    return true;
}

}  // namespace cfg
