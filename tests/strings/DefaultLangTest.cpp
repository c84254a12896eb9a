// The default language taken from the locale variables of the environment.
#include "StringTestSupport.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <memory>
#include <optional>
#include <string>

using lexvane_test::Signature;

namespace {

// Sets (or unsets, for nullptr) one environment variable for the life of the object.
class ScopedEnv {
public:
    // Sets the three locale variables for each row, builds a CVeyStrSrc while they are in force
    // and takes all its texts as one signature. A second object, given its language explicitly
    // through fSetLangue, supplies the signature to match, so the test compares texts and not a
    // language number. ScopedEnv keeps the previous value and puts it back on destruction, so one
    // row cannot influence the next.
    ScopedEnv(const char *name, const char *value) : name_(name)
    {
        // The old value is copied, because a later setenv may invalidate the pointer from getenv.
        if (const char *old = std::getenv(name))
            old_ = old;
        if (value != nullptr)
            setenv(name, value, 1);
        else
            unsetenv(name);
    }
    ~ScopedEnv()
    {
        // An empty optional means the variable did not exist before. One that existed with an
        // empty value is set to empty again.
        if (old_)
            setenv(name_, old_->c_str(), 1);
        else
            unsetenv(name_);
    }
    // A copy would restore the variable a second time, possibly too early.
    ScopedEnv(const ScopedEnv &) = delete;
    ScopedEnv &operator=(const ScopedEnv &) = delete;

private:
    // Only the pointer is kept, so the name must outlive the object; the test passes literals.
    const char *name_;
    std::optional<std::string> old_;
};

struct LocaleCase {
    const char *lcAll;
    const char *lcMessages;
    const char *lang;
    WORD expected;
};

void PrintTo(const LocaleCase &c, std::ostream *os)
{
    // The null check comes first, since a std::string cannot be built from a null pointer.
    auto show = [](const char *v) { return v ? std::string("\"") + v + "\"" : std::string("unset"); };
    *os << "LC_ALL=" << show(c.lcAll) << " LC_MESSAGES=" << show(c.lcMessages) << " LANG=" << show(c.lang);
}

class DefaultLang : public ::testing::TestWithParam<LocaleCase> {};

} // namespace

TEST_P(DefaultLang, FollowsTheLocaleVariables)
{
    const LocaleCase &c = GetParam();
    std::string fromEnvironment;
    {
        ScopedEnv lcAll("LC_ALL", c.lcAll);
        ScopedEnv lcMessages("LC_MESSAGES", c.lcMessages);
        ScopedEnv lang("LANG", c.lang);
        // Construction and reading both happen before the closing brace, where the guards restore
        // the environment.
        auto source = std::make_unique<CVeyStrSrc>();
        fromEnvironment = Signature(*source);
    }
    auto reference = std::make_unique<CVeyStrSrc>();
    reference->fSetLangue(c.expected);
    EXPECT_EQ(fromEnvironment, Signature(*reference));
}

INSTANTIATE_TEST_SUITE_P(Locales, DefaultLang, ::testing::Values(
    // Chinese: sublanguage 2 (mainland) is simplified, every other one traditional.
    LocaleCase{nullptr, nullptr, "zh_CN.UTF-8", 2052},
    LocaleCase{nullptr, nullptr, "zh_CN.GB18030", 2052},
    LocaleCase{nullptr, nullptr, "zh_CN", 2052},
    LocaleCase{nullptr, nullptr, "zh_TW.UTF-8", 1028},
    LocaleCase{nullptr, nullptr, "zh_HK.UTF-8", 1028},
    LocaleCase{nullptr, nullptr, "zh_SG.UTF-8", 1028},
    LocaleCase{nullptr, nullptr, "zh", 1028},
    // French in any country.
    LocaleCase{nullptr, nullptr, "fr_FR.UTF-8", 1036},
    LocaleCase{nullptr, nullptr, "fr_CA.UTF-8", 1036},
    LocaleCase{nullptr, nullptr, "fr_BE@euro", 1036},
    LocaleCase{nullptr, nullptr, "fr", 1036},
    // Everything else is English.
    LocaleCase{nullptr, nullptr, "en_US.UTF-8", 1033},
    LocaleCase{nullptr, nullptr, "de_DE.UTF-8", 1033},
    LocaleCase{nullptr, nullptr, "C.UTF-8", 1033},
    LocaleCase{nullptr, nullptr, "POSIX", 1033},
    LocaleCase{nullptr, nullptr, "", 1033},
    LocaleCase{nullptr, nullptr, nullptr, 1033},
    LocaleCase{nullptr, nullptr, "frisian", 1033},
    // LC_ALL before LC_MESSAGES before LANG; empty values do not count.
    LocaleCase{"fr_FR.UTF-8", "zh_TW.UTF-8", "zh_CN.UTF-8", 1036},
    LocaleCase{"en_GB.UTF-8", nullptr, "fr_FR.UTF-8", 1033},
    LocaleCase{nullptr, "zh_CN.UTF-8", "fr_FR.UTF-8", 2052},
    LocaleCase{"", "zh_TW.UTF-8", "fr_FR.UTF-8", 1028},
    LocaleCase{"", "", "fr_FR.UTF-8", 1036}));
