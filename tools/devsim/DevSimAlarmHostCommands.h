// An alarm host's one-command answers: the device, keyboard and operator
// users and the report modes it keeps, and the answer of a device that is no
// alarm host to the alarm-host commands.
#ifndef DEVSIM_ALARM_HOST_COMMANDS_H
#define DEVSIM_ALARM_HOST_COMMANDS_H

#include <stdint.h>

#include "DevSim.h"

namespace devsim {

// The status a device gives a command it does not support.
constexpr uint32_t kStatusNotSupported = 13;

// An alarm host keeps the user records a set sends (behind the index word)
// and answers a get of the same index with them (an index never set: not
// supported); it keeps the report-mode list a set sends and answers the next
// get with it (a count of 0 before any set). Every other alarm-host command
// answers as the script says. A device that is not an alarm host answers
// every alarm-host command "not supported".
void InstallAlarmHostCommands(Simulator &simulator, bool alarmHost);

}  // namespace devsim

#endif  // DEVSIM_ALARM_HOST_COMMANDS_H
