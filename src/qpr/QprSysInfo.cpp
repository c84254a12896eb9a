/*
 * Answers queries about processors, memory and network interfaces from /proc, /sys and system
 * calls, creates random identifiers, and converts text between UTF-8 and a configurable code page.
 * The code page is the only state shared between calls: a mutex guards it, and each conversion
 * takes its own copy of the name before opening a converter. Queries gather their figures in local
 * variables and fill the caller's record late, after the steps that can fail. The int32_t
 * functions that can fail return -1, mostly with errno telling why.
 */
#include "QprSysInfo.h"

#include <errno.h>
#include <iconv.h>
#include <langinfo.h>
#include <net/if.h>
#include <stdio.h>
#include <string.h>
#include <sys/random.h>
#include <sys/resource.h>
#include <sys/sysinfo.h>
#include <unistd.h>

#include <mutex>
#include <new>
#include <vector>

namespace {

// ---- code page -----------------------------------------------------------------

// The configured code set; empty means "the current locale's".
class CodePageSetting {
public:
    void Set(const char *name) {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_name = name ? name : "";
    }
    // Returns a copy, so a conversion already under way is unaffected by a later Set.
    std::string Get() {
        {
            // The inner scope releases the lock before the locale is queried.
            std::lock_guard<std::mutex> lock(m_mutex);
            if (!m_name.empty()) return m_name;
        }
        const char *codeset = nl_langinfo(CODESET);
        // A process that has not called setlocale runs in the "C" locale, for which glibc reports
        // "ANSI_X3.4-1968". As ASCII is a subset of UTF-8, widening it loses nothing.
        if (!codeset || !codeset[0] || strcmp(codeset, "ANSI_X3.4-1968") == 0 || strcmp(codeset, "ASCII") == 0 ||
            strcmp(codeset, "US-ASCII") == 0)
            return "UTF-8";
        return codeset;
    }

private:
    std::mutex m_mutex;
    std::string m_name;
};

CodePageSetting &CodePage() {
    // Built on first use, which the language makes thread-safe, so it also works when called while
    // other static objects are being initialised.
    static CodePageSetting setting;
    return setting;
}

// Length of the (possibly broken) UTF-8 sequence at p, at least 1.
size_t Utf8SequenceLength(const char *p, size_t left) {
    unsigned char lead = (unsigned char)p[0];
    // The lead byte sets the expected length. Stray continuation bytes (0x80-0xBF) and the leads
    // 0xC0 and 0xC1, which are never valid, count as single bytes.
    size_t want = lead >= 0xF0 && lead <= 0xF4 ? 4 : lead >= 0xE0 ? 3 : lead >= 0xC2 && lead <= 0xDF ? 2 : 1;
    // 0xF5-0xFF fell into the three-byte case above but cannot start a sequence.
    if (lead > 0xF4) want = 1;
    // Only real continuation bytes are counted, so a cut-off sequence does not swallow the next
    // character: for E2 82 41 the result is 2 and the 'A' survives.
    size_t n = 1;
    while (n < want && n < left && ((unsigned char)p[n] & 0xC0) == 0x80) ++n;
    return n;
}

// Converts the text; bytes that cannot be converted are skipped and
// replaced. Empty when the converter cannot be opened.
std::string Convert(const char *text, const std::string &from, const std::string &to, const char *replacement,
                    bool inputIsUtf8) {
    if (!text || !text[0]) return {};
    // iconv_open takes the target first and the source second.
    iconv_t cd = iconv_open(to.c_str(), from.c_str());
    if (cd == (iconv_t)-1) return {};
    std::string out;
    // A failed allocation is caught here so that the converter is still closed below.
    try {
        char *in = const_cast<char *>(text);
        size_t inLeft = strlen(text);
        // A first guess at the size; the E2BIG branch doubles it when it proves too small.
        out.resize(inLeft * 2 + 16);
        size_t used = 0;
        bool flushing = false;
        for (;;) {
            // Worked out afresh in each round, because resizing the string may move its storage.
            char *outPtr = &out[used];
            size_t outLeft = out.size() - used;
            // A null input asks iconv to return to the initial shift state, which stateful
            // encodings need at the end of the text.
            size_t r = flushing ? iconv(cd, nullptr, nullptr, &outPtr, &outLeft)
                                : iconv(cd, &in, &inLeft, &outPtr, &outLeft);
            used = (size_t)(outPtr - out.data());
            if (r != (size_t)-1) {
                if (flushing) break;
                flushing = true;  // write the closing shift sequence, if any
                continue;
            }
            // iconv has already advanced in and inLeft past what it converted, and used keeps that
            // output, so the next round simply continues.
            if (errno == E2BIG) {
                out.resize(out.size() * 2);
                continue;
            }
            // EILSEQ is an invalid or unconvertible sequence, EINVAL one cut off by the end of the
            // text. In UTF-8 input the whole sequence is skipped, so a character unknown to the
            // code page gives one '?' and not one per byte.
            if (!flushing && (errno == EILSEQ || errno == EINVAL)) {
                size_t skip = inputIsUtf8 ? Utf8SequenceLength(in, inLeft) : 1;
                in += skip;
                inLeft -= skip;
                // The unused tail must be cut off first, or the replacement would be appended
                // after the padding.
                out.resize(used);
                out += replacement;
                used = out.size();
                out.resize(used + inLeft * 2 + 16);
                continue;
            }
            // An unexpected error discards the partial output and gives an empty result.
            used = 0;
            break;
        }
        out.resize(used);
    } catch (const std::bad_alloc &) {
        out.clear();
    }
    iconv_close(cd);
    return out;
}

// ---- /proc and /sys ------------------------------------------------------------------

// Reads one unsigned number from a file; false when it cannot.
bool ReadNumber(const std::string &path, long long *value) {
    // The "e" flag closes the descriptor on exec, so child programs do not inherit it.
    FILE *f = fopen(path.c_str(), "re");
    if (!f) return false;
    bool ok = fscanf(f, "%lld", value) == 1;
    fclose(f);
    return ok;
}

// Values of "Key:   N kB" lines of a /proc file, in bytes.
bool ReadKbValues(const char *path, const char *const *keys, uint64_t *values, bool *found, size_t count) {
    FILE *f = fopen(path, "re");
    if (!f) return false;
    char line[256];
    while (fgets(line, sizeof(line), f)) {
        for (size_t i = 0; i < count; ++i) {
            size_t len = strlen(keys[i]);
            unsigned long long kb;
            // Requiring the colon directly after the key stops it from matching a longer name that
            // begins the same way.
            if (strncmp(line, keys[i], len) == 0 && line[len] == ':' && sscanf(line + len + 1, "%llu", &kb) == 1) {
                values[i] = (uint64_t)kb * 1024;
                found[i] = true;
            }
        }
    }
    fclose(f);
    // True means only that the file was opened; found tells which keys were present.
    return true;
}

int64_t TicksTo100ns(unsigned long long ticks, long clockTicks) {
    // Whole seconds and the remainder are scaled separately, so the product of ticks and 10000000
    // cannot overflow early. With 100 ticks per second, 12345 ticks give 123 * 10000000 + 45 *
    // 10000000 / 100 = 1234500000, or 123.45 seconds.
    return (int64_t)((ticks / (unsigned long long)clockTicks) * 10000000ULL +
                     (ticks % (unsigned long long)clockTicks) * 10000000ULL / (unsigned long long)clockTicks);
}

// Per-processor records from /proc/stat; false when it cannot be read.
bool ReadCpuTimes(std::vector<QPR_CPU_TIMES_T> *records) {
    long clockTicks = sysconf(_SC_CLK_TCK);
    if (clockTicks <= 0) clockTicks = 100;
    FILE *f = fopen("/proc/stat", "re");
    if (!f) return false;
    char *line = nullptr;
    size_t size = 0;
    bool ok = true;
    while (getline(&line, &size, f) > 0) {
        // Keeps "cpu0", "cpu1" and so on; the "cpu" line with the totals has a blank in the fourth
        // place.
        if (strncmp(line, "cpu", 3) != 0 || line[3] < '0' || line[3] > '9') continue;
        unsigned long long v[7] = {};  // user nice system idle iowait irq softirq
        const char *p = strchr(line, ' ');
        // Reading starts at the first blank, after the processor number. Four values are enough,
        // and absent later ones stay zero.
        if (!p || sscanf(p, "%llu %llu %llu %llu %llu %llu %llu", &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6]) < 4)
            continue;
        QPR_CPU_TIMES_T r{};
        r.idleTime = TicksTo100ns(v[3] + v[4], clockTicks);
        r.userTime = TicksTo100ns(v[0] + v[1], clockTicks);
        r.interruptTime = TicksTo100ns(v[5], clockTicks);
        r.deferredTime = TicksTo100ns(v[6], clockTicks);
        // Idle time is part of the kernel time, so busy time is kernelTime + userTime - idleTime.
        // It needs r.idleTime from above.
        r.kernelTime = TicksTo100ns(v[2] + v[5] + v[6], clockTicks) + r.idleTime;
        try {
            records->push_back(r);
        } catch (const std::bad_alloc &) {
            errno = ENOMEM;
            ok = false;
            break;
        }
    }
    // getline allocates and grows this buffer, so it is released once, after the loop.
    free(line);
    fclose(f);
    if (ok && records->empty()) {
        errno = ENOENT;
        ok = false;
    }
    return ok;
}

}  // namespace

