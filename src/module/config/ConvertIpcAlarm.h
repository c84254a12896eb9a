// The auxiliary-alarm record of IP cameras (a type byte selects one of three
// alarm layouts), the configuration group of conversion ids 0x3000-0x3009 and
// the records of the remote-control commands 3205-3220, 6403 and 6404.
#ifndef CONVERT_IPC_ALARM_H
#define CONVERT_IPC_ALARM_H

#include <stddef.h>
#include <stdint.h>

#include <string>

#include "module/config/RecordEngine.h"

namespace cfg {

// The auxiliary-alarm record (340 bytes both sides). 0, or -1 with the last
// error set (6 or 17 for a size word, 17 for a type byte outside 1-3).
int32_t ConvertIpcAuxAlarm(uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen, int32_t direction);
extern const RecordKind kIpcAuxAlarmKind;

// One record of the 0x3000 group.
struct Cfg305Row {
    uint32_t interComm;
    const char *converter;
    const RecordKind *kind;
    bool alwaysGet;  // converts device to application whatever the direction
};
const Cfg305Row *Cfg305Rows(size_t *count);
const Cfg305Row *FindCfg305Row(uint32_t interComm);

// The converter step of the group: the converter's result (0, or -1 with the
// last error set), or -2 for a conversion id outside the group.
int32_t ConvertCfgParam305(uint32_t interComm, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                           int32_t direction);

// Remote-control commands: device command, record sizes and record kind (null: no input).
struct CtrlRow {
    uint32_t control;
    uint32_t devCommand;
    uint32_t wireSize;
    uint32_t apiSize;
    const char *converter;
    const RecordKind *kind;
};
const CtrlRow *CtrlRows(size_t *count);
const CtrlRow *FindCtrlRow(uint32_t control);
// The record of a remote-control command: 0, or -1 (last error set; -1
// without an error for a command without a row).
int32_t ConvertCtrlRecord(uint32_t control, uint8_t *wire, uint32_t wireLen, uint8_t *api, uint32_t apiLen,
                          int32_t direction);

bool ValidateIpcAlarmTables(std::string *why);

}  // namespace cfg

#endif  // CONVERT_IPC_ALARM_H
