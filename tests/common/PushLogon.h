// A simulated push device logged on through the library's listen server: the
// server started on 127.0.0.1 at a free port, the device's logon connection
// kept as its heart link, and the login the library gave it.
#ifndef PUSH_LOGON_H
#define PUSH_LOGON_H

#include <gtest/gtest.h>
#include <netinet/in.h>

#include "Brevant.h"
#include "DevSimPushDevice.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/usercontrol/UserCtrl.h"
#include "module/monitor/ListenEngine.h"

struct PushLogon {
    LONG listener = -1;  // the listen server (the test stops it)
    int heart = -1;      // the device's logon connection
    LONG user = -1;      // the login of the device
};

// Fails the test's assertions at the step that goes wrong; call it through
// ASSERT_NO_FATAL_FAILURE.
inline void LogOnPushDevice(const char *deviceId, const char *serial, PushLogon *out) {
    char local[] = "127.0.0.1";
    out->listener = NET_VIG_StartListen_V30(local, 0, nullptr, nullptr);
    SdkErrorCode error = -1;
    GetGlobalCtrl()->GetLastError(&error);
    ASSERT_GE(out->listener, 0) << error;
    QPR_ADDR_T bound{};
    ASSERT_EQ(GetListenEngine()->GetBoundAddress(out->listener, &bound), 0);
    sockaddr_storage server{};
    sockaddr_in *in = reinterpret_cast<sockaddr_in *>(&server);
    in->sin_family = AF_INET;
    in->sin_port = bound.port;
    in->sin_addr.s_addr = bound.addr4;
    devsim::PushDevice pusher(server, sizeof(sockaddr_in));

    devsim::PushLogonSpec spec;
    spec.deviceId = deviceId;
    spec.serial = serial;
    devsim::PushReply reply;
    out->heart = pusher.OpenLink(devsim::BuildPushLogonRequest(spec), &reply);
    ASSERT_GE(out->heart, 0);
    ASSERT_EQ(reply.status, 1);
    ASSERT_EQ(reply.content.size(), 28u);
    const std::vector<uint8_t> &c = reply.content;
    out->user = (LONG)((uint32_t)c[4] << 24 | c[5] << 16 | c[6] << 8 | c[7]);
    ASSERT_EQ(GetUserCtrl()->CheckUserIndex(out->user), 0);
}

#endif  // PUSH_LOGON_H
