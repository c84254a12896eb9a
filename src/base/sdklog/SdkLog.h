// The library's log: levelled lines formatted on the caller's thread, queued in
// a 2 MB ring buffer and written by one writer thread to the enabled targets
// (console, debugger output, rolling log files).
//
// Callers are responsible for what they log: a password, pass phrase or key is
// never passed into a log line. Where a message concerns the credentials of a
// login it names the user and leaves the password out. The module cannot see
// what a line means and does not filter anything.
#ifndef SDK_LOG_H
#define SDK_LOG_H

#include <stdint.h>

enum SdkLogLevel { SDK_LOG_OFF = 0, SDK_LOG_ERROR = 1, SDK_LOG_DEBUG = 2, SDK_LOG_INFO = 3 };
enum SdkLogTarget { SDK_LOG_TARGET_CONSOLE = 0, SDK_LOG_TARGET_DEBUGGER = 1, SDK_LOG_TARGET_FILE = 2 };

// Results of WriteSdkLog (every failure is negative; callers may ignore it).
enum SdkLogResult {
    SDK_LOG_OK = 0,
    SDK_LOG_E_RESOURCE = -1,   // no memory for the ring buffer or no writer thread
    SDK_LOG_E_STOPPED = -2,    // logging stopped (library shut down)
    SDK_LOG_E_LEVEL = -3,      // level above the set level (or not a line level 1..3)
    SDK_LOG_E_FULL = -4,       // ring buffer full: the line is dropped
    SDK_LOG_E_NO_TARGET = -5,  // no target enabled
    SDK_LOG_E_ARGUMENT = -6,   // source file or format missing; unknown target
    SDK_LOG_E_FORMAT = -7,     // formatting failed or the line is too long
};

// Size of the ring buffer and the longest line (header included, without the
// CR LF and the terminating zero byte that every line gets).
constexpr uint32_t kSdkLogRingSize = 2097152;
constexpr uint32_t kSdkLogMaxLine = 10237;
// Size limit of one log file when 0 is given.
constexpr uint32_t kSdkLogDefaultFileLimit = 2097152;
// Longest directory text accepted by EnableSdkLogTarget and SetSdkLogDefaultDir.
constexpr uint32_t kSdkLogMaxDir = 256;

// Writes one line: "[YYYY-MM-DD hh:mm:ss.mmm][ERR|DBG|INF] " and the message.
// The source file and line are required but not printed.
int32_t WriteSdkLog(int32_t level, const char *file, int32_t line, const char *format, ...)
    __attribute__((format(printf, 4, 5)));
// Sets the highest level written (0 writes nothing). Returns 0.
int32_t SetSdkLogLevel(int32_t level);
int32_t GetSdkLogLevel();
// Target 0 console, 1 debugger output, 2 file; another target gives -6.
// For target 2: directory (null or empty: the default directory; longer than
// 256 characters: refused, the target stays as it was; backslashes become '/'
// and a final '/' is added), size limit per file (0: 2 MB) and the numbered-
// files flag (nonzero: rolled files reuse the names 1..10; 0: rolled files get
// a time stamp and are all kept). Files are created with mode 0600, the
// directory with mode 0700.
int32_t EnableSdkLogTarget(int32_t target, const char *directory, uint32_t sizeLimit, int32_t numberedFiles);
// Clears one target (the file target closes its file and forgets directory and
// limit). When no target is left, the writer writes out what is queued and ends.
int32_t DisableSdkLogTarget(int32_t target);
// Library start-up: allows logging again. Returns 0.
int32_t InitSdkLog();
// Library shut-down: sets the stopped flag to `stopped`, writes out every
// queued line and ends the writer. Returns 0.
int32_t FiniSdkLog(bool stopped);
// Library start-up, before QPR_Init: gives the portable runtime its log switch
// (QPR_SetLogOutput) in terms of this module. Flags 0 disable the debugger and
// file targets and stop logging (FiniSdkLog(true)); other flags allow logging
// again, enable the debugger target (bit 0) and the file target in the given
// directory with the default size limit and time-stamped rolled files (bit 1),
// and set level 3.
void RegisterSdkLogOutputSwitch();

// Default log directory used when EnableSdkLogTarget gets none. Unset, it is
// "$XDG_STATE_HOME/brevant/sdklog/", or "$HOME/.local/state/brevant/sdklog/"
// when XDG_STATE_HOME is not an absolute path. A null or empty text restores
// that; a text longer than 256 characters is refused with -6.
int32_t SetSdkLogDefaultDir(const char *directory);
// Copies the default directory (always ending in '/') into `buffer`; returns
// 0, or -6 when the buffer is missing or too small.
int32_t GetSdkLogDefaultDir(char *buffer, uint32_t capacity);

#define SDK_LOG(level, ...) WriteSdkLog((level), __FILE__, __LINE__, __VA_ARGS__)
#define SDK_ERROR(...) SDK_LOG(SDK_LOG_ERROR, __VA_ARGS__)
#define SDK_DEBUG(...) SDK_LOG(SDK_LOG_DEBUG, __VA_ARGS__)
#define SDK_INFO(...) SDK_LOG(SDK_LOG_INFO, __VA_ARGS__)

#endif  // SDK_LOG_H
