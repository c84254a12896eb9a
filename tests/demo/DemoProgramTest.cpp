// The demonstration program `brevant-demo` as a whole: every step against the
// `devsim` program reports success and live blocks are counted; a wrong
// password fails at the login; bad arguments get the usage text.
#include <gtest/gtest.h>
#include <fcntl.h>
#include <stdlib.h>
#include <string.h>
#include <sys/wait.h>
#include <unistd.h>

#include <sstream>
#include <string>
#include <thread>
#include <vector>

#include "common/DevSimProcess.h"
#include "common/PrivateSecrets.h"

// POSIX leaves the declaration of this variable to the program that uses it.
extern char **environ;

namespace {

// What one run of the program left behind. The status also stays -1 when the pipes or the process
// could not be created.
struct Outcome {
    int status = -1;  // exit status, -1 when the program did not end normally
    std::string out;
    std::string err;
};

// Runs the demonstration program with `args` and the environment plus `env`
// ("NAME=value", replacing a variable of the same name), and waits for its end.
Outcome RunDemo(const std::vector<std::string> &args, const std::vector<std::string> &env) {
    // The strings own the text that the argv pointers refer to. The vector must not grow or change
    // once the pointers are taken; the same holds for `vars` and `envp`.
    std::vector<std::string> words = {DEMO_PROGRAM};
    words.insert(words.end(), args.begin(), args.end());
    std::vector<char *> argv;
    for (std::string &w : words) argv.push_back(w.data());
    argv.push_back(nullptr);
    std::vector<std::string> vars;
    for (char **e = environ; *e; ++e) {
        const std::string var = *e;
        bool replaced = false;
        // Compares the name together with its equals sign, so BREVANT_DEMO_USER= (18 characters)
        // does not match a longer name that starts alike. Every entry of `env` needs an equals
        // sign: without one the compared length would be 0, which matches everything and would
        // drop all inherited variables.
        for (const std::string &v : env) replaced |= var.compare(0, v.find('=') + 1, v, 0, v.find('=') + 1) == 0;
        if (!replaced) vars.push_back(var);
    }
    vars.insert(vars.end(), env.begin(), env.end());
    std::vector<char *> envp;
    for (std::string &v : vars) envp.push_back(v.data());
    envp.push_back(nullptr);

    Outcome run;
    int out[2], err[2];
    // The flag closes the pipe's own descriptors when a program is executed, so no child keeps a
    // spare write end that would hold off the end of input.
    if (pipe2(out, O_CLOEXEC) != 0) return run;
    if (pipe2(err, O_CLOEXEC) != 0) {
        close(out[0]);
        close(out[1]);
        return run;
    }
    // Both arrays are complete before the fork, so the child only calls functions that are allowed
    // there even when the parent has other threads.
    const pid_t pid = fork();
    if (pid == 0) {
        // The copies made by dup2 do not inherit the close-on-exec flag and stay open in the new
        // program.
        dup2(out[1], 1);
        dup2(err[1], 2);
        execve(argv[0], argv.data(), envp.data());
        // Reached only if execve fails. _exit skips the exit handlers and buffered output that the
        // child copied from the test process.
        _exit(127);
    }
    // As long as the parent holds a write end, read never reports the end and both loops would
    // wait forever.
    close(out[1]);
    close(err[1]);
    // Standard error on a thread of its own, so that neither pipe can fill up.
    std::thread errReader([&run, fd = err[0]] {
        char buffer[4096];
        ssize_t n;
        while ((n = read(fd, buffer, sizeof buffer)) > 0) run.err.append(buffer, (size_t)n);
        close(fd);
    });
    char buffer[4096];
    ssize_t n;
    while ((n = read(out[0], buffer, sizeof buffer)) > 0) run.out.append(buffer, (size_t)n);
    close(out[0]);
    // The thread writes to `run.err`, so it must be finished before the result is returned. Had
    // the fork failed, both reads would still end at once, as no write end is left open.
    errReader.join();
    int raw = 0;
    if (pid > 0 && waitpid(pid, &raw, 0) == pid && WIFEXITED(raw)) run.status = WEXITSTATUS(raw);
    return run;
}

// The line that starts with `prefix`; empty when there is none.
std::string LineStarting(const std::string &text, const std::string &prefix) {
    std::istringstream in(text);
    std::string line;
    while (std::getline(in, line))
        if (line.compare(0, prefix.size(), prefix) == 0) return line;
    // An empty result doubles as the sign for a missing line, which is why the tests compare with
    // an empty string.
    return std::string();
}

// Each test gets a simulator of its own, which reads the same secrets file as the demonstration
// program.
class DemoProgram : public ::testing::Test {
protected:
    void SetUp() override {
        std::string error;
        // With port 0 the system picks a free one, so parallel runs do not collide. Demo() asks
        // for the actual number later.
        ASSERT_TRUE(m_device.Start({"--port", "0", "--secrets", m_secrets.Path()}, &error)) << error;
    }
    // Also checks that the simulator itself ended with status 0 after serving the test.
    void TearDown() override { EXPECT_EQ(m_device.Stop(), 0); }
    Outcome Demo(const char *password) {
        return RunDemo({"127.0.0.1", std::to_string(m_device.Port())},
                       {"BREVANT_SECRETS_FILE=" + m_secrets.Path(), "BREVANT_DEMO_USER=admin",
                        std::string("BREVANT_DEMO_PASSWORD=") + password});
    }

