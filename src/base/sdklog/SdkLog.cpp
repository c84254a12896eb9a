// Log module: formats lines on the caller's thread, queues them in the ring
// buffer and lets one writer thread write them to the enabled targets.
#include "SdkLog.h"

#include <stdarg.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <sys/time.h>
#include <time.h>

#include <atomic>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>

#include "QprBase.h"
#include "QprUtil.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "SdkLogFile.h"
#include "SdkLogRing.h"

namespace {

constexpr uint32_t kWriterStackSize = 0x20000;
// Holds the longest line and its ending: 10237 characters plus CR, LF and the zero byte make
// 10240. Write places it on the caller's stack, so a logging thread needs that much stack to
// spare.
constexpr uint32_t kFormatBufferSize = 10240;

// Indexed by SdkLogLevel, so the order must follow that enum. Write lets only levels 1 to 3
// through before it reads the table.
const char *const kLevelNames[] = {"DISABLE", "ERR", "DBG", "INF"};

// Normalises a directory text: backslashes become '/', a final '/' is added.
std::string NormaliseDirectory(const char *directory) {
    std::string text(directory);
    for (char &c : text) {
        if (c == '\\') c = '/';
    }
    // An empty text would become "/", the root directory, so callers deal with an empty directory
    // before they come here.
    if (text.empty() || text.back() != '/') text.push_back('/');
    return text;
}

// Read from the environment at each use, not stored. With XDG_STATE_HOME unset and HOME
// "/home/user" it gives "/home/user/.local/state/brevant/sdklog/"; without an absolute HOME it
// gives "/tmp/.local/state/brevant/sdklog/".
std::string BuiltInDefaultDirectory() {
    const char *state = getenv("XDG_STATE_HOME");
    if (state && state[0] == '/') return NormaliseDirectory(state) + "brevant/sdklog/";
    const char *home = getenv("HOME");
    std::string base = (home && home[0] == '/') ? NormaliseDirectory(home) : std::string("/tmp/");
    return base + ".local/state/brevant/sdklog/";
}

// Set once the module has been destroyed at unload, so that a line written
// by another object's destructor afterwards is refused instead of touching it.
std::atomic<bool> g_moduleGone{false};

// Holds the targets, the ring buffer and the writer thread, which exists only between StartWriter
// and StopWriter. Enabling a target starts no thread; the first accepted line does. Where locks
// nest, m_startLock is taken first and m_bufferLock or m_fileLock inside it, and those two are
// never held together. Keep that order, or a stop can deadlock with a logging thread.
class SdkLogModule {
public:
    SdkLogModule() = default;
    ~SdkLogModule() {
        // The flag is set only after the writer has ended, so the lines still queued are written
        // first.
        StopWriter();
        g_moduleGone.store(true);
    }
    SdkLogModule(const SdkLogModule &) = delete;
    SdkLogModule &operator=(const SdkLogModule &) = delete;

    int32_t Write(int32_t level, const char *file, const char *format, va_list args);
    int32_t SetLevel(int32_t level) {
        m_level.store(level);
        return 0;
    }
    int32_t Level() const { return m_level.load(); }
    int32_t EnableTarget(int32_t target, const char *directory, uint32_t sizeLimit, int32_t numbered);
    int32_t DisableTarget(int32_t target);
    // Only lifts the stop; the writer starts with the next accepted line.
    int32_t Init() {
        std::lock_guard<std::mutex> start(m_startLock);
        m_stopped = false;
        return 0;
    }
    int32_t Fini(bool stopped) {
        {
            std::lock_guard<std::mutex> start(m_startLock);
            // Set before the writer is stopped, so that a line arriving afterwards cannot start a
            // new one. With false, the next line may start the writer again. The block ends first
            // because StopWriter takes the same non-recursive lock.
            m_stopped = stopped;
        }
        StopWriter();
        return 0;
    }
    int32_t SetDefaultDir(const char *directory);
    int32_t GetDefaultDir(char *buffer, uint32_t capacity);

private:
    bool AnyTarget() const { return m_console.load() || m_debugger.load() || m_fileOn.load(); }
    int32_t StartWriter();
    void StopWriter();
    int32_t Queue(const char *line, uint32_t length);
    static uint32_t WriterMain(void *arg);
    void WriterLoop();
    void WriteOut(const SdkLogRing::Line &line);

