// Log module: line format, levels, targets, rolling files, stop and restart,
// a full ring buffer and concurrent writers.
#include <ctype.h>
#include <dirent.h>
#include <gtest/gtest.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <time.h>

#include <condition_variable>
#include <filesystem>
#include <fstream>
#include <mutex>
#include <set>
#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "QprBase.h"
#include "QprUtil.h"
#include "base/sdklog/SdkLog.h"

namespace {

const char kFirstLine[] = "SDK V4.2.0.4\n";
const char kVersionText[] = "][INF] version:This brevant version is 4.2.0.4 2012_10_24.\r\n";

// Collects what the writer thread sends to the debugger output; can hold the
// writer inside the sink until released.
class DebugCapture {
public:
    DebugCapture() { QPR_SetDebugSink(&DebugCapture::Sink, this); }
    ~DebugCapture() { QPR_SetDebugSink(nullptr, nullptr); }

    // Every line, including the library's version text that the first run
    // of the process logs ahead of its "SDK V" line.
    std::vector<std::string> AllLines() {
        std::lock_guard<std::mutex> lock(m_mutex);
        return m_lines;
    }
    // The lines without that version text.
    std::vector<std::string> Lines() {
        std::vector<std::string> lines;
        for (const std::string &line : AllLines()) {
            if (line.find(kVersionText) == std::string::npos) lines.push_back(line);
        }
        return lines;
    }
    // The next line that reaches the sink keeps the writer waiting until Release.
    void HoldNext() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = true;
    }
    void WaitUntilHeld() {
        std::unique_lock<std::mutex> lock(m_mutex);
        m_changed.wait(lock, [this] { return m_held; });
    }
    void Release() {
        std::lock_guard<std::mutex> lock(m_mutex);
        m_hold = false;
        m_changed.notify_all();
    }

private:
    static void Sink(const char *text, void *user) {
        auto *self = static_cast<DebugCapture *>(user);
        std::unique_lock<std::mutex> lock(self->m_mutex);
        self->m_lines.emplace_back(text);
        if (self->m_hold) {
            self->m_held = true;
            self->m_changed.notify_all();
            self->m_changed.wait(lock, [self] { return !self->m_hold; });
        }
    }

    std::mutex m_mutex;
    std::condition_variable m_changed;
    std::vector<std::string> m_lines;
    bool m_hold = false;
    bool m_held = false;
};

// Splits "[YYYY-MM-DD hh:mm:ss.mmm][LVL] text" into its time fields, level
// and text; false when the line does not have that shape.
bool ParseLine(const std::string &line, struct tm *fields, std::string *level, std::string *text) {
    const char shape[] = "[dddd-dd-dd dd:dd:dd.ddd][LLL] ";
    if (line.size() < sizeof(shape) - 1) return false;
    for (size_t i = 0; i + 1 < sizeof(shape); ++i) {
        const char c = line[i];
        if (shape[i] == 'd' ? !isdigit((unsigned char)c) : shape[i] == 'L' ? !isupper((unsigned char)c) : c != shape[i])
            return false;
    }
    *fields = {};
    fields->tm_year = std::stoi(line.substr(1, 4)) - 1900;
    fields->tm_mon = std::stoi(line.substr(6, 2)) - 1;
    fields->tm_mday = std::stoi(line.substr(9, 2));
    fields->tm_hour = std::stoi(line.substr(12, 2));
    fields->tm_min = std::stoi(line.substr(15, 2));
    fields->tm_sec = std::stoi(line.substr(18, 2));
    fields->tm_isdst = -1;
    *level = line.substr(26, 3);
    *text = line.substr(sizeof(shape) - 1);
    return true;
}

bool AllDigits(const std::string &text) {
    if (text.empty()) return false;
    for (char c : text) {
        if (!isdigit((unsigned char)c)) return false;
    }
    return true;
}

