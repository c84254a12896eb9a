/*
 * The device login dialog's settings kept in the player's settings store.
 */
#ifndef VV_PLAYER_STORE_LOGIN_DLG_SETTINGS_H
#define VV_PLAYER_STORE_LOGIN_DLG_SETTINGS_H

#include "app/SettingsStore.h"
#include "dialogs/LoginDlgSettings.h"

/* Connects the login dialog's settings interface to the player's settings store: reads and writes
   go straight through to the store, and nothing is cached here. */
class CStoreLoginDlgSettings : public ILoginDlgSettings {
public:
    explicit CStoreLoginDlgSettings(const CSettingsStore &store) : m_store(store) {}

    std::string ReadDeviceIP() override
    {
        std::string address;
        /* A failed read gives an empty address, whatever the call left in the local string. */
        if (!m_store.ReadString(kSettingDeviceIP, &address))
            return std::string();
        return address;
    }
    void WriteDeviceIP(const std::string &address) override
    {
        m_store.OpenOrCreate();
        m_store.WriteString(kSettingDeviceIP, address);
    }
    std::string DefaultLoginPassword() override { return m_store.GetDefaultLoginPassword(); }

private:
    /* Held by reference, so the store must outlive this object. */
    const CSettingsStore &m_store;
};

#endif