    // Atomic because Write reads it without a lock, but changed only under m_bufferLock, so the
    // check in Queue stays true until its line is pushed.
    std::atomic<bool> m_running{false};
    // The thread that is starting the writer, until the run's first line is
    // queued: lines of other threads wait for it, so that the version text and
    // the first line open the run.
    std::atomic<std::thread::id> m_starter{};
    std::atomic<int32_t> m_level{SDK_LOG_INFO};
    std::mutex m_startLock;  // serialises starting and stopping the writer
    bool m_stopped = false;
    std::atomic<bool> m_console{false};
    std::atomic<bool> m_debugger{false};
    std::atomic<bool> m_fileOn{false};
    QPR_THREAD_T m_writer = nullptr;

    std::mutex m_bufferLock;  // ring buffer, queue and exit request
    std::condition_variable m_queued;
    bool m_exitRequest = false;
    SdkLogRing m_ring{kSdkLogRingSize};

    std::mutex m_fileLock;  // file fields
    SdkLogFile m_file;

    std::mutex m_defaultDirLock;
    std::string m_defaultDir;  // empty: the built-in default
};

// Built at the first call, so that constructors of global objects in other source files can
// already log.
SdkLogModule &Module() {
    static SdkLogModule module;
    return module;
}

int32_t SdkLogModule::Write(int32_t level, const char *file, const char *format, va_list args) {
    if (!file || !format) return SDK_LOG_E_ARGUMENT;
    // Only the line levels 1..3 are written; 0 ("DISABLE") writes nothing.
    if (level > m_level.load() || level < SDK_LOG_ERROR || level > SDK_LOG_INFO) return SDK_LOG_E_LEVEL;
    // Tested before the writer is started, so that no thread or ring buffer is created while
    // nobody would receive the line.
    if (!AnyTarget()) return SDK_LOG_E_NO_TARGET;
    const std::thread::id starter = m_starter.load();
    // Another thread goes into StartWriter and blocks on m_startLock until the opening lines are
    // queued, then finds the writer running and gets 0. The starting thread must skip that call:
    // it already holds the lock and would deadlock when GetSDKVersion logs.
    if (!m_running.load() || (starter != std::thread::id() && starter != std::this_thread::get_id())) {
        int32_t rc = StartWriter();
        if (rc != 0) return rc;
    }

    char buffer[kFormatBufferSize];
    memset(buffer, 0, sizeof(buffer));
    struct timeval now;
    gettimeofday(&now, nullptr);
    time_t seconds = now.tv_sec;
    struct tm local;
    localtime_r(&seconds, &local);
    int header = snprintf(buffer, sizeof(buffer), "[%04u-%02u-%02u %02u:%02u:%02u.%03u][%s] ",
                          (unsigned)(local.tm_year + 1900), (unsigned)(local.tm_mon + 1), (unsigned)local.tm_mday,
                          (unsigned)local.tm_hour, (unsigned)local.tm_min, (unsigned)local.tm_sec,
                          (unsigned)(now.tv_usec / 1000), kLevelNames[level]);
    if (header < 0 || (uint32_t)header > kSdkLogMaxLine) return SDK_LOG_E_FORMAT;
    int body = vsnprintf(buffer + header, sizeof(buffer) - header, format, args);
    if (body < 0) return SDK_LOG_E_FORMAT;
    uint32_t length = (uint32_t)header + (uint32_t)body;
    // vsnprintf returns the full length even when it had to cut the text, so a line that is too
    // long is dropped whole here, never written in part. The header takes 31 characters, so a
    // message of 10206 gives 10237 and passes, while 10207 is refused.
    if (length > kSdkLogMaxLine) return SDK_LOG_E_FORMAT;
    buffer[length] = '\r';
    buffer[length + 1] = '\n';
    buffer[length + 2] = '\0';
    return Queue(buffer, length + 3);
}

int32_t SdkLogModule::Queue(const char *line, uint32_t length) {
    int32_t rc;
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        // Checked under the same lock with which StopWriter clears the flag. Without it a line
        // could be pushed after the writer has gone and the ring buffer is released.
        if (!m_running.load()) return SDK_LOG_E_STOPPED;
        rc = m_ring.Push(line, length);
    }
    if (rc == 0) {
        m_queued.notify_one();
        return SDK_LOG_OK;
    }
    if (rc == -1) {
        // The queue could not grow: the line is dropped. Reported outside the
        // lock, and only once per thread at a time so that the report cannot
        // recurse while memory stays short.
        static thread_local bool reporting = false;
        if (!reporting) {
            reporting = true;
            WriteSdkLog(SDK_LOG_ERROR, __FILE__, __LINE__, "push_back allo exception");
            reporting = false;
        }
        return SDK_LOG_E_RESOURCE;
    }
    return SDK_LOG_E_FULL;
}