int32_t QPR_GetCPUNumber() {
    long n = sysconf(_SC_NPROCESSORS_ONLN);
    return n > 0 ? (int32_t)n : 1;
}

int32_t QPR_CreateGuid(QPR_GUID_T *guid) {
    if (!guid) {
        errno = EINVAL;
        return -1;
    }
    uint8_t bytes[16];
    ssize_t n;
    // A signal may interrupt the call before any bytes arrive; only that case is retried.
    do {
        n = getrandom(bytes, sizeof(bytes), 0);
    } while (n < 0 && errno == EINTR);
    if (n != (ssize_t)sizeof(bytes)) {
        // A short read sets no errno, so one is supplied.
        if (n >= 0) errno = EIO;
        return -1;
    }
    memcpy(guid, bytes, sizeof(bytes));
    // Replaces the top four bits only: 0xABCD becomes 0x4BCD.
    guid->data3 = (uint16_t)((guid->data3 & 0x0FFF) | 0x4000);  // version 4: random
    // Forces the top two bits to binary 10: 0xFF becomes 0xBF.
    guid->data4[0] = (uint8_t)((guid->data4[0] & 0x3F) | 0x80);  // standard variant
    return 0;
}

int32_t QPR_GuidToString(const QPR_GUID_T *guid, char *buffer, uint32_t capacity) {
    // 32 hexadecimal digits, 4 hyphens and the terminator make 37.
    if (!guid || !buffer || capacity < 37) {
        errno = EINVAL;
        return -1;
    }
    snprintf(buffer, capacity, "%08X-%04X-%04X-%02X%02X-%02X%02X%02X%02X%02X%02X", guid->data1, guid->data2,
             guid->data3, guid->data4[0], guid->data4[1], guid->data4[2], guid->data4[3], guid->data4[4],
             guid->data4[5], guid->data4[6], guid->data4[7]);
    return 0;
}

