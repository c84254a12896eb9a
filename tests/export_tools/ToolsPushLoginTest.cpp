// A device that logged on through the library's listen server takes its
// configuration file in one command over its heart link: the file's length as
// a big-endian word, then the file.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimHeartLink.h"
#include "PrivateSecrets.h"
#include "PushLogon.h"
#include "base/codec/LoginSecrets.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "module/cms/CheckProxy.h"

namespace {

using Bytes = std::vector<uint8_t>;
// Bounds in milliseconds both waits on the simulated device, so a command or a close that does not
// come fails the test instead of hanging it.
constexpr uint32_t kGuardMs = 20000;
constexpr uint32_t kCmdSetConfigFile = 0x20A01;

SdkErrorCode LastError() {
    // Starting from -1 keeps a GetLastError call that writes nothing from passing for error 0.
    SdkErrorCode code = -1;
    GetGlobalCtrl()->GetLastError(&code);
    return code;
}

LONG CALLBACK OnRegister(LONG, char *, void *response, void *) {
    if (response) memset(response, 0, 3);  // the default heartbeat period and count
    return 0;
}

TEST(ToolsPushLogin, ConfigurationFileGoesInOneCommandOverTheHeartLink) {
    ASSERT_TRUE(NET_VIG_Init());
    PrivateSecrets secrets;
    ASSERT_EQ(SetLoginSecretsFile(secrets.Path().c_str()), 0);
    // One hour, far longer than the test's waits, keeps the periodic check from running in
    // between; the default period goes back in at the end.
    GetCheckProxy()->SetTickPeriod(3600 * 1000);
    ASSERT_TRUE(NET_VIG_SetRegisterCallBack(&OnRegister, nullptr));
    PushLogon logon;
    ASSERT_NO_FATAL_FAILURE(LogOnPushDevice("push-tools-1", "SERIAL-TOOLS-1", &logon));
    const LONG listener = logon.listener;
    const LONG user = logon.user;
    devsim::HeartLinkDevice device(logon.heart);
    // The answer has to be in place before the export sends the command.
    device.SetReply(kCmdSetConfigFile, {devsim::HeartLinkAnswer::Reply, 1, {}});

    char dir[] = "/tmp/tools-push-XXXXXX";
    ASSERT_NE(mkdtemp(dir), nullptr);
    const std::string path = std::string(dir) + "/device.cfg";
    // 300 is 0x012C, so the length word has two different non-zero bytes and a wrong byte order
    // would show.
    Bytes file(300);
    // The cast wraps at 256: byte 19 is 247, byte 20 is 260 - 256 = 4.
    for (size_t i = 0; i < file.size(); ++i) file[i] = (uint8_t)(i * 13);
    {
        // The inner scope closes the stream, which flushes the file before the export opens it by
        // path.
        std::ofstream out(path, std::ios::binary);
        out.write(reinterpret_cast<const char *>(file.data()), (std::streamsize)file.size());
    }
    EXPECT_TRUE(NET_VIG_SetConfigFile(user, path.c_str())) << LastError();
    EXPECT_EQ(LastError(), 0u);
    ASSERT_TRUE(device.WaitForCommands(1, kGuardMs));
    const devsim::HeartLinkMessage sent = device.Commands()[0];
    Bytes expected = {0x00, 0x00, 0x01, 0x2C};
    expected.insert(expected.end(), file.begin(), file.end());
    EXPECT_EQ(sent.command, kCmdSetConfigFile);
    EXPECT_EQ(sent.content, expected);

    unlink(path.c_str());
    rmdir(dir);
    // Logging out comes first because the device must see its link close while the listener is
    // still up.
    EXPECT_TRUE(NET_VIG_Logout_V30(user));
    EXPECT_TRUE(device.WaitClientClosed(kGuardMs));
    EXPECT_TRUE(NET_VIG_StopListen_V30(listener));
    NET_VIG_SetRegisterCallBack(nullptr, nullptr);
    GetCheckProxy()->SetTickPeriod(CheckProxy::kDefaultTickMs);
    SetLoginSecretsFile(nullptr);
    NET_VIG_Cleanup();
}

}  // namespace