int32_t SdkLogModule::StartWriter() {
    std::lock_guard<std::mutex> start(m_startLock);
    if (m_running.load()) return 0;  // started by another thread meanwhile
    if (m_stopped) return SDK_LOG_E_STOPPED;
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        if (!m_ring.Allocate()) return SDK_LOG_E_RESOURCE;
        // Must be cleared before the thread exists; a request left from the previous stop would
        // make the new writer end as soon as it finds the queue empty.
        m_exitRequest = false;
    }
    m_writer = QPR_Thread_Create(&SdkLogModule::WriterMain, this, kWriterStackSize, 0, 0, 0);
    if (!m_writer) {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        // Everything is undone and m_running is still false, so the next accepted line tries the
        // start again.
        m_ring.Release();
        return SDK_LOG_E_RESOURCE;
    }
    m_starter.store(std::this_thread::get_id());
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        m_running.store(true);
    }
    // Reading the version may log its text first (once per process); running
    // is already set, so that line is queued without starting a writer again.
    const uint32_t version = GetGlobalCtrl()->GetSDKVersion();
    char first[32];
    int n = snprintf(first, sizeof(first), "SDK V%d.%d.%d.%d\n", (int)((version >> 24) & 0xFF),
                     (int)((version >> 16) & 0xFF), (int)((version >> 8) & 0xFF), (int)(version & 0xFF));
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        if (m_running.load()) m_ring.Push(first, (uint32_t)n + 1);
    }
    m_starter.store(std::thread::id());
    m_queued.notify_one();
    return 0;
}

void SdkLogModule::StopWriter() {
    std::lock_guard<std::mutex> start(m_startLock);
    // With no writer running nothing is changed, so an enabled file target stays enabled.
    if (!m_running.load()) return;
    {
        std::lock_guard<std::mutex> lock(m_bufferLock);
        // From here Queue refuses new lines, so the queue can only shrink and the wait below comes
        // to an end.
        m_running.store(false);
        m_exitRequest = true;
    }
    m_queued.notify_one();
    // Always waited for: the writer reads the ring buffer, which is freed below.
    QPR_Thread_Wait(m_writer);
    m_writer = nullptr;
    {
        std::lock_guard<std::mutex> file(m_fileLock);
        // Done after the writer has ended, so that the queued lines still reach the file. The file
        // target is then off and must be enabled again after a restart, while the console and
        // debugger targets keep their setting.
        m_fileOn.store(false);
        m_file.Close();
    }
    std::lock_guard<std::mutex> lock(m_bufferLock);
    m_ring.Release();
}

uint32_t SdkLogModule::WriterMain(void *arg) {
    static_cast<SdkLogModule *>(arg)->WriterLoop();
    return 0;
}

void SdkLogModule::WriterLoop() {
    std::unique_lock<std::mutex> lock(m_bufferLock);
    for (;;) {
        m_queued.wait(lock, [this] { return m_exitRequest || !m_ring.QueueEmpty(); });
        SdkLogRing::Line line;
        if (!m_ring.TakeFirst(&line)) {
            // An exit request counts only once the queue is empty, so every queued line is written
            // before the thread ends.
            if (m_exitRequest) break;
            continue;
        }
        // Writing runs without the lock, so that slow console or disk output does not hold up
        // threads that are queueing lines.
        lock.unlock();
        WriteOut(line);
        lock.lock();
        m_ring.FinishWrite();
    }
}

void SdkLogModule::WriteOut(const SdkLogRing::Line &line) {
    // The debugger call takes the zero-terminated text, while console and file get exactly this
    // many bytes.
    const uint32_t textLength = line.length - 1;  // without the zero byte
    if (m_console.load()) {
        fwrite(line.text, 1, textLength, stdout);
        fflush(stdout);
    }
    if (m_debugger.load()) QPR_OutputDebugString(line.text);
    if (m_fileOn.load()) {
        std::lock_guard<std::mutex> file(m_fileLock);
        // Tested again under the lock, since DisableTarget may have closed the file in between.
        // Writing then would open a new file with an empty directory, that is, in the process's
        // current directory.
        if (m_fileOn.load()) m_file.Write(line.text, textLength);
    }
}

int32_t SdkLogModule::EnableTarget(int32_t target, const char *directory, uint32_t sizeLimit, int32_t numbered) {
    switch (target) {
    case SDK_LOG_TARGET_CONSOLE:
        m_console.store(true);
        return 0;
    case SDK_LOG_TARGET_DEBUGGER:
        m_debugger.store(true);
        return 0;
    case SDK_LOG_TARGET_FILE:
        break;
    default:
        return SDK_LOG_E_ARGUMENT;
    }
    std::string normalised;
    bool isDefault = !directory || !directory[0];
    if (isDefault) {
        std::lock_guard<std::mutex> lock(m_defaultDirLock);
        normalised = m_defaultDir.empty() ? BuiltInDefaultDirectory() : m_defaultDir;
    } else {
        if (strlen(directory) > kSdkLogMaxDir) return 0;  // refused; the target stays as it was
        normalised = NormaliseDirectory(directory);
    }
    std::lock_guard<std::mutex> file(m_fileLock);
    // isDefault makes Configure create missing parent directories too; for a directory given by
    // the caller only the last level is created.
    m_file.Configure(normalised, sizeLimit ? sizeLimit : kSdkLogDefaultFileLimit, numbered != 0, isDefault);
    m_fileOn.store(true);
    return 0;
}