int32_t QPR_SetAnsiCodePage(const char *name) {
    if (name && name[0]) {
        // A trial open checks the name before it is stored, so a rejected name leaves the old
        // setting in force.
        iconv_t cd = iconv_open("UTF-8", name);
        if (cd == (iconv_t)-1) return -1;
        iconv_close(cd);
    }
    CodePage().Set(name);
    return 0;
}

std::string QPR_GetAnsiCodePage() { return CodePage().Get(); }

std::string QPR_AnsiToUtf8(const char *text) {
    return Convert(text, CodePage().Get(), "UTF-8", "\xEF\xBF\xBD", false);
}

std::string QPR_Utf8ToAnsi(const char *text) { return Convert(text, "UTF-8", CodePage().Get(), "?", true); }

// Can be called first with null records to learn the size in bytes: with 8 processors *capacity
// becomes 448, and the call returns -1 with EINVAL. A buffer that is too small gives ERANGE and
// the size as well.
int32_t QPR_GetCPUTimes(QPR_CPU_TIMES_T *records, uint32_t *capacity) {
    if (!capacity) {
        errno = EINVAL;
        return -1;
    }
    std::vector<QPR_CPU_TIMES_T> times;
    if (!ReadCpuTimes(&times)) return -1;
    const uint32_t needed = (uint32_t)(times.size() * sizeof(QPR_CPU_TIMES_T));
    // Saved first, because the next line overwrites the caller's value with the size needed.
    const uint32_t given = *capacity;
    *capacity = needed;
    if (!records || given < needed) {
        errno = records ? ERANGE : EINVAL;
        return -1;
    }
    memcpy(records, times.data(), needed);
    return 0;
}