int ThreadCount() {
    int count = 0;
    DIR *dir = opendir("/proc/self/task");
    if (!dir) return -1;
    while (struct dirent *entry = readdir(dir)) {
        if (entry->d_name[0] != '.') ++count;
    }
    closedir(dir);
    return count;
}

std::string ReadFile(const std::string &path) {
    std::ifstream in(path, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

std::set<std::string> FileNames(const std::string &directory) {
    std::set<std::string> names;
    for (const auto &entry : std::filesystem::directory_iterator(directory)) {
        names.insert(entry.path().filename().string());
    }
    return names;
}

void DiscardDebugOutput(const char *, void *) {}

// The first run of the process logs the library's version text ahead of its
// first line; the cases below start after that run so that their files and
// lines begin with the run's own first line.
void ConsumeVersionText() {
    QPR_SetDebugSink(&DiscardDebugOutput, nullptr);
    EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1);
    SDK_INFO("first run");
    DisableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER);
    QPR_SetDebugSink(nullptr, nullptr);
}

// Every case leaves the process-wide module as it found it: level 3, no
// target, not stopped, no writer. The file number lives as long as the
// process, so the file cases expect the fresh process that ctest gives each case.
class SdkLogTest : public ::testing::Test {
protected:
    void SetUp() override {
        char pattern[] = "/tmp/sdklog-test-XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        m_dir = pattern;
        ConsumeVersionText();
    }
    void TearDown() override {
        for (int target = 0; target <= 2; ++target) DisableSdkLogTarget(target);
        FiniSdkLog(true);
        InitSdkLog();
        SetSdkLogLevel(SDK_LOG_INFO);
        SetSdkLogDefaultDir(nullptr);
        std::filesystem::remove_all(m_dir);
    }
    // Lets the writer write out everything queued, ends the run and allows
    // logging again (the file target is off afterwards).
    static void Flush() {
        FiniSdkLog(true);
        InitSdkLog();
    }

    std::string m_dir;
};

TEST_F(SdkLogTest, ArgumentsAndTargetsAreChecked) {
    EXPECT_EQ(WriteSdkLog(SDK_LOG_ERROR, nullptr, 1, "x"), -6);
    EXPECT_EQ(WriteSdkLog(SDK_LOG_ERROR, __FILE__, 1, nullptr), -6);
    EXPECT_EQ(EnableSdkLogTarget(3, nullptr, 0, 1), -6);
    EXPECT_EQ(EnableSdkLogTarget(-1, nullptr, 0, 1), -6);
    EXPECT_EQ(DisableSdkLogTarget(3), -6);
    EXPECT_EQ(GetSdkLogLevel(), 3);
}

TEST_F(SdkLogTest, NoTargetWritesNothingAndStartsNoWriter) {
    const int threads = ThreadCount();
    EXPECT_EQ(SDK_ERROR("nobody listens"), -5);
    EXPECT_EQ(ThreadCount(), threads);
}

TEST_F(SdkLogTest, LevelDecidesWhichLinesAreWritten) {
    DebugCapture capture;
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    struct Case {
        int32_t setLevel;
        int32_t lineLevel;
        int32_t result;
    } cases[] = {
        {2, 3, -3}, {2, 2, 0}, {2, 1, 0}, {3, 3, 0}, {1, 2, -3}, {1, 1, 0}, {0, 1, -3}, {3, 0, -3},
    };
    for (const Case &c : cases) {
        SetSdkLogLevel(c.setLevel);
        EXPECT_EQ(WriteSdkLog(c.lineLevel, __FILE__, __LINE__, "level %d at %d", c.lineLevel, c.setLevel), c.result)
            << "set level " << c.setLevel << ", line level " << c.lineLevel;
    }
    EXPECT_EQ(GetSdkLogLevel(), 3);
    Flush();
    std::vector<std::string> lines = capture.Lines();
    size_t written = 0;
    for (const Case &c : cases) written += c.result == 0;
    ASSERT_EQ(lines.size(), written + 1);
    EXPECT_NE(lines[1].find("[DBG] level 2 at 2"), std::string::npos);
    EXPECT_NE(lines[2].find("[ERR] level 1 at 2"), std::string::npos);
    EXPECT_NE(lines[3].find("[INF] level 3 at 3"), std::string::npos);
}

