// Portable runtime: system information, unique identifiers and code-page
// conversion (POSIX).
#ifndef QPR_SYSINFO_H
#define QPR_SYSINFO_H

#include <stdint.h>

#include <string>

// A unique identifier in the 32-bit, 16-bit, 16-bit, 8-byte layout.
struct QPR_GUID_T {
    uint32_t data1;
    uint16_t data2;
    uint16_t data3;
    uint8_t data4[8];
};
static_assert(sizeof(QPR_GUID_T) == 16, "QPR_GUID_T is 16 bytes");

// Per-processor times in 100-nanosecond units. As with the times that the
// callers were written for, the kernel time includes the idle, deferred-call
// and interrupt times. Sources in /proc/stat: idle = idle + iowait,
// kernel = system + irq + softirq + idle + iowait, user = user + nice,
// deferred = softirq, interrupt = irq.
struct QPR_CPU_TIMES_T {
    int64_t idleTime;
    int64_t kernelTime;
    int64_t userTime;
    int64_t deferredTime;
    int64_t interruptTime;
    int64_t reserved[2];  // zero
};
static_assert(sizeof(QPR_CPU_TIMES_T) == 56, "QPR_CPU_TIMES_T is 56 bytes");

// Memory figures in bytes. The page file is physical memory plus swap.
struct QPR_MEMORY_STATUS_T {
    uint64_t totalPhys;
    uint64_t availPhys;
    uint64_t totalPageFile;
    uint64_t availPageFile;
    uint64_t totalVirtual;
    uint64_t availVirtual;
};

// Counters of one network interface; wrapping 32-bit values.
struct QPR_INTERFACE_COUNTERS_T {
    char name[260];      // left alone by QPR_GetInterfaceCounters
    uint32_t index;      // input: the interface index
    uint32_t speed;      // bits per second (0 when the interface reports none)
    uint32_t inOctets;
    uint32_t inPackets;  // unicast plus non-unicast
    uint32_t outOctets;
    uint32_t outPackets;
};

// Number of processors online.
int32_t QPR_GetCPUNumber();

// A random (version 4) identifier; 0, or -1 for null or when the system's
// random source fails.
int32_t QPR_CreateGuid(QPR_GUID_T *guid);
// "XXXXXXXX-XXXX-XXXX-XXXX-XXXXXXXXXXXX" in upper case; 0, or -1 for null or
// a capacity below 37.
int32_t QPR_GuidToString(const QPR_GUID_T *guid, char *buffer, uint32_t capacity);

// The "system code page" of the conversions below: an iconv code-set name.
// Null or empty restores the default, the code set of the current locale
// (nl_langinfo), where the plain C/ASCII code set counts as UTF-8.
// 0, or -1 when iconv does not know the name (the setting is kept).
int32_t QPR_SetAnsiCodePage(const char *name);
// The code set in use.
std::string QPR_GetAnsiCodePage();
// Converts a text from the system code page to UTF-8 and back. Bytes that
// cannot be converted become U+FFFD (to UTF-8) or '?' (to the code page).
// Empty for null.
std::string QPR_AnsiToUtf8(const char *text);
std::string QPR_Utf8ToAnsi(const char *text);

// Per processor one QPR_CPU_TIMES_T. *capacity (bytes) is set to 56 times
// the processor count; 0, or -1 when the capacity is too small, a pointer is
// null, /proc/stat cannot be read or memory is short.
int32_t QPR_GetCPUTimes(QPR_CPU_TIMES_T *records, uint32_t *capacity);
// 0, or -1 for null or a failed query.
int32_t QPR_GetMemoryStatus(QPR_MEMORY_STATUS_T *status);
// Fills the counters of the interface record->index from
// /sys/class/net/<name>/statistics; 0, or -1.
int32_t QPR_GetInterfaceCounters(QPR_INTERFACE_COUNTERS_T *record);

#endif  // QPR_SYSINFO_H
