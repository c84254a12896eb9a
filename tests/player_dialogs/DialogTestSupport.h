// Shared helpers of the dialog tests: the application on the private X server, the English string
// source, fakes of the view controller and of the login settings, and a recorder of message boxes.
#ifndef VV_TESTS_PLAYER_DIALOGS_SUPPORT_H
#define VV_TESTS_PLAYER_DIALOGS_SUPPORT_H

#include "dialogs/CfgDlgController.h"
#include "dialogs/DialogLook.h"
#include "dialogs/LoginDlgSettings.h"

#include "VeyStrSrc.h"

#include <QString>
#include <QWidget>

#include <functional>
#include <string>
#include <vector>

// The English texts, as the player selects them at start-up.
CVeyStrSrc &EnglishStrings();

// Delivers waiting events until the condition holds or the time is up; the condition's last value.
bool ProcessUntil(const std::function<bool()> &condition, int timeoutMs);

// Repaints the two strips of a shown dialog, lets every posted message run and expects the strips
// to have painted only a few times: the messages they post after painting start no endless repainting.
void ExpectStripPaintsSettle(QWidget &topStrip, QWidget &bottomStrip);

// Records every text the dialog would show in a message box.
struct MessageBoxRecorder {
    std::vector<QString> texts;
    DlgMessageBox Box()
    {
        return [this](QWidget *, const QString &text) { texts.push_back(text); };
    }
};

// The part of the view controller the circle-fitting dialog uses, scripted.
class FakeCfgController : public ICfgDlgController {
public:
    int playState = 1;
    int sourceKind = 0;
    bool getResult = true;
    bool setResult = true;
    float circle[4] = {0.25f, 0.75f, 0.125f, 0.875f};
    std::vector<std::vector<float>> sets;

    int GetPlayState() const override { return playState; }
    int GetSourceKind() const override { return sourceKind; }
    bool GetCircleParam(float *out) override
    {
        if (!getResult)
            return false;
        for (int i = 0; i < 4; ++i)
            out[i] = circle[i];
        return true;
    }
    bool SetCircleParam(const float *in) override
    {
        sets.emplace_back(in, in + 4);
        if (!setResult)
            return false;
        for (int i = 0; i < 4; ++i)
            circle[i] = in[i];
        return true;
    }
};

// Login settings in memory; every write is recorded.
class FakeLoginSettings : public ILoginDlgSettings {
public:
    std::string deviceIP;
    std::string defaultPassword = kDefaultLoginPassword;
    std::vector<std::string> writes;

    std::string ReadDeviceIP() override { return deviceIP; }
    void WriteDeviceIP(const std::string &address) override
    {
        writes.push_back(address);
        deviceIP = address;
    }
    std::string DefaultLoginPassword() override { return defaultPassword; }
};

#endif
