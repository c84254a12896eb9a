/*
 * The player's command line (see StartOptions.h).
 */
#include "app/StartOptions.h"

#include <cstring>

namespace {

enum class Field { None, Live, Port, User, Channel };

struct OptionName {
    const char *name;
    Field field;
};

constexpr OptionName kOptions[] = {
    {"--live", Field::Live}, {"--port", Field::Port}, {"--user", Field::User}, {"--channel", Field::Channel}};

/* The option an argument names ("--port" or "--port=..."), and where an attached value starts. */
Field OptionOf(const char *arg, const char **attached)
{
    *attached = nullptr;
    // The loop ends at the first name that matches in full, and an unknown argument falls out of
    // it as None, with attached still null.
    for (const OptionName &option : kOptions) {
        const size_t length = std::strlen(option.name);
        if (std::strncmp(arg, option.name, length) != 0)
            continue;
        // The character after the matched name decides: "--port" and "--port=554" are taken, while
        // "--portable" goes on to the next name.
        if (arg[length] == '\0')
            return option.field;
        if (arg[length] == '=') {
            *attached = arg + length + 1;
            return option.field;
        }
    }
    return Field::None;
}

bool IsPasswordOption(const char *arg)
{
    // Ten is the length of "--password". Once ten characters match, arg[10] is at worst the
    // terminator, so the index stays inside the string.
    return std::strncmp(arg, "--password", 10) == 0 && (arg[10] == '\0' || arg[10] == '=');
}

} // namespace

bool ParseStartOptions(int argc, char **argv, StartOptions *options, std::string *error)
{
    *options = StartOptions();
    // The defaults go through the same conversion as typed values, so later checks see one form
    // for both.
    options->login.port = ParseFieldInteger(kDefaultLoginPort);
    options->login.userName = kDefaultLoginUserName;
    options->login.channel = ParseFieldInteger(kDefaultLoginChannel);
    // Judged after the loop so that order does not matter: "--port 554 --live host" is accepted.
    bool liveOnly = false;
    for (int i = 1; i < argc; ++i) {
        const char *arg = argv[i];
        if (arg == nullptr)
            continue;
        // Has to come before OptionOf, which answers None for this name and would let it be
        // skipped silently.
        if (IsPasswordOption(arg)) {
            *error = "the password is not taken from the command line; the player uses its DefaultLoginPassword "
                     "setting";
            return false;
        }
        const char *attached = nullptr;
        const Field field = OptionOf(arg, &attached);
        if (field == Field::None) {
            // The first plain argument wins and later ones are dropped. An empty argument leaves
            // the file empty, so a following one can still fill it.
            if (arg[0] != '-' && options->file.empty())
                options->file = arg;
            continue;
        }
        const char *value = attached;
        // "--user=" gives an empty but non-null value, so it does not consume the next argument.
        if (value == nullptr) {
            if (i + 1 >= argc || argv[i + 1] == nullptr) {
                *error = std::string("option ") + arg + " needs a value";
                return false;
            }
            // Stepping i keeps the value from being read again as a file or an option. It is taken
            // even when it starts with '-'.
            value = argv[++i];
        }
        switch (field) {
        case Field::Live:
            options->live = true;
            options->login.address = value;
            break;
        case Field::Port:
            options->login.port = ParseFieldInteger(value);
            liveOnly = true;
            break;
        case Field::User:
            options->login.userName = value;
            liveOnly = true;
            break;
        case Field::Channel:
            options->login.channel = ParseFieldInteger(value);
            liveOnly = true;
            break;
        case Field::None:
            break;
        }
    }
    if (liveOnly && !options->live) {
        *error = "--port, --user and --channel go with --live";
        return false;
    }
    if (options->live && !options->file.empty()) {
        *error = "a file and --live cannot be opened together";
        return false;
    }
    return true;
}