TEST(SdkLogFirstRun, VersionTextThenFirstLineThenFormattedLine) {
    DebugCapture capture;
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    const time_t before = time(nullptr);
    ASSERT_EQ(SDK_INFO("user %s port %d", "admin", 8000), 0);
    FiniSdkLog(true);  // writes everything out
    InitSdkLog();
    const time_t after = time(nullptr);
    // The first run of the process: the version text, then the run's first line.
    std::vector<std::string> lines = capture.AllLines();
    ASSERT_EQ(lines.size(), 3u);
    EXPECT_NE(lines[0].find(kVersionText), std::string::npos) << lines[0];
    EXPECT_EQ(lines[1], kFirstLine);
    lines.erase(lines.begin());
    DisableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER);
    struct tm fields;
    std::string level, text;
    ASSERT_TRUE(ParseLine(lines[1], &fields, &level, &text)) << lines[1];
    EXPECT_EQ(level, "INF");
    EXPECT_EQ(text, "user admin port 8000\r\n");
    const time_t stamp = mktime(&fields);  // the header is local time
    EXPECT_GE(stamp, before);
    EXPECT_LE(stamp, after);
}

TEST_F(SdkLogTest, LongestLineIsWrittenOneMoreIsRefused) {
    DebugCapture capture;
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    const size_t header = std::string("[2024-01-01 00:00:00.000][ERR] ").size();
    const std::string longest(10237 - header, 'x');
    EXPECT_EQ(SDK_ERROR("%s", longest.c_str()), 0);
    EXPECT_EQ(SDK_ERROR("%sy", longest.c_str()), -7);
    Flush();
    std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 2u);
    EXPECT_EQ(lines[1].size(), 10237u + 2);
    EXPECT_EQ(lines[1].substr(lines[1].size() - 3), "x\r\n");
}

TEST_F(SdkLogTest, ConsoleTargetWritesToStandardOutput) {
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_CONSOLE, nullptr, 0, 1), 0);
    ::testing::internal::CaptureStdout();
    ASSERT_EQ(SDK_DEBUG("to the console %d", 7), 0);
    Flush();
    const std::string out = ::testing::internal::GetCapturedStdout();
    EXPECT_NE(out.find(kFirstLine), std::string::npos) << out;
    EXPECT_NE(out.find("][DBG] to the console 7\r\n"), std::string::npos) << out;
}

TEST_F(SdkLogTest, FileTargetNormalisesDirectoryAndCreatesPrivateFiles) {
    const std::string given = m_dir + "\\logs";  // backslash, no final separator
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_FILE, given.c_str(), 0, 1), 0);
    ASSERT_EQ(SDK_INFO("into the file"), 0);
    Flush();
    const std::string directory = m_dir + "/logs/";
    struct stat info;
    ASSERT_EQ(stat(directory.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0700u);
    const std::string file = directory + "PrivateSdkLog_1_W.log";
    ASSERT_EQ(stat(file.c_str(), &info), 0);
    EXPECT_EQ(info.st_mode & 0777, 0600u);
    const std::string text = ReadFile(file);
    EXPECT_NE(text.find(kFirstLine), std::string::npos);
    EXPECT_NE(text.find("][INF] into the file\r\n"), std::string::npos);
    EXPECT_EQ(text.find('\0'), std::string::npos);  // zero bytes are not written
}

TEST_F(SdkLogTest, OverlongDirectoryLeavesFileTargetOff) {
    const std::string longDir = "/tmp/" + std::string(252, 'd');  // 257 characters
    ASSERT_EQ(longDir.size(), 257u);
    EXPECT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_FILE, longDir.c_str(), 0, 1), 0);
    EXPECT_EQ(SDK_INFO("nowhere"), -5);
}

