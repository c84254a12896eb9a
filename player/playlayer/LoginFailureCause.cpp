/*
 * Explains the two login errors that stem from the secrets file and returns an empty text for the
 * rest. LoginFailureCause finds the path through LoginSecretsFilePath, then inspects the file
 * itself, as the error number alone doesn't tell a missing file from a refused one.
 */
#include "playlayer/LoginFailureCause.h"

#include <sys/stat.h>

#include <cerrno>
#include <cstdlib>

std::string LoginSecretsFilePath()
{
    const char *variable = std::getenv("BREVANT_SECRETS_FILE");
    if (variable != nullptr && variable[0] != '\0') return variable;
    const char *config = std::getenv("XDG_CONFIG_HOME");
    // A relative directory here or in HOME is skipped and the next choice tried; the first
    // variable is taken as it stands.
    if (config != nullptr && config[0] == '/') return std::string(config) + "/brevant/login_secrets.conf";
    const char *home = std::getenv("HOME");
    if (home != nullptr && home[0] == '/') return std::string(home) + "/.config/brevant/login_secrets.conf";
    return std::string();
}

std::string LoginFailureCause(DWORD error)
{
    if (error != kLoginErrorSecretsFile && error != kLoginErrorSecretsFormat) return std::string();
    const std::string path = LoginSecretsFilePath();
    const std::string nothingSent = " Nothing was sent to the device.";
    if (path.empty())
        return "No login secrets file is named: set BREVANT_SECRETS_FILE or HOME." + nothingSent;
    const std::string file = "Login secrets file " + path + ": ";
    if (error == kLoginErrorSecretsFormat)
        return file + "damaged (a malformed line or a missing value)." + nothingSent;
    // The library could not use the file; the file itself tells which way.
    struct stat info;
    if (stat(path.c_str(), &info) != 0)
        return file + (errno == ENOENT || errno == ENOTDIR ? "file not found." : "cannot be read.") + nothingSent;
    if (!S_ISREG(info.st_mode)) return file + "not a regular file." + nothingSent;
    // Any group or other permission bit counts: 0640 leaves 0040 and is reported, 0600 leaves 0
    // and falls through to the general text.
    if ((info.st_mode & (S_IRWXG | S_IRWXO)) != 0)
        return file + "refused, other users may read it (make it 0600)." + nothingSent;
    return file + "cannot be read." + nothingSent;
}