int32_t SdkLogModule::DisableTarget(int32_t target) {
    switch (target) {
    case SDK_LOG_TARGET_CONSOLE:
        m_console.store(false);
        break;
    case SDK_LOG_TARGET_DEBUGGER:
        m_debugger.store(false);
        break;
    // The braces release m_fileLock before StopWriter runs below. StopWriter waits for the writer,
    // which may itself be waiting for that lock.
    case SDK_LOG_TARGET_FILE: {
        std::lock_guard<std::mutex> file(m_fileLock);
        m_fileOn.store(false);
        m_file.Close();
        break;
    }
    default:
        return SDK_LOG_E_ARGUMENT;
    }
    if (!AnyTarget()) StopWriter();
    return 0;
}

// Takes effect at the next EnableTarget without a directory; a file target already enabled stays
// where it is.
int32_t SdkLogModule::SetDefaultDir(const char *directory) {
    std::lock_guard<std::mutex> lock(m_defaultDirLock);
    if (!directory || !directory[0]) {
        m_defaultDir.clear();
        return 0;
    }
    // The length is tested before normalising, so a text of 256 characters may be stored as 257
    // with its final '/', and GetDefaultDir then needs a buffer of 258.
    if (strlen(directory) > kSdkLogMaxDir) return SDK_LOG_E_ARGUMENT;
    m_defaultDir = NormaliseDirectory(directory);
    return 0;
}

int32_t SdkLogModule::GetDefaultDir(char *buffer, uint32_t capacity) {
    std::string directory;
    {
        std::lock_guard<std::mutex> lock(m_defaultDirLock);
        directory = m_defaultDir.empty() ? BuiltInDefaultDirectory() : m_defaultDir;
    }
    if (!buffer || directory.size() + 1 > capacity) return SDK_LOG_E_ARGUMENT;
    memcpy(buffer, directory.c_str(), directory.size() + 1);
    return 0;
}

}  // namespace

int32_t WriteSdkLog(int32_t level, const char *file, int32_t /*line*/, const char *format, ...) {
    if (g_moduleGone.load()) return SDK_LOG_E_STOPPED;
    va_list args;
    va_start(args, format);
    int32_t rc = Module().Write(level, file, format, args);
    va_end(args);
    return rc;
}

int32_t SetSdkLogLevel(int32_t level) { return Module().SetLevel(level); }
int32_t GetSdkLogLevel() { return Module().Level(); }
int32_t EnableSdkLogTarget(int32_t target, const char *directory, uint32_t sizeLimit, int32_t numberedFiles) {
    return Module().EnableTarget(target, directory, sizeLimit, numberedFiles);
}
int32_t DisableSdkLogTarget(int32_t target) { return Module().DisableTarget(target); }
int32_t InitSdkLog() { return Module().Init(); }
int32_t FiniSdkLog(bool stopped) { return Module().Fini(stopped); }

namespace {

// The runtime's log switch (QPR_SetLogOutput).
void SwitchSdkLogOutput(uint32_t flags, const char *path) {
    // The console target keeps its setting, but no line reaches it after the stop until InitSdkLog
    // is called.
    if (flags == 0) {
        DisableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER);
        DisableSdkLogTarget(SDK_LOG_TARGET_FILE);
        FiniSdkLog(true);
        return;
    }
    InitSdkLog();
    // A clear bit leaves its target as it was: going from flags 2 to flags 1 leaves both enabled.
    if (flags & 1u) EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 0);
    if (flags & 2u) EnableSdkLogTarget(SDK_LOG_TARGET_FILE, path, 0, 0);
    SetSdkLogLevel(SDK_LOG_INFO);
}

}  // namespace

void RegisterSdkLogOutputSwitch() { QPR_SetLogOutputHandler(&SwitchSdkLogOutput); }
int32_t SetSdkLogDefaultDir(const char *directory) { return Module().SetDefaultDir(directory); }
int32_t GetSdkLogDefaultDir(char *buffer, uint32_t capacity) { return Module().GetDefaultDir(buffer, capacity); }