TEST_F(SdkLogTest, NumberedFilesRollThroughTenNames) {
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_FILE, m_dir.c_str(), 1, 1), 0);
    // With a 1-byte limit every line rolls the file: the first run line goes
    // to file 1, line k to file k + 1 up to 10, then the numbers restart at 2.
    for (int i = 1; i <= 11; ++i) ASSERT_EQ(SDK_INFO("line %d", i), 0);
    Flush();
    const std::string d = m_dir + "/";
    std::set<std::string> expected = {"PrivateSdkLog_1.log", "PrivateSdkLog_2.log", "PrivateSdkLog_3_W.log"};
    for (int n = 4; n <= 10; ++n) expected.insert("PrivateSdkLog_" + std::to_string(n) + ".log");
    EXPECT_EQ(FileNames(m_dir), expected);
    EXPECT_EQ(ReadFile(d + "PrivateSdkLog_1.log"), kFirstLine);
    EXPECT_NE(ReadFile(d + "PrivateSdkLog_10.log").find("] line 9\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(d + "PrivateSdkLog_2.log").find("] line 10\r\n"), std::string::npos);
    EXPECT_NE(ReadFile(d + "PrivateSdkLog_3_W.log").find("] line 11\r\n"), std::string::npos);
}

TEST_F(SdkLogTest, FileRollsOnlyWhenLimitWouldBePassed) {
    // Each INF line of 3 body characters is 31 + 3 + 2 = 36 bytes; the first
    // run line is 13 bytes. 13 + 36 + 36 = 85 fits a limit of 85 exactly.
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_FILE, m_dir.c_str(), 85, 1), 0);
    for (int i = 0; i < 3; ++i) ASSERT_EQ(SDK_INFO("ab%d", i), 0);
    Flush();
    EXPECT_EQ(FileNames(m_dir), (std::set<std::string>{"PrivateSdkLog_1.log", "PrivateSdkLog_2_W.log"}));
    EXPECT_EQ(ReadFile(m_dir + "/PrivateSdkLog_1.log").size(), 85u);
    EXPECT_NE(ReadFile(m_dir + "/PrivateSdkLog_2_W.log").find("] ab2\r\n"), std::string::npos);
}

TEST_F(SdkLogTest, TimeStampedFilesAreAllKept) {
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_FILE, m_dir.c_str(), 1, 0), 0);
    for (int i = 1; i <= 2; ++i) ASSERT_EQ(SDK_INFO("line %d", i), 0);
    Flush();
    std::set<std::string> names = FileNames(m_dir);
    ASSERT_EQ(names.size(), 3u);
    EXPECT_EQ(names.count("PrivateSdkLog_3_W.log"), 1u);
    // PrivateSdkLog_<n>_<MMDD>_<hhmmss><three to six digits of microseconds>.log
    std::set<std::string> numbers;
    const std::string prefix = "PrivateSdkLog_";
    for (const std::string &name : names) {
        if (name.rfind(prefix, 0) != 0 || name.size() < prefix.size() + 2 + 5 + 10 + 4) continue;
        const std::string rest = name.substr(prefix.size());  // n_MMDD_digits.log
        if (rest.substr(rest.size() - 4) != ".log" || rest[1] != '_' || rest[6] != '_') continue;
        const std::string stamp = rest.substr(7, rest.size() - 11);
        if (!AllDigits(rest.substr(2, 4)) || !AllDigits(stamp) || stamp.size() < 9 || stamp.size() > 12) continue;
        numbers.insert(rest.substr(0, 1));
    }
    EXPECT_EQ(numbers, (std::set<std::string>{"1", "2"})) << ::testing::PrintToString(names);
}

