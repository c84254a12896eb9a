// The login secrets file: values and their forms, refusal of unsound files
// with a log line that carries no value, and where the file is looked up.
#include <gtest/gtest.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "CryptoTestSupport.h"
#include "base/codec/LoginSecrets.h"

namespace {

// A sound line of 45 bytes: 12 for the name and the equals sign, 32 hex digits and the line end.
// The size test counts on strlen of it to pad a file to an exact length.
const char kKeyLine[] = "login_key = 1dbfbe6580127ab432c6d997e78c4828\n";
// The same key as in kKeyLine, in lower case because it is compared as text with what ToHex gives.
// The shared test secrets have to carry this key too.
const char kKeyHex[] = "1dbfbe6580127ab432c6d997e78c4828";
// Serves both as the set of values a caller needs and as the expected `present` mask after a full
// load.
const uint32_t kAll = LOGIN_SECRET_LOGIN_KEY | LOGIN_SECRET_SCRAMBLE_MULTIPLIER | LOGIN_SECRET_SCRAMBLE_DIGITS |
                      LOGIN_SECRET_XOR_WORD | LOGIN_SECRET_PACKAGE_KEY;

// Looks at every byte of the object and not at single fields, so a wipe that skips one field, the
// `present` mask or any padding is noticed.
bool IsCleared(const LOGIN_SECRETS &secrets) {
    const uint8_t *bytes = reinterpret_cast<const uint8_t *>(&secrets);
    for (size_t i = 0; i < sizeof(secrets); ++i) {
        if (bytes[i] != 0) return false;
    }
    return true;
}

TEST(LoginSecrets, CommittedTestFileGivesEveryValue) {
    TempDir dir;
    std::string path = dir.Write("secrets.conf", TestSecretsText());
    LOGIN_SECRETS secrets;
    // An assertion and not an expectation: after a failed load the comparisons below would only
    // add noise.
    ASSERT_EQ(LoadLoginSecretsFrom(path.c_str(), &secrets, kAll), 0);
    EXPECT_EQ(secrets.present, kAll);
    EXPECT_EQ(ToHex(secrets.loginKey, 16), kKeyHex);
    EXPECT_EQ(secrets.scrambleMultiplier, 0x19b1f722u);
    // The length is given because the ten digits are taken by count; the test does not rely on a
    // zero byte behind them.
    EXPECT_EQ(std::string(secrets.scrambleDigits, 10), "KxQmTzRvWp");
    EXPECT_EQ(secrets.xorWord, 0x90ae2338u);
    EXPECT_EQ(ToHex(secrets.packageKey, 16), "5a6bb63f71acb18594a4b8a252c0621b");
    WipeLoginSecrets(&secrets);
    EXPECT_TRUE(IsCleared(secrets));
}

TEST(LoginSecrets, LayoutToleranceAndPartialFiles) {
    TempDir dir;
    // Comments, blank lines, CR LF line ends, tabs and upper-case hex.
    std::string path = dir.Write("secrets.conf", "  # test values\r\n\r\n\txor_word\t=\t90AE2338 \r\n");
    LOGIN_SECRETS secrets;
    // Only the XOR word is asked for, so the four values missing from this file do not make the
    // load fail.
    ASSERT_EQ(LoadLoginSecretsFrom(path.c_str(), &secrets, LOGIN_SECRET_XOR_WORD), 0);
    EXPECT_EQ(secrets.present, (uint32_t)LOGIN_SECRET_XOR_WORD);
    EXPECT_EQ(secrets.xorWord, 0x90ae2338u);
    // A value the caller needs but the file leaves out.
    EXPECT_EQ(LoadLoginSecretsFrom(path.c_str(), &secrets, LOGIN_SECRET_LOGIN_KEY), -1);
    // The structure still held the XOR word of the load before. A failed load must clear that as
    // well, so a caller cannot go on with old values or with half a file.
    EXPECT_TRUE(IsCleared(secrets));
    // Digits may hold any printable character but the space.
    path = dir.Write("secrets.conf", "scramble_digits = #=!~aZ09-_\n");
    // The value itself starts with the comment sign and has an equals sign second. It must come
    // back whole: a # inside a value opens no comment, and only the first equals sign of the line
    // separates name and value.
    ASSERT_EQ(LoadLoginSecretsFrom(path.c_str(), &secrets, LOGIN_SECRET_SCRAMBLE_DIGITS), 0);
    EXPECT_EQ(std::string(secrets.scrambleDigits, 10), "#=!~aZ09-_");
}

// One unsound line and the reason expected for it. The path and the line number in front of the
// reason are added by the test.
struct BadFile {
    const char *line;
    const char *logged;  // expected in the log line
};

TEST(LoginSecrets, MalformedFilesAreRefusedAndLoggedWithoutValues) {
    // The key is tried with 30 and 34 digits and with 32 characters of which the last is no hex
    // digit. The multiplier gets 7 digits, a 0x prefix and an inner space. The scramble digits
    // come with 9 characters, with a space among 10, and as 10 bytes of which two are not ASCII,
    // so there the length alone would pass. The second xor_word is sound in itself and fails only
    // as a repeat of the line the loop puts first.
    const BadFile cases[] = {
        {"login_key = 1dbfbe6580127ab432c6d997e78c48\n", "login_key is not 32 hex digits"},
        {"login_key = 1dbfbe6580127ab432c6d997e78c4828aa\n", "login_key is not 32 hex digits"},
        {"login_key = 1dbfbe6580127ab432c6d997e78c482g\n", "login_key is not 32 hex digits"},
        {"scramble_multiplier = 19b1f72\n", "scramble_multiplier is not 8 hex digits"},
        {"scramble_multiplier = 0x19b1f722\n", "scramble_multiplier is not 8 hex digits"},
        {"scramble_multiplier = 19b1 f722\n", "scramble_multiplier is not 8 hex digits"},
        {"scramble_digits = KxQmTzRvW\n", "scramble_digits is not 10 printable characters"},
        {"scramble_digits = KxQm zRvWp\n", "scramble_digits is not 10 printable characters"},
        {"scramble_digits = KxQm\xc3\xa9RvWp\n", "scramble_digits is not 10 printable characters"},
        {"xor_word = 90ae2338\n", "xor_word given twice"},
        {"login_kye = 00\n", "unknown key"},
        {"1dbfbe6580127ab432c6d997e78c4828\n", "not a key = value line"},
    };
    TempDir dir;
    for (const BadFile &c : cases) {
        // A capture for each case, so that a message of an earlier case cannot satisfy the search
        // of a later one.
        LogCapture log;
        // A sound line first: the refusal must not leak it either.
        std::string path = dir.Write("secrets.conf", std::string("xor_word = 90ae2338\n") + c.line);
        LOGIN_SECRETS secrets;
        // Filled with a non-zero pattern first, so that the zeros found below can only come from
        // the load itself.
        memset(&secrets, 0x77, sizeof(secrets));
        // No value is asked for, so the refusal comes from the bad line and not from a value left
        // out.
        EXPECT_EQ(LoadLoginSecretsFrom(path.c_str(), &secrets, 0), -1) << c.line;
        EXPECT_TRUE(IsCleared(secrets)) << c.line;
        std::string text = log.Text();
        EXPECT_NE(text.find(path + " line 2: " + c.logged), std::string::npos) << c.line << text;
        // The searches use the first characters of each value, so a log line that quotes only the
        // start of a value fails too.
        EXPECT_EQ(text.find("1dbfbe65"), std::string::npos) << text;
        EXPECT_EQ(text.find("19b1f7"), std::string::npos) << text;
        EXPECT_EQ(text.find("90ae23"), std::string::npos) << text;
        EXPECT_EQ(text.find("KxQm"), std::string::npos) << text;
        // The text of an unknown key is not repeated either. A secret typed in the place of a name
        // would otherwise reach the log.
        EXPECT_EQ(text.find("kye"), std::string::npos) << text;
    }
}

TEST(LoginSecrets, FilesOthersMayAccessAreRefused) {
    TempDir dir;
    // Read or write access for the group or for others is enough for a refusal: 0640 and 0604 give
    // reading, 0620 and 0602 writing, 0644 reading to both.
    for (unsigned mode : {0640u, 0604u, 0620u, 0602u, 0644u}) {
        LogCapture log;
        std::string path = dir.Write("secrets.conf", TestSecretsText(), mode);
        LOGIN_SECRETS secrets;
        EXPECT_EQ(LoadLoginSecretsFrom(path.c_str(), &secrets, 0), -1) << std::oct << mode;
        EXPECT_TRUE(IsCleared(secrets));
        std::string text = log.Text();
        EXPECT_NE(text.find(path + " is open to other users"), std::string::npos) << text;
        // The content is sound here, so this shows that the refusal for access rights does not
        // quote it.
        EXPECT_EQ(text.find("1dbfbe65"), std::string::npos) << text;
    }
    // The owner needs no write access: a file that is read-only for its owner and closed to
    // everyone else loads in full.
    std::string path = dir.Write("secrets.conf", TestSecretsText(), 0400);
    LOGIN_SECRETS secrets;
    EXPECT_EQ(LoadLoginSecretsFrom(path.c_str(), &secrets, kAll), 0);
}

TEST(LoginSecrets, MissingDirectoryAndOversizedFilesAreRefused) {
    TempDir dir;
    // One capture spans all loads of this test; the messages are searched together at the end.
    LogCapture log;
    LOGIN_SECRETS secrets;
    EXPECT_EQ(LoadLoginSecretsFrom((dir.Path() + "/absent.conf").c_str(), &secrets, 0), -1);
    EXPECT_EQ(LoadLoginSecretsFrom(dir.Path().c_str(), &secrets, 0), -1);
    // Null and empty paths are answered with the ordinary failure code.
    EXPECT_EQ(LoadLoginSecretsFrom(nullptr, &secrets, 0), -1);
    EXPECT_EQ(LoadLoginSecretsFrom("", &secrets, 0), -1);
    EXPECT_EQ(LoadLoginSecretsFrom(dir.Path().c_str(), nullptr, 0), -1);
    // 4096 bytes are accepted, 4097 refused.
    std::string fits = std::string(kKeyLine) + "#" + std::string(4096 - strlen(kKeyLine) - 2, 'c') + "\n";
    // 45 bytes of key line, the comment sign, 4049 filler characters and a line end make 4096. The
    // assertion guards this sum should kKeyLine change.
    ASSERT_EQ(fits.size(), 4096u);
    std::string path = dir.Write("big.conf", fits);
    EXPECT_EQ(LoadLoginSecretsFrom(path.c_str(), &secrets, LOGIN_SECRET_LOGIN_KEY), 0);
    // The extra byte is a blank line, which is valid in itself, so only the size can cause the
    // refusal.
    path = dir.Write("big.conf", fits + "\n");
    EXPECT_EQ(LoadLoginSecretsFrom(path.c_str(), &secrets, 0), -1);
    std::string text = log.Text();
    EXPECT_NE(text.find("absent.conf"), std::string::npos) << text;
    EXPECT_NE(text.find("is not a regular file"), std::string::npos) << text;
    EXPECT_NE(text.find("is larger than 4096 bytes"), std::string::npos) << text;
}

// The fault of the last load tells a missing file from a refused and a damaged one, with the path
// tried; a sound load clears it.
TEST(LoginSecrets, LastFaultTellsMissingRefusedAndDamagedFilesApart) {
    TempDir dir;
    const std::string sound = dir.Write("sound.conf", TestSecretsText());
    // Missing, refused and absent paths share error 35 and damaged files give 39, so the fault
    // says more than the error code. A path that leads through a regular file counts as not found,
    // like a plain missing name.
    const struct {
        const char *name;
        std::string path;
        LoginSecretsFault fault;
        int32_t error;
    } cases[] = {
        {"missing", dir.Path() + "/absent.conf", LOGIN_SECRETS_NOT_FOUND, 35},
        {"below a file", sound + "/below.conf", LOGIN_SECRETS_NOT_FOUND, 35},
        {"a directory", dir.Path(), LOGIN_SECRETS_REFUSED, 35},
        {"open to others", dir.Write("open.conf", TestSecretsText(), 0640), LOGIN_SECRETS_REFUSED, 35},
        {"malformed", dir.Write("bad.conf", "login_key = 00\n"), LOGIN_SECRETS_DAMAGED, 39},
        {"value left out", dir.Write("part.conf", "xor_word = 00000001\n"), LOGIN_SECRETS_DAMAGED, 39},
        {"too large", dir.Write("big.conf", std::string(5000, '#')), LOGIN_SECRETS_DAMAGED, 39},
        {"no path", "", LOGIN_SECRETS_NO_PATH, 35},
    };
    for (const auto &c : cases) {
        SCOPED_TRACE(c.name);
        LogCapture log;
        LOGIN_SECRETS secrets;
        // All values are asked for. That is what makes part.conf fail, as its single line is well
        // formed.
        EXPECT_EQ(LoadLoginSecretsFrom(c.path.c_str(), &secrets, kAll), -1);
        // The fault and the path belong to the latest load, so they are read before the next one
        // replaces them.
        EXPECT_EQ(GetLastLoginSecretsFault(), c.fault);
        EXPECT_EQ(std::string(GetLastLoginSecretsPath()), c.path);
        EXPECT_EQ(LoginSecretsFaultError(GetLastLoginSecretsFault()), c.error);
        if (c.fault == LOGIN_SECRETS_NOT_FOUND) {
            EXPECT_NE(log.Text().find(c.path + ": file not found"), std::string::npos) << log.Text();
        }
    }
    // The last round of the loop left a fault behind, so finding none after this load shows that
    // success resets it.
    LOGIN_SECRETS secrets;
    ASSERT_EQ(LoadLoginSecretsFrom(sound.c_str(), &secrets, kAll), 0);
    EXPECT_EQ(GetLastLoginSecretsFault(), LOGIN_SECRETS_SOUND);
    EXPECT_EQ(LoginSecretsFaultError(LOGIN_SECRETS_SOUND), 0);
    WipeLoginSecrets(&secrets);
}

// The steps climb from the weakest source to the strongest and then take the strongest away again.
// Environment and setting belong to the whole process, so each step builds on what the one before
// left.
TEST(LoginSecrets, FileIsFoundBySettingThenVariableThenConfigHome) {
    TempDir dir;
    char buffer[4096];
    // Must be gone first, since the variable would win over both config directories.
    unsetenv(kLoginSecretsFileVariable);
    setenv("XDG_CONFIG_HOME", dir.Path().c_str(), 1);
    ASSERT_EQ(GetLoginSecretsFile(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), dir.Path() + "/brevant/login_secrets.conf");

    unsetenv("XDG_CONFIG_HOME");
    setenv("HOME", "/home/someone", 1);
    ASSERT_EQ(GetLoginSecretsFile(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), "/home/someone/.config/brevant/login_secrets.conf");
    unsetenv("HOME");
    // With no setting, no variable and neither directory known there is no path to offer, and the
    // load below fails for the same reason.
    EXPECT_EQ(GetLoginSecretsFile(buffer, sizeof(buffer)), -1);
    LOGIN_SECRETS secrets;
    EXPECT_EQ(LoadLoginSecrets(&secrets, 0), -1);

    std::string fromVariable = dir.Write("variable.conf", "xor_word = 00000001\n");
    setenv(kLoginSecretsFileVariable, fromVariable.c_str(), 1);
    ASSERT_EQ(GetLoginSecretsFile(buffer, sizeof(buffer)), 0);
    EXPECT_EQ(std::string(buffer), fromVariable);
    ASSERT_EQ(LoadLoginSecrets(&secrets, LOGIN_SECRET_XOR_WORD), 0);
    // The two files differ only in this number, 1 or 2, which tells which of them was read.
    EXPECT_EQ(secrets.xorWord, 1u);

    std::string fromSetting = dir.Write("setting.conf", "xor_word = 00000002\n");
    ASSERT_EQ(SetLoginSecretsFile(fromSetting.c_str()), 0);
    ASSERT_EQ(LoadLoginSecrets(&secrets, LOGIN_SECRET_XOR_WORD), 0);
    EXPECT_EQ(secrets.xorWord, 2u);
    // The size equals the length of the path, one byte short of what the text and its zero byte
    // need.
    EXPECT_EQ(GetLoginSecretsFile(buffer, fromSetting.size()), -1) << "no room for the zero byte";

    // Null takes the setting back, and the variable, still set, counts again: the value returns
    // from 2 to 1.
    ASSERT_EQ(SetLoginSecretsFile(nullptr), 0);
    ASSERT_EQ(LoadLoginSecrets(&secrets, LOGIN_SECRET_XOR_WORD), 0);
    EXPECT_EQ(secrets.xorWord, 1u);
    // 4096 characters and a zero byte need 4097 bytes, and such a path is refused when it is set
    // and not only when it is used.
    EXPECT_EQ(SetLoginSecretsFile(std::string(4096, 'p').c_str()), -1);
    unsetenv(kLoginSecretsFileVariable);
}

}  // namespace
