// Shared pieces of the client tests: what the callbacks received, a scripted camera that
// answers the usual dialogue, and a fixture that starts the library and checks the log.
#pragma once

#include "Ferrocast.h"
#include "ScriptedRtspServer.h"

#include <gtest/gtest.h>

#include <atomic>
#include <condition_variable>
#include <functional>
#include <mutex>
#include <string>
#include <vector>

namespace ferrotest {

struct Message {
    int32_t session;
    int32_t code;
    int32_t value1;
    std::string data; // code 1: the whole record; code 11: the text
};

// Everything the callbacks of the library delivered. One per test process.
class Events {
public:
    static Events &Get();
    void Reset();
    void AddMessage(Message m);
    void AddPacket(int32_t value1, int32_t value2, const uint8_t *data, uint32_t length);
    bool WaitMessage(int32_t code, int timeoutMs, size_t count = 1);
    bool WaitPackets(size_t count, int timeoutMs);
    std::vector<Message> Messages();
    std::vector<Message> MessagesOf(int32_t code);
    std::vector<std::vector<uint8_t>> Packets();
    std::vector<std::pair<int32_t, int32_t>> PacketValues();

private:
    std::mutex m_lock;
    std::condition_variable m_cv;
    std::vector<Message> m_messages;
    std::vector<std::vector<uint8_t>> m_packets;
    std::vector<std::pair<int32_t, int32_t>> m_values;
};

int32_t RecordMessage(int32_t session, int32_t code, void *data, int32_t value1, int32_t value2, void *value3);
int32_t RecordData(int32_t session, int32_t value1, int32_t value2, uint8_t *packet, uint32_t length);

// The 40-byte header that the scripted camera announces (RTP MPEG-PS, 512x512, 25 fps).
std::vector<uint8_t> CameraHeader();
std::string Hex(const std::vector<uint8_t> &bytes, bool upper);
std::string Base64(const std::string &text);
std::string Md5Hex(const std::string &text);

// "RTSP/1.0 <status>" reply with the request's CSeq, extra header lines and a body.
std::string Reply(const Request &req, int status, const std::string &reason, const std::string &headers = "",
                  const std::string &body = "");

// A camera that answers OPTIONS, DESCRIBE, SETUP, PLAY, GET_PARAMETER and TEARDOWN, and after
// PLAY sends its packets on the transport the client asked for. Fields may be changed before
// the handler runs; override, when set, answers a request first (return true when it did). Once
// the server runs, the override is changed only through SetOverride: the server's thread reads
// it for every request.
struct CameraScript {
    std::string sdp;
    std::string publicMethods = "OPTIONS, DESCRIBE, SETUP, PLAY, TEARDOWN, GET_PARAMETER";
    std::string session = "5A5A0001;timeout=60";
    std::string setupSsrc;       // ssrc= text in the SETUP reply ("" none)
    std::string multicastGroup = "239.255.42.17";
    uint32_t ssrc = 0x11223344;
    int packetsAfterPlay = 3;
    size_t payloadBytes = 200;
    bool answerTeardown = true;
    std::function<bool(Connection &, const Request &)> override;

    CameraScript();
    void SetOverride(std::function<bool(Connection &, const Request &)> answer);
    ScriptedRtspServer::Handler Handler();
    // Packets the camera sent (RTP bytes, without '$' prefixes).
    std::vector<std::vector<uint8_t>> Sent();

    std::mutex lock;
    std::vector<std::vector<uint8_t>> sent;
    std::string clientPorts; // from the UDP SETUP
    bool multicastMode = false;
};

// Sends one datagram from 127.0.0.1 to the port on 127.0.0.1.
void SendUdpForTest(int port, const std::vector<uint8_t> &packet);

// Sends the packets to the group through the loopback interface.
void SendMulticast(const std::string &group, int port, const std::vector<std::vector<uint8_t>> &packets);

std::string DefaultSdp(const std::string &streamHeaderLine, const std::string &rtpmap);

class FerrocastTest : public ::testing::Test {
protected:
    void SetUp() override;
    void TearDown() override;
    std::vector<std::string> LogLines();
    // Lines of the library's log that must never appear (credentials); checked at tear-down.
    std::vector<std::string> m_secrets;
    int32_t m_session = -1;
};

} // namespace ferrotest
