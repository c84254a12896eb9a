/* The player's command line: a file, or a live stream opened at start-up without the login dialog. */
#include "app/StartOptions.h"

#include "AppTestSupport.h"
#include "app/VeyVistrelApp.h"

#include <QProcess>

#include <initializer_list>
#include <vector>

#include <gtest/gtest.h>

namespace {

struct Parsed {
    bool ok;
    StartOptions options;
    std::string error;
};

Parsed Parse(std::initializer_list<const char *> args)
{
    std::vector<char *> argv{const_cast<char *>("veyvistrel")};
    for (const char *arg : args)
        argv.push_back(const_cast<char *>(arg));
    Parsed parsed;
    parsed.ok = ParseStartOptions(static_cast<int>(argv.size()), argv.data(), &parsed.options, &parsed.error);
    return parsed;
}

TEST(StartOptionsTest, FilesAndLiveLogins)
{
    struct Case {
        std::initializer_list<const char *> args;
        std::string file;
        bool live;
        std::string address;
        LONG port;
        std::string user;
        LONG channel;
    };
    const Case cases[] = {
        {{}, "", false, "", 8000, "admin", 1},
        {{"/v/a.mp4"}, "/v/a.mp4", false, "", 8000, "admin", 1},
        // Other options are the toolkit's; the first non-option argument is the file.
        {{"-reverse", "/v/a.264", "/v/b.264"}, "/v/a.264", false, "", 8000, "admin", 1},
        // The dialog's pre-filled port, user name and channel stand when not given.
        {{"--live", "10.0.0.7"}, "", true, "10.0.0.7", 8000, "admin", 1},
        {{"--live=10.0.0.7", "--port", "8001", "--user=op", "--channel", "2"}, "", true, "10.0.0.7", 8001, "op", 2},
        // Values are read as the dialog reads its fields: a port that is not a number reads as 0.
        {{"--live", "10.0.0.7", "--port", "80x"}, "", true, "10.0.0.7", 0, "admin", 1},
    };
    for (const Case &c : cases) {
        const Parsed parsed = Parse(c.args);
        SCOPED_TRACE(c.file + " " + c.address);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        EXPECT_EQ(parsed.options.file, c.file);
        EXPECT_EQ(parsed.options.live, c.live);
        EXPECT_EQ(parsed.options.login.address, c.address);
        EXPECT_EQ(parsed.options.login.port, c.port);
        EXPECT_EQ(parsed.options.login.userName, c.user);
        EXPECT_EQ(parsed.options.login.channel, c.channel);
        EXPECT_TRUE(parsed.options.login.password.empty());
    }
}

TEST(StartOptionsTest, CommandLinesThePlayerDoesNotTake)
{
    struct Case {
        std::initializer_list<const char *> args;
        const char *error;
    };
    const Case cases[] = {
        {{"--live"}, "option --live needs a value"},
        {{"--live", "10.0.0.7", "--channel"}, "option --channel needs a value"},
        {{"--port", "8000"}, "--port, --user and --channel go with --live"},
        {{"/v/a.mp4", "--live", "10.0.0.7"}, "a file and --live cannot be opened together"},
        // A password on the command line would be readable by every user of the machine.
        {{"--live", "10.0.0.7", "--password", "12345"},
         "the password is not taken from the command line; the player uses its DefaultLoginPassword setting"},
        {{"--password=12345"},
         "the password is not taken from the command line; the player uses its DefaultLoginPassword setting"},
    };
    for (const Case &c : cases) {
        const Parsed parsed = Parse(c.args);
        EXPECT_FALSE(parsed.ok) << c.error;
        EXPECT_EQ(parsed.error, c.error);
    }
}

// The start-up login goes through the login dialog's checks, with the dialog's texts.
TEST(StartOptionsTest, StartLoginIsCheckedLikeTheDialogsFields)
{
    struct Case {
        std::initializer_list<const char *> args;
        const char *password;
        DWORD text;  // 0: accepted
    };
    const Case cases[] = {
        {{"--live", " 10.0.0.7 "}, "12345", 0},
        {{"--live", "10.0.0"}, "12345", 90},
        {{"--live", "10.0.0.7", "--port", "65536"}, "12345", 91},
        {{"--live", "10.0.0.7", "--user", ""}, "12345", 92},
        {{"--live", "10.0.0.7"}, "12345678901234567", 95},
        {{"--live", "10.0.0.7", "--channel", "0"}, "12345", 96},
    };
    for (const Case &c : cases) {
        const Parsed parsed = Parse(c.args);
        ASSERT_TRUE(parsed.ok) << parsed.error;
        LoginFields login;
        std::string error;
        const bool ok = CVeyVistrelApp::CheckStartLogin(parsed.options, c.password, &login, &error);
        if (c.text == 0) {
            EXPECT_TRUE(ok) << error;
            EXPECT_EQ(login.address, "10.0.0.7");
            EXPECT_EQ(login.password, c.password);
        } else {
            EXPECT_FALSE(ok);
            EXPECT_EQ(QString::fromStdString(error), Text(c.text)) << c.text;
        }
    }
}

// The program refuses such a command line at once with exit status 2 and its usage, showing no window.
TEST(StartOptionsTest, TheProgramEndsWithItsUsage)
{
    QProcess program;
    program.start(QString::fromStdString(PlayerProgram()), {QStringLiteral("--port"), QStringLiteral("8000")});
    ASSERT_TRUE(program.waitForFinished(60000));
    EXPECT_EQ(program.exitStatus(), QProcess::NormalExit);
    EXPECT_EQ(program.exitCode(), 2);
    const QString error = QString::fromUtf8(program.readAllStandardError());
    EXPECT_TRUE(error.contains(QStringLiteral("veyvistrel: --port, --user and --channel go with --live\n")))
        << error.toStdString();
    EXPECT_TRUE(error.contains(QStringLiteral("--live ADDRESS [--port N] [--user NAME] [--channel N]")))
        << error.toStdString();
}

} // namespace
