/*
 * The settings the device login dialog reads and writes: the last device
 * address ("DeviceIP") and the password it pre-fills (DefaultLoginPassword).
 * The dialog never writes a password anywhere.
 */
#ifndef VV_PLAYER_LOGIN_DLG_SETTINGS_H
#define VV_PLAYER_LOGIN_DLG_SETTINGS_H

#include <string>

/* The pre-filled password when the setting holds no value of its own. */
constexpr const char *kDefaultLoginPassword = "60817";
/* Longest address text read back from the settings, in characters. */
constexpr size_t kMaxStoredDeviceIP = 259;

class ILoginDlgSettings {
public:
    virtual ~ILoginDlgSettings() = default;
    /* The last address entered; empty when there is none or the value is not a string. */
    virtual std::string ReadDeviceIP() = 0;
    /* Stores the address; a failure is silent. */
    virtual void WriteDeviceIP(const std::string &address) = 0;
    /* The password the dialog pre-fills. */
    virtual std::string DefaultLoginPassword() = 0;
};

#endif
