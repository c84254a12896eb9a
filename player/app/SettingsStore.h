/*
 * CSettingsStore: the player's typed settings, kept between runs in a small
 * INI-like file (one value a line, each with its type):
 *
 *   [Software\VeyVistrel]
 *   "CurViewMode"=dword:00000004
 *   "DeviceIP"="10.1.2.3"
 *
 * The file lives in $XDG_CONFIG_HOME/veyvistrel/ (~/.config/veyvistrel/ when
 * the variable is unset or not absolute) and is readable by its user only.
 * Every call reads (and a write rewrites) the file, so separate stores of the
 * same file always agree. A read succeeds only for a present value of the
 * asked type; a value of another type, or a line that does not parse, is
 * ignored. Writing replaces the file atomically.
 */
#ifndef VV_PLAYER_SETTINGS_STORE_H
#define VV_PLAYER_SETTINGS_STORE_H

#include "PlatformTypes.h"

#include <string>

/* Value names of the player's settings. */
constexpr const char *kSettingCurViewMode = "CurViewMode";
constexpr const char *kSettingCurPlacingType = "CurPlacingType";
constexpr const char *kSettingDeviceIP = "DeviceIP";
/* Password the device login dialog pre-fills; never traced or logged. */
constexpr const char *kSettingDefaultLoginPassword = "DefaultLoginPassword";
constexpr const char *kDefaultLoginPasswordValue = "60817";

class CSettingsStore {
public:
    /* The store of the player's settings file at its default place. */
    CSettingsStore();
    /* A store over the given file. */
    explicit CSettingsStore(std::string filePath);

    /* $XDG_CONFIG_HOME/veyvistrel/VeyVistrel.ini (or under ~/.config). */
    static std::string DefaultPath();

    const std::string &Path() const { return m_path; }

    /*
     * Makes sure the file exists (the folder and an empty file are created
     * when missing), as opening the key does; false when it cannot be made.
     */
    bool OpenOrCreate() const;

    /* False (value untouched) when the file or value is missing or the value is not a DWORD. */
    bool ReadDword(const char *name, DWORD *value) const;
    /* False (value untouched) when the file or value is missing or the value is not a string. */
    bool ReadString(const char *name, std::string *value) const;
    bool WriteDword(const char *name, DWORD value) const;
    /* Strings hold no line breaks or zero bytes; such a string is refused. */
    bool WriteString(const char *name, const std::string &value) const;

    /* The DefaultLoginPassword setting, or its default when it is not set as a string. */
    std::string GetDefaultLoginPassword() const;

private:
    std::string m_path;
};

#endif /* VV_PLAYER_SETTINGS_STORE_H */
