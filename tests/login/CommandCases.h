// Table-driven tests of the exports that send one device command: each case
// is an export call with the command and request bytes it must send, the
// device's scripted reply, the result and last error it must give and a
// check of the caller's record afterwards.
#ifndef COMMAND_CASES_H
#define COMMAND_CASES_H

#include <gtest/gtest.h>

#include <functional>
#include <vector>

#include "Brevant.h"
#include "DevSim.h"
#include "LoginTestUtil.h"

namespace cmdcase {

using logintest::Bytes;

struct Case {
    const char *name;
    std::function<BOOL(LONG)> call;
    uint32_t command;               // 0: nothing may be sent
    Bytes request;
    Bytes reply;
    BOOL result;
    int error;
    std::function<void()> check;    // run after the call, failed or not
    uint32_t status = 1;            // the device's status of the reply
};

// The device answers `command` with `content` and `status`.
inline void Script(devsim::Simulator &sim, uint32_t command, const Bytes &content, uint32_t status = 1) {
    devsim::Reply reply;
    reply.status = status;
    reply.content = content;
    sim.SetReply(command, reply);
}

// Runs every case as user `u` against `sim`; `beforeCall`, when given, runs
// right before each call.
inline void RunCases(devsim::Simulator &sim, LONG u, const std::vector<Case> &cases,
                     const std::function<void()> &beforeCall = nullptr) {
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        if (c.command) Script(sim, c.command, c.reply, c.status);
        const size_t before = sim.Requests().size();
        if (beforeCall) beforeCall();
        EXPECT_EQ(c.call(u), c.result);
        EXPECT_EQ(logintest::LastError(), c.error);
        const std::vector<devsim::Request> sent = sim.Requests();
        if (!c.command) {
            EXPECT_EQ(sent.size(), before) << "nothing may be sent";
        } else if (sent.size() == before + 1) {
            EXPECT_EQ(sent.back().command, c.command);
            EXPECT_EQ(sent.back().content, c.request);
        } else {
            ADD_FAILURE() << "one request expected, " << sent.size() - before << " sent";
        }
        if (c.check) c.check();
    }
}

}  // namespace cmdcase

#endif  // COMMAND_CASES_H