    // Declared before the simulator and therefore destroyed after it: the secrets file outlasts
    // the process that uses it.
    PrivateSecrets m_secrets;
    DevSimProcess m_device;
};

TEST_F(DemoProgram, EveryStepSucceedsAgainstTheSimulator) {
    const Outcome run = Demo("12345");
    EXPECT_EQ(run.status, 0) << run.out << run.err;
    for (const char *step : {"init", "login", "device", "config", "search", "download", "live", "logout", "cleanup"})
        EXPECT_NE(LineStarting(run.out, std::string(step) + ": ok, "), "") << step << "\n" << run.out;
    EXPECT_EQ(LineStarting(run.out, "demo: "), "demo: every step succeeded");

    // What the simulator holds: its serial, two channels, its time server, the recording of channel 1.
    EXPECT_NE(LineStarting(run.out, "device: ok, serial DEVSIM-0001, 2 channel(s)"), "") << run.out;
    EXPECT_NE(LineStarting(run.out, "config: ok, time server \"time.devsim.test\" port 123 interval 60"), "")
        << run.out;
    EXPECT_NE(LineStarting(run.out, "search: ok, 1 recording(s) of channel 1"), "") << run.out;
    EXPECT_NE(LineStarting(run.out, "  file ch01_"), "") << run.out;
    const std::string download = LineStarting(run.out, "download: ok, ch01_");
    // If the line is missing, the search runs on an empty string and fails as well, so no separate
    // check is needed.
    EXPECT_NE(download.find(" bytes written"), std::string::npos) << run.out;
    // Live blocks were counted: "live: ok, channel 1: stream header, N blocks, ...".
    const std::string live = LineStarting(run.out, "live: ok, channel 1: stream header, ");
    // Has to stop the test here: the next line skips the length of the prefix, which would point
    // outside an empty string.
    ASSERT_NE(live, "") << run.out;
    // The conversion ends at the first character that is no digit, so the words after the count do
    // not matter.
    const unsigned long blocks = strtoul(live.c_str() + strlen("live: ok, channel 1: stream header, "), nullptr, 10);
    EXPECT_GT(blocks, 0u) << live;
}

TEST_F(DemoProgram, AWrongPasswordFailsAtTheLogin) {
    const Outcome run = Demo("wrong");
    EXPECT_EQ(run.status, 1) << run.out << run.err;
    EXPECT_NE(LineStarting(run.out, "init: ok, "), "") << run.out;
    EXPECT_NE(LineStarting(run.out, "login: failed, error 1: "), "") << run.out;
    EXPECT_EQ(LineStarting(run.out, "device: "), "") << "nothing runs without a login\n" << run.out;
    EXPECT_NE(LineStarting(run.out, "cleanup: ok, "), "") << run.out;
    // Steps that were skipped for want of a login do not count as failed; only the login does.
    // Cleanup runs all the same.
    EXPECT_EQ(LineStarting(run.out, "demo: "), "demo: 1 step(s) failed");
}

// Needs no simulator: the arguments are refused with status 2, which keeps them apart from the
// status 1 of a failed step.
TEST(DemoProgramArguments, BadArgumentsGetTheUsageText) {
    const std::vector<std::string> password = {"BREVANT_DEMO_PASSWORD=12345"};
    const struct {
        std::vector<std::string> args;
        std::vector<std::string> env;
        const char *why;
    } cases[] = {
        {{}, password, "HOST and PORT are required"},
        {{"127.0.0.1"}, password, "HOST and PORT are required"},
        {{"127.0.0.1", "8000", "admin"}, password, "too many arguments"},
        {{"127.0.0.1", "0"}, password, "PORT must be a number from 1 to 65535"},
        {{"127.0.0.1", "65536"}, password, "PORT must be a number from 1 to 65535"},
        {{"127.0.0.1", "80x"}, password, "PORT must be a number from 1 to 65535"},
        {{"127.0.0.1", "-1"}, password, "PORT must be a number from 1 to 65535"},
        {{"", "8000"}, password, "HOST must have 1 to 128 characters"},
        {{std::string(129, 'a'), "8000"}, password, "HOST must have 1 to 128 characters"},
        {{"127.0.0.1", "8000"}, {}, "set the device password in BREVANT_DEMO_PASSWORD"},
    };
    // RunDemo passes the inherited environment on, so a password set outside would spoil the last
    // case, which expects none.
    unsetenv("BREVANT_DEMO_PASSWORD");
    for (const auto &c : cases) {
        const Outcome run = RunDemo(c.args, c.env);
        EXPECT_EQ(run.status, 2) << c.why;
        // Complaint and usage text go to standard error, leaving standard output empty for whoever
        // reads the results.
        EXPECT_EQ(run.out, "") << c.why;
        EXPECT_EQ(LineStarting(run.err, "brevant-demo: "), std::string("brevant-demo: ") + c.why) << run.err;
        EXPECT_NE(LineStarting(run.err, "usage: brevant-demo HOST PORT"), "") << c.why;
    }
    // Asked for, the usage text goes to standard output.
    const Outcome help = RunDemo({"--help"}, {});
    // The same text is a success when asked for, and no password is needed for it.
    EXPECT_EQ(help.status, 0);
    EXPECT_EQ(LineStarting(help.out, "usage: "), "usage: brevant-demo HOST PORT");
}

}  // namespace