int32_t QPR_GetMemoryStatus(QPR_MEMORY_STATUS_T *status) {
    if (!status) {
        errno = EINVAL;
        return -1;
    }
    static const char *const kMemKeys[] = {"MemTotal", "MemAvailable", "SwapTotal", "SwapFree"};
    uint64_t mem[4] = {};
    bool found[4] = {};
    // The result is not needed: if the file cannot be opened, the found flags stay false and the
    // fallback runs.
    ReadKbValues("/proc/meminfo", kMemKeys, mem, found, 4);
    // Missing swap lines do not trigger the fallback; they count as zero swap.
    if (!found[0] || !found[1]) {
        struct sysinfo info;
        if (sysinfo(&info) != 0) return -1;
        // sysinfo reports sizes in multiples of mem_unit, and zero is treated as one byte.
        const uint64_t unit = info.mem_unit ? info.mem_unit : 1;
        mem[0] = (uint64_t)info.totalram * unit;
        // sysinfo has no figure for available memory, so free plus buffer memory stands in for it.
        mem[1] = ((uint64_t)info.freeram + info.bufferram) * unit;
        mem[2] = (uint64_t)info.totalswap * unit;
        mem[3] = (uint64_t)info.freeswap * unit;
    }
    status->totalPhys = mem[0];
    status->availPhys = mem[1];
    status->totalPageFile = mem[0] + mem[2];
    status->availPageFile = mem[1] + mem[3];

    // Virtual address space: the address-space limit, or the 128 TiB of user
    // space, less what the process has mapped.
    uint64_t totalVirtual = 1ULL << 47;
    struct rlimit limit;
    if (getrlimit(RLIMIT_AS, &limit) == 0 && limit.rlim_cur != RLIM_INFINITY && limit.rlim_cur < totalVirtual)
        totalVirtual = limit.rlim_cur;
    static const char *const kVmKeys[] = {"VmSize"};
    uint64_t vmSize = 0;
    bool vmFound = false;
    ReadKbValues("/proc/self/status", kVmKeys, &vmSize, &vmFound, 1);
    status->totalVirtual = totalVirtual;
    // If the status file gave no size, vmSize is 0 and everything counts as available. The
    // comparison keeps the unsigned subtraction from wrapping.
    status->availVirtual = vmSize < totalVirtual ? totalVirtual - vmSize : 0;
    return 0;
}

int32_t QPR_GetInterfaceCounters(QPR_INTERFACE_COUNTERS_T *record) {
    if (!record) {
        errno = EINVAL;
        return -1;
    }
    char name[IF_NAMESIZE];
    if (!if_indextoname(record->index, name)) return -1;
    const std::string base = std::string("/sys/class/net/") + name;
    static const char *const kFiles[4] = {"rx_bytes", "rx_packets", "tx_bytes", "tx_packets"};
    long long counters[4];
    for (int i = 0; i < 4; ++i) {
        // Counters are read into a local array first, so a failure leaves the record unchanged.
        if (!ReadNumber(base + "/statistics/" + kFiles[i], &counters[i])) return -1;
    }
    long long megabits = 0;
    uint32_t speed = 0;
    // Speed is optional: an unreadable file or a value that is not positive leaves it 0 and the
    // call still succeeds. 4294 megabits is the largest figure whose bits per second fit in 32
    // bits, so faster links report UINT32_MAX.
    if (ReadNumber(base + "/speed", &megabits) && megabits > 0)
        speed = megabits > 4294 ? UINT32_MAX : (uint32_t)(megabits * 1000000);
    record->speed = speed;
    // The casts keep the low 32 bits, so 5000000000 bytes are reported as 705032704. Callers must
    // take differences modulo 2^32.
    record->inOctets = (uint32_t)counters[0];
    record->inPackets = (uint32_t)counters[1];
    record->outOctets = (uint32_t)counters[2];
    record->outPackets = (uint32_t)counters[3];
    return 0;
}
