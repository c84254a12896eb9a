// Device versions that choose a configuration command or a record's older form: a device's
// version (major, minor and build date, as its login reports it) is compared with these.
#pragma once

#include <stdint.h>

namespace cfg {

constexpr uint32_t kV12 = 0x010214CE;  // 1.2, 2005-03-14
constexpr uint32_t kV14 = 0x0104155E;  // 1.4, 2005-05-30
constexpr uint32_t kV16 = 0x01061A0E;  // 1.6, 2006-08-14
constexpr uint32_t kV20 = 0x0200191B;  // 2.0, 2006-04-27
constexpr uint32_t kV22 = 0x020224D1;  // 2.2, 2009-03-17
constexpr uint32_t kV30 = 0x0300209C;  // 3.0, 2008-02-28
constexpr uint32_t kV31 = 0x030125DE;  // 3.1, 2009-07-30
constexpr uint32_t kV40 = 0x040028C1;  // 4.0, 2010-03-01

}  // namespace cfg