TEST_F(SdkLogTest, DefaultDirectoryIsASetting) {
    char buffer[300];
    setenv("XDG_STATE_HOME", m_dir.c_str(), 1);
    ASSERT_EQ(GetSdkLogDefaultDir(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), m_dir + "/brevant/sdklog/");
    // Without a given directory the file goes to the default, created with its parents.
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_FILE, nullptr, 0, 1), 0);
    ASSERT_EQ(SDK_INFO("default"), 0);
    Flush();
    EXPECT_NE(ReadFile(m_dir + "/brevant/sdklog/PrivateSdkLog_1_W.log").find("] default\r\n"), std::string::npos);

    unsetenv("XDG_STATE_HOME");
    setenv("HOME", m_dir.c_str(), 1);
    ASSERT_EQ(GetSdkLogDefaultDir(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), m_dir + "/.local/state/brevant/sdklog/");

    const std::string chosen = m_dir + "\\chosen";
    ASSERT_EQ(SetSdkLogDefaultDir(chosen.c_str()), 0);
    ASSERT_EQ(GetSdkLogDefaultDir(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), m_dir + "/chosen/");
    EXPECT_EQ(GetSdkLogDefaultDir(buffer, 4), -6);
    EXPECT_EQ(SetSdkLogDefaultDir(std::string(257, 'd').c_str()), -6);
}

TEST_F(SdkLogTest, ShutDownWritesEverythingAndStopsLogging) {
    DebugCapture capture;
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_FILE, m_dir.c_str(), 0, 1), 0);
    for (int i = 0; i < 1000; ++i) ASSERT_EQ(SDK_INFO("queued %d", i), 0);
    FiniSdkLog(true);
    const std::string file = ReadFile(m_dir + "/PrivateSdkLog_1_W.log");
    for (int i = 0; i < 1000; i += 111) {
        EXPECT_NE(file.find("] queued " + std::to_string(i) + "\r\n"), std::string::npos) << i;
    }
    EXPECT_NE(file.find("] queued 999\r\n"), std::string::npos);
    EXPECT_EQ(capture.Lines().size(), 1001u);

    // Stopped: refused until start-up; the debugger target and the level
    // survive, the file target does not.
    EXPECT_EQ(SDK_INFO("after shut-down"), -2);
    InitSdkLog();
    ASSERT_EQ(SDK_INFO("next run"), 0);
    Flush();
    std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), 1003u);
    EXPECT_EQ(lines[1001], kFirstLine);  // a new run begins with its own first line
    EXPECT_NE(lines[1002].find("] next run\r\n"), std::string::npos);
    EXPECT_EQ(ReadFile(m_dir + "/PrivateSdkLog_1_W.log"), file);
}

// The runtime's log switch, once the module has registered it.
TEST_F(SdkLogTest, RuntimeLogSwitchEnablesTargetsAndStopsLogging) {
    RegisterSdkLogOutputSwitch();
    DebugCapture capture;
    SetSdkLogLevel(SDK_LOG_ERROR);
    // Bits 0 and 1: debugger output and files in the given directory, level 3.
    ASSERT_EQ(QPR_SetLogOutput(3, m_dir.c_str()), 0);
    EXPECT_EQ(GetSdkLogLevel(), SDK_LOG_INFO);
    ASSERT_EQ(SDK_INFO("switched on"), 0);
    Flush();
    EXPECT_NE(capture.Lines().back().find("] switched on\r\n"), std::string::npos);
    const std::set<std::string> files = FileNames(m_dir);
    ASSERT_EQ(files.size(), 1u);
    EXPECT_NE(ReadFile(m_dir + "/" + *files.begin()).find("] switched on\r\n"), std::string::npos);

    // Flags 0: both targets off, and logging stopped until the next start-up.
    ASSERT_EQ(QPR_SetLogOutput(3, m_dir.c_str()), 0);
    ASSERT_EQ(QPR_SetLogOutput(0, nullptr), 0);
    EXPECT_EQ(SDK_INFO("no target left"), -5);
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    EXPECT_EQ(SDK_INFO("while stopped"), -2);
    InitSdkLog();
    ASSERT_EQ(SDK_INFO("next run"), 0);
    // The writer is done with the capture before the capture goes away.
    Flush();
    EXPECT_NE(capture.Lines().back().find("] next run\r\n"), std::string::npos);
    QPR_SetLogOutputHandler(nullptr);
}

TEST_F(SdkLogTest, DisablingLastTargetEndsWriter) {
    const int threads = ThreadCount();
    DebugCapture capture;
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    ASSERT_EQ(SDK_INFO("one"), 0);
    EXPECT_EQ(ThreadCount(), threads + 1);
    ASSERT_EQ(DisableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER), 0);
    EXPECT_EQ(ThreadCount(), threads);
    EXPECT_EQ(SDK_INFO("two"), -5);
    // Not stopped: enabling a target again starts a new run.
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    ASSERT_EQ(SDK_INFO("three"), 0);
    Flush();
    // Lines still queued when the last target went away reach no target.
    std::vector<std::string> lines = capture.Lines();
    ASSERT_GE(lines.size(), 2u);
    EXPECT_EQ(lines[lines.size() - 2], kFirstLine);
    EXPECT_NE(lines.back().find("] three\r\n"), std::string::npos);
}

TEST_F(SdkLogTest, FullRingDropsLinesAndKeepsQueuedOnesIntact) {
    DebugCapture capture;
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    capture.HoldNext();
    ASSERT_EQ(SDK_INFO("hold"), 0);
    capture.WaitUntilHeld();  // the writer sits on the first line of the run
    const std::string body(9000, 'r');
    int accepted = 0;
    int32_t rc = 0;
    while ((rc = SDK_INFO("%05d%s", accepted, body.c_str())) == 0) ++accepted;
    EXPECT_EQ(rc, -4);
    // About 2 MB / 9038 bytes per line.
    EXPECT_GT(accepted, 200);
    EXPECT_LT(accepted, 233);
    capture.Release();
    Flush();
    // Every accepted line arrives whole and in order.
    std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), (size_t)accepted + 2);
    for (int i = 0; i < accepted; ++i) {
        const std::string &line = lines[i + 2];
        char number[16];  // room for any int
        snprintf(number, sizeof(number), "%05d", i);
        ASSERT_NE(line.find(std::string("] ") + number + body + "\r\n"), std::string::npos) << i;
    }
}

TEST_F(SdkLogTest, ConcurrentWritersLoseNothingAndKeepOrder) {
    DebugCapture capture;
    ASSERT_EQ(EnableSdkLogTarget(SDK_LOG_TARGET_DEBUGGER, nullptr, 0, 1), 0);
    constexpr int kThreads = 8;
    constexpr int kLines = 400;
    std::vector<std::thread> threads;
    for (int t = 0; t < kThreads; ++t) {
        threads.emplace_back([t] {
            for (int i = 0; i < kLines; ++i) {
                // A full ring only drops lines; retry so that none is lost here.
                while (SDK_INFO("writer %d line %d", t, i) == -4) std::this_thread::yield();
            }
        });
    }
    for (auto &thread : threads) thread.join();
    Flush();
    std::vector<std::string> lines = capture.Lines();
    ASSERT_EQ(lines.size(), (size_t)kThreads * kLines + 1);
    EXPECT_EQ(lines[0], kFirstLine);
    std::vector<int> next(kThreads, 0);
    for (size_t k = 1; k < lines.size(); ++k) {
        struct tm fields;
        std::string level, text;
        int t = -1, i = -1, consumed = 0;
        ASSERT_TRUE(ParseLine(lines[k], &fields, &level, &text)) << lines[k];
        ASSERT_EQ(sscanf(text.c_str(), "writer %d line %d\r\n%n", &t, &i, &consumed), 2) << text;
        ASSERT_EQ((size_t)consumed, text.size()) << text;
        ASSERT_TRUE(t >= 0 && t < kThreads) << text;
        ASSERT_EQ(i, next[t]) << "writer " << t;
        ++next[t];
    }
}

}  // namespace
