// The ability export against simulated devices that answer an ability query,
// refuse it, or answer it only in part: the device's own text, the answer
// built from the library's templates with the device's counts, or the
// template merged with the partial answer; the binary compression lists;
// and the device record the builders read.
#include <gtest/gtest.h>
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "Brevant.h"
#include "DevSimAbility.h"
#include "DevSimConfig.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"
#include "ability/AbilityAnalyze.h"

namespace {

using devsim::LoginConfig;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;
using configtest::Put;

// The device record of configuration command 1100 as the device sends it:
// serial number, software version 3.1, build date 2012-03-04, 3 disks,
// device type 31, 6 channels from channel 1.
Bytes DeviceRecordWire(uint8_t type = 31, const char *name = "") {
    // Bytes that nothing below sets stay zero. The first word, 0xB4, is the record's own size of
    // 180, stored big-endian like the other words.
    Bytes wire(180, 0);
    Put(wire, 0, "000000B4");
    memcpy(wire.data() + 4, "recorder", 8);
    memcpy(wire.data() + 44, "SN-REC-0042", 11);
    Put(wire, 92, "03010000");  // software version
    Put(wire, 96, "07DC0304");  // build date
    Put(wire, 122, "03");       // disks
    // The type is held twice, here in one byte and at 138 in 16 bits. With 31 here the library
    // reports 31; with 0 it falls back to the 0x0123 at 138.
    wire[123] = type;
    Put(wire, 124, "0601");     // channels, first channel
    Put(wire, 138, "0123");     // 16-bit device type
    // The terminator is not copied; the zero fill ends the name. The name must fit the 40 bytes
    // from here to the end of the record.
    memcpy(wire.data() + 140, name, strlen(name));
    return wire;
}

// Follows a path such as "A/B/C" one child element at a time, starting at the document, so the
// first part must name the root element. A missing step does not stop the walk, because a TinyXML
// handle stays empty through further lookups.
std::string TextAt(const std::string &xml, const std::string &path) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    TiXmlHandle h(&doc);
    size_t start = 0;
    for (;;) {
        const size_t slash = path.find('/', start);
        h = h.FirstChildElement(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start).c_str());
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    TiXmlElement *e = h.ToElement();
    // An element that is missing and one that is there without text give different results, so a
    // test can tell a removed element from an empty one.
    if (!e) return "<absent>";
    return e->GetText() ? e->GetText() : "";
}

// Gives "<absent>" both when the text has no root element and when the root lacks the attribute,
// so a broken answer fails a comparison instead of crashing the test.
std::string RootAttribute(const std::string &xml, const char *name) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    const char *v = doc.RootElement() ? doc.RootElement()->Attribute(name) : nullptr;
    return v ? v : "<absent>";
}

const char *const kFullAnswer =
    "<BasicCapability><HardwareCapability><SDNum>2</SDNum><VideoInNum>6</VideoInNum></HardwareCapability>"
    "<SoftwareCapability><MaxLoginNum>12</MaxLoginNum></SoftwareCapability></BasicCapability>";

// Logs in to a simulated device made of two parts: a store that serves the device record and a
// responder that answers ability queries. A test calls LoginTo first, since that creates both
// parts, then sets answers with Answer, chooses emulation with Emulate and queries with Ask. A
// responder given no answer for a type refuses it.
class AbilityExport : public logintest::LoginTest {
protected:
    void SetUp() override {
        // The package built from the repository's templates.
        AbilityAnalyzeTestSetDirectory(VV_BINARY_DIR "/lib");
        LoginTest::SetUp();
    }
    void TearDown() override {
        // The reverse of SetUp: the base fixture ends while the template directory is still set,
        // so nothing it tears down sees another directory.
        LoginTest::TearDown();
        AbilityAnalyzeTestSetDirectory(nullptr);
    }
    // Starts the device and gives it its record and its responder before logging in, so that a
    // query made during or after the login finds both in place. A failed login is only reported
    // here, since a function that returns a value cannot use ASSERT; callers therefore check the
    // handle themselves before going on.
    LONG LoginTo(const Bytes &record = DeviceRecordWire()) {
        LoginConfig config;
        config.deviceVersion = 0x04012E05;
        config.content = devsim::LoginContentWithAbility("SN-REC-0042", 6, 31, 0, 0, 0);
        StartDevice(config);
        m_store = devsim::ConfigStore::Create();
        // The two commands read and write the same record. What the set call sends is found again
        // under 0x1110C2, which the round trip in DeviceRecordOfCommand1100 relies on.
        m_store->AddRecord(0x1110C2, 0x1110C3, false);
        m_store->Install(*m_sim);
        m_store->Store(0x1110C2, 0, record);
        m_device = devsim::AbilityResponder::Create();
        m_device->Install(*m_sim);
        LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    // Byte 0 of the 512-byte local configuration switches emulation. The whole configuration is
    // replaced, so other settings made before this call are lost.
    static void Emulate(bool on) {
        uint8_t config[512];
        memset(config, 0, sizeof config);
        config[0] = on ? 1 : 0;
        ASSERT_TRUE(NET_VIG_SetSDKLocalConfig(config));
    }
    struct Result {
        BOOL ok;
        SdkErrorCode error;
        std::string text;
    };
    // Makes one ability query and gathers the outcome, reading the error before another library
    // call can replace it. The buffer is one byte longer than the length passed on: with 200,
    // index 200 must still hold Q afterwards. An output the call left alone would read as a run of
    // Qs, so an empty text proves that the call cleared it.
    Result Ask(LONG u, DWORD type, const char *in = nullptr, DWORD outLen = 65536) {
        std::vector<char> out(outLen + 1, 'Q');
        Result r;
        r.ok = NET_VIG_GetDeviceAbility(u, type, const_cast<char *>(in), in ? (DWORD)strlen(in) : 0, out.data(),
                                         outLen);
        r.error = LastError();
        // The length is bounded because an answer that fills the buffer need not end in a zero
        // byte.
        r.text.assign(out.data(), strnlen(out.data(), outLen));
        EXPECT_EQ(out[outLen], 'Q') << "nothing written behind the output";
        return r;
    }
    std::shared_ptr<devsim::ConfigStore> m_store;
    std::shared_ptr<devsim::AbilityResponder> m_device;
};

TEST_F(AbilityExport, DeviceRecordOfCommand1100) {
    const LONG u = LoginTo(DeviceRecordWire(31, ""));
    ASSERT_GE(u, 0);
    uint8_t api[180];
    DWORD returned = 0;
    ASSERT_TRUE(NET_VIG_GetDVRConfig(u, 1100, 0, api, sizeof api, &returned)) << LastError();
    EXPECT_EQ(returned, 180u);
    uint32_t u32;
    // The words are copied out because the buffer is a plain byte array with no promise of
    // alignment. The device's big-endian words must arrive in host order, as 180 does here.
    memcpy(&u32, api, 4);
    EXPECT_EQ(u32, 180u);
    memcpy(&u32, api + 92, 4);
    EXPECT_EQ(u32, 0x03010000u);
    memcpy(&u32, api + 96, 4);
    EXPECT_EQ(u32, 0x07DC0304u);
    EXPECT_EQ(std::string(reinterpret_cast<char *>(api + 44)), "SN-REC-0042");
    EXPECT_EQ(api[122], 3);
    EXPECT_EQ(api[123], 31);
    EXPECT_EQ(api[124], 6);
    uint16_t wide;
    memcpy(&wide, api + 138, 2);
    EXPECT_EQ(wide, 31) << "the one-byte type stands for the 16-bit one";
    const std::string name = GetGlobalCtrl()->GetDeviceTypeName(31);
    // A name of 24 characters fills its field without a terminator, so both sides are limited to
    // 24.
    EXPECT_EQ(std::string(reinterpret_cast<char *>(api + 140), strnlen(reinterpret_cast<char *>(api + 140), 24)),
              name.substr(0, 24)) << "an empty name becomes the library's name of the type";

    // The record is replaced while the session is open, so this read passes only if the library
    // asks the device again instead of reusing the first record.
    m_store->Store(0x1110C2, 0, DeviceRecordWire(0, "own name"));
    ASSERT_TRUE(NET_VIG_GetDVRConfig(u, 1100, 0, api, sizeof api, &returned));
    memcpy(&wide, api + 138, 2);
    EXPECT_EQ(wide, 0x0123) << "without the one-byte type the 16-bit word is swapped";
    EXPECT_STREQ(reinterpret_cast<char *>(api + 140), "own name");

    // Written back, the record is the device's again.
    ASSERT_TRUE(NET_VIG_SetDVRConfig(u, 1101, 0, api, sizeof api)) << LastError();
    EXPECT_EQ(m_store->Stored(0x1110C2, 0), DeviceRecordWire(0, "own name"));
}

TEST_F(AbilityExport, DeviceThatAnswers) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    m_device->Answer(1, kFullAnswer);
    Emulate(false);
    Result r = Ask(u, 1, "<Request/>");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, 0);
    EXPECT_EQ(r.text, kFullAnswer) << "without emulation the device's text as it came";
    const std::vector<devsim::AbilityResponder::Asked> asked = m_device->Requests();
    // One request only: with emulation off, nothing further is asked to complete the answer.
    ASSERT_EQ(asked.size(), 1u);
    EXPECT_EQ(asked[0].type, 1u);
    EXPECT_EQ(asked[0].text, "<Request/>");

    // With emulation the answer keeps the template's structure and takes the device's values.
    Emulate(true);
    r = Ask(u, 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(RootAttribute(r.text, "xmlType"), "mix");
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/SDNum"), "2");
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/VideoInNum"), "6");
    EXPECT_EQ(TextAt(r.text, "BasicCapability/SoftwareCapability/MaxLoginNum"), "12");
    // The device's answer has no such element, so this value can only come from the template.
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/RAIDType"), "0,1,5") << "the template's value";
}

TEST_F(AbilityExport, DeviceThatRefuses) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    Emulate(false);
    // No answer was set for type 1, so the device refuses. The same refusal is used twice, first
    // passed on as an error and then, with emulation, replaced by a local answer and error 0.
    Result r = Ask(u, 1);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, NET_VIG_NOSUPPORT);
    EXPECT_EQ(r.text, "");

    Emulate(true);
    r = Ask(u, 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.error, 0);
    // Device type 31, version 3.1, a serial number without a template of its own: the model template.
    EXPECT_EQ(r.text.rfind("<BasicCapability xmlType=\"local\">", 0), 0u) << r.text;
    // The one channel count at byte 124 of the record fills three elements: video, audio and
    // analogue channels.
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/VideoInNum"), "6") << "the record's channels";
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/AudioInNum"), "6");
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/AnalogChannelNum"), "6");
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/HardDiskNum"), "3") << "the record's disks";
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/IPChannelNum"), "16") << "the template's value";

    // Types the component does not know stay refused.
    r = Ask(u, 6);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, NET_VIG_NOSUPPORT);
    // Too small an output: the component's error, the output cleared.
    r = Ask(u, 1, nullptr, 200);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, 1001);
    EXPECT_EQ(r.text, "");
}

TEST_F(AbilityExport, DeviceThatAnswersPartly) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    // The answer covers four cases. SDNum 0 removes the element, while VideoInNum 0 does not
    // override the 6 from the record. VideoOutNum 2 is taken over, and MaxLoginNum, which is
    // missing, keeps the template's 32. Zero therefore does not mean the same for every element.
    m_device->Answer(1, "<BasicCapability><HardwareCapability><SDNum>0</SDNum><VideoOutNum>2</VideoOutNum>"
                        "<VideoInNum>0</VideoInNum></HardwareCapability></BasicCapability>");
    Emulate(true);
    const Result r = Ask(u, 1);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(RootAttribute(r.text, "xmlType"), "mix");
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/SDNum"), "<absent>") << "reported absent";
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/VideoOutNum"), "2");
    EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/VideoInNum"), "6") << "the record's count stands";
    EXPECT_EQ(TextAt(r.text, "BasicCapability/SoftwareCapability/MaxLoginNum"), "32") << "not in the answer";
}

TEST_F(AbilityExport, DeviceWithoutTemplate) {
    // Only the type differs from the default record, so the failure comes from the search for a
    // template and not from the refusal, which emulation would otherwise cover.
    const LONG u = LoginTo(DeviceRecordWire(99));
    ASSERT_GE(u, 0);
    Emulate(true);
    const Result r = Ask(u, 1);
    EXPECT_FALSE(r.ok);
    // The component's own codes reach the caller through the last error: 1002 here, and 1001 for
    // an output that is too small. The message lookup must know them too.
    EXPECT_EQ(r.error, 1002);
    EXPECT_STREQ(NET_VIG_GetErrorMsg(nullptr), "can not find local xml");
    EXPECT_EQ(r.text, "");
}

// A recorder that refuses the encoding capability: one compression-list query per channel.
TEST_F(AbilityExport, PerChannelQueriesOfOlderRecorders) {
    // The type and the version together make the library treat the device as one that is asked
    // channel by channel, so both must be kept when the record is changed.
    Bytes record = DeviceRecordWire(188);
    Put(record, 92, "02010000");  // version 2.1
    const LONG u = LoginTo(record);
    ASSERT_GE(u, 0);
    Emulate(true);
    auto channelsAsked = [this] {
        std::vector<uint32_t> channels;
        // Rebuilds each channel number from its four big-endian bytes. The first byte is widened
        // before the shift, because as an int a value of 0x80 or more would overflow when shifted
        // by 24.
        for (const devsim::Request &r : Requests())
            if (r.command == 0x1110D0 && r.content.size() == 4)
                channels.push_back((uint32_t)r.content[0] << 24 | r.content[1] << 16 | r.content[2] << 8 |
                                   r.content[3]);
        return channels;
    };
    // Type 3: the device is asked for type 8 first, then every channel of the record (1 to 6).
    Result r = Ask(u, 3);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.text, "");
    const std::vector<devsim::AbilityResponder::Asked> asked = m_device->Requests();
    // Checked first because index 1 is read next. The type 8 query stands behind an earlier
    // ability request at index 0.
    ASSERT_GE(asked.size(), 2u);
    EXPECT_EQ(asked[1].type, 8u);
    EXPECT_NE(asked[1].text.find("<VideoChannelNumber>0xff</VideoChannelNumber>"), std::string::npos);
    // The record's bytes 06 and 01 give six channels from channel 1, so exactly 1 to 6 are asked,
    // in order.
    EXPECT_EQ(channelsAsked(), (std::vector<uint32_t>{1, 2, 3, 4, 5, 6}));

    // A channel number below 1 ends the list without an answer.
    const size_t before = channelsAsked().size();
    r = Ask(u, 8, "<AudioVideoCompressInfo><VideoChannelNumber>2,0,3</VideoChannelNumber></AudioVideoCompressInfo>");
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, NET_VIG_NOSUPPORT);
    // The simulator keeps the requests of the whole session, so only those after the earlier count
    // belong to this call. From "2,0,3" channel 2 is asked, 0 stops the list and 3 is not reached.
    const std::vector<uint32_t> all = channelsAsked();
    EXPECT_EQ(std::vector<uint32_t>(all.begin() + (long)before, all.end()), (std::vector<uint32_t>{2}));
}

TEST_F(AbilityExport, CompressionLists) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    Emulate(false);
    uint32_t channel = 1;
    // The list takes 160232 bytes, and the four bytes behind it guard against an overrun.
    std::vector<uint8_t> out(160232 + 4, 0xEE);
    // Refused: the built-in lists.
    devsim::Reply refusal;
    refusal.status = devsim::kStatusNotSupported;
    // Both list commands are refused so that types 0x400 and 0x402 must each fall back to their
    // own built-in list, of seven items and of one.
    m_sim->SetReply(0x1110D0, refusal);
    m_sim->SetReply(0x1110D1, refusal);
    ASSERT_TRUE(NET_VIG_GetDeviceAbility(u, 0x400, reinterpret_cast<char *>(&channel), 4,
                                         reinterpret_cast<char *>(out.data()), 160232)) << LastError();
    uint32_t v;
    memcpy(&v, out.data(), 4);
    EXPECT_EQ(v, 160232u);
    memcpy(&v, out.data() + 4, 4);
    EXPECT_EQ(v, 7u) << "seven built-in items";
    EXPECT_EQ(out[160232], 0xEE);
    ASSERT_TRUE(NET_VIG_GetDeviceAbility(u, 0x402, reinterpret_cast<char *>(&channel), 4,
                                         reinterpret_cast<char *>(out.data()), 160232));
    memcpy(&v, out.data() + 4, 4);
    EXPECT_EQ(v, 1u);
    // Each matching request overwrites the flag, so the last one decides. The channel was passed
    // as a word in host order and must appear on the wire as 00000001.
    bool sent = false;
    for (const devsim::Request &r : Requests())
        if (r.command == 0x1110D0) sent = r.content == Hex("00000001");
    EXPECT_TRUE(sent) << "the channel goes big-endian";

    // Answered: one item with two entries, converted.
    Bytes wire = Hex("00000001 00000005");
    // The wire form is an item count, then for each item an id, 32 bytes, an entry count and the
    // entries. This reply is 4 + 4 + 32 + 4 + 2 * 52 = 148 bytes, far shorter than the fixed-size
    // list the caller receives.
    wire.resize(wire.size() + 32, 0);
    const Bytes count = Hex("00000002");
    wire.insert(wire.end(), count.begin(), count.end());
    // An entry of 52 bytes has its id at 0, its text at 4 and another word at 36. The two entries
    // differ in all three, so a wrong stride shows.
    for (uint32_t e = 0; e < 2; ++e) {
        Bytes entry(52, 0);
        Put(entry, 0, e == 0 ? "00000010" : "00000011");
        memcpy(entry.data() + 4, e == 0 ? "720P" : "1080P", e == 0 ? 4 : 5);
        Put(entry, 36, e == 0 ? "00000500" : "00000780");
        wire.insert(wire.end(), entry.begin(), entry.end());
    }
    devsim::Reply reply;
    reply.content = wire;
    // Replaces the refusal set above, so the same command now succeeds and the built-in list must
    // not be used.
    m_sim->SetReply(0x1110D0, reply);
    ASSERT_TRUE(NET_VIG_GetDeviceAbility(u, 0x400, reinterpret_cast<char *>(&channel), 4,
                                         reinterpret_cast<char *>(out.data()), 160232)) << LastError();
    // The caller's list starts with its size and the item count, so the first item is at 8. The
    // item's entry count is at 36 and its entries start at 40, which puts the second entry at 40 +
    // 52 = 92 within the item.
    const uint8_t *item = out.data() + 8;
    memcpy(&v, out.data() + 4, 4);
    EXPECT_EQ(v, 1u);
    memcpy(&v, item, 4);
    EXPECT_EQ(v, 5u);
    memcpy(&v, item + 36, 4);
    EXPECT_EQ(v, 2u);
    memcpy(&v, item + 40 + 52, 4);
    EXPECT_EQ(v, 0x11u);
    EXPECT_STREQ(reinterpret_cast<const char *>(item + 40 + 52 + 4), "1080P");
    memcpy(&v, item + 40 + 52 + 36, 4);
    EXPECT_EQ(v, 0x780u);
}

// The binary answers of types 0x110 and 0x100: records in the caller's layout.
TEST_F(AbilityExport, BinaryAnswersOfTypes110And100) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    Emulate(false);
    // The string is built from the byte range, so zero bytes inside the answer do not cut it
    // short.
    auto text = [](const char *hex) {
        const Bytes b = Hex(hex);
        return std::string(b.begin(), b.end());
    };
    m_device->Answer(0x110, text("00000014 00000102 0A0B0C0D 0000000000000000"));
    m_device->Answer(0x100, text("0000002C 000102030405060708090A0B0C0D0E0F 1111111111111111111111111111111111111111"
                                 "11111111"));
    std::vector<char> out(64, 'Q');
    const char cond[4] = {1, 2, 3, 4};
    ASSERT_TRUE(NET_VIG_GetDeviceAbility(u, 0x110, const_cast<char *>(cond), 4, out.data(), 20)) << LastError();
    // The first two words are swapped, 00000102 becoming 02010000. The next three bytes pass as
    // they are and the fourth, 0D, is cleared. The closing 51 is the letter Q at index 20, which
    // shows that exactly 20 bytes were written.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 21), Hex("14000000 02010000 0A0B0C 000000000000000000 51"));
    // The request is the type as a big-endian word followed by the four condition bytes unchanged.
    EXPECT_EQ(Sent(0x11000).back().content, Hex("00000110 01020304"));
    // Condition byte 7: two bytes, and a size of 4.
    const char cond7[4] = {7, 0, 0, 0};
    ASSERT_TRUE(NET_VIG_GetDeviceAbility(u, 0x110, const_cast<char *>(cond7), 4, out.data(), 20)) << LastError();
    // Byte 10 held 0C after the previous call and is 00 now, so the unused rest of the record is
    // cleared and not left over.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 20), Hex("04000000 02010000 0A0B00 000000000000000000"));
    ASSERT_TRUE(NET_VIG_GetDeviceAbility(u, 0x100, nullptr, 0, out.data(), 44)) << LastError();
    // 0x2C is 44, the size of the record. The 16 bytes behind the size are copied, and the 24
    // bytes of 11 that follow are zeroed instead of being passed on.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 44),
              Hex("2C000000 000102030405060708090A0B0C0D0E0F 000000000000000000000000000000000000000000000000"));
    // A condition of fewer than four bytes, a short output buffer, a short reply.
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 0x110, const_cast<char *>(cond), 3, out.data(), 20));
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 0x100, nullptr, 0, out.data(), 43));
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    // Only 8 bytes arrive although the size word says 20. The length actually received is what
    // counts, and the mismatch is reported as a version error.
    m_device->Answer(0x110, text("00000014 00000102"));
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 0x110, const_cast<char *>(cond), 4, out.data(), 20));
    EXPECT_EQ(LastError(), NET_VIG_VERSIONNOMATCH);
}

// Type 0x271: the whole record copied, the size word set, the four lists of
// 32 words in each of the 8 blocks of 660 bytes from 16 swapped.
TEST_F(AbilityExport, BinaryAnswerOfType271) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    Emulate(false);
    // The size word 0x14E8 is 5352. Eight blocks of 660 bytes from 16 end at 5296, which leaves 56
    // bytes behind them. In each block the four lists take 512 bytes and 148 bytes stay as they
    // came.
    Bytes wire(5352, 0);
    Put(wire, 0, "000014E8");
    Put(wire, 8, "00000001");              // passes unchanged
    Put(wire, 16, "00000002");             // block 0, list 0
    Put(wire, 16 + 660 + 384, "00000003");  // block 1, list 3
    Put(wire, 16 + 512, "00000004");       // the unswapped tail of block 0
    // This is offset 16 + 4620 + 128 + 124 = 4888, the last word of a list in the last block, so a
    // loop that stops one block or one word early is caught.
    Put(wire, 16 + 7 * 660 + 128 + 31 * 4, "00000006");  // block 7, list 1, last word
    Put(wire, 5300, "00000005");           // the unswapped end
    m_device->Answer(0x271, std::string(wire.begin(), wire.end()));
    // The expected record differs from the wire only in the size word and the list words. The
    // markers at 8, 528 and 5300 lie outside the lists and keep their byte order.
    Bytes want(5352, 0);
    Put(want, 0, "E8140000");
    Put(want, 8, "00000001");
    Put(want, 16, "02000000");
    Put(want, 16 + 660 + 384, "03000000");
    Put(want, 16 + 512, "00000004");
    Put(want, 16 + 7 * 660 + 128 + 31 * 4, "06000000");
    Put(want, 5300, "00000005");
    std::vector<char> out(5352 + 1, 'Q');
    ASSERT_TRUE(NET_VIG_GetDeviceAbility(u, 0x271, nullptr, 0, out.data(), 5352)) << LastError();
    EXPECT_EQ(LastError(), 0);
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 5352), want);
    EXPECT_EQ(out[5352], 'Q');
    EXPECT_EQ(Sent(0x11000).back().content, Hex("00000271"));

    // An output that cannot hold the record: the reply does not fit the
    // buffer of the output's size (the command's error 43); a reply shorter
    // than the record.
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 0x271, nullptr, 0, out.data(), 5351));
    EXPECT_EQ(LastError(), 43);
    m_device->Answer(0x271, std::string(wire.begin(), wire.end() - 1));
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 0x271, nullptr, 0, out.data(), 5352));
    EXPECT_EQ(LastError(), NET_VIG_VERSIONNOMATCH);
}

// Type 0x401: a request of its own with the caller's stream-compression
// record converted at offset 28; the answer is a compression list.
TEST_F(AbilityExport, CompressionListOfAStreamSetting) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    Emulate(false);
    // The input: a word at 4, a byte at 8, the 116-byte record from 24 with
    // four 28-byte entries; the bytes no rule names hold 0xEE.
    Bytes in(140, 0xEE);
    Put(in, 4, "03000000");
    in[8] = 0x02;
    // 0x74 is 116, a size word and four entries of 28 bytes, so the record ends exactly at the
    // input's 140 bytes.
    Put(in, 24, "74000000");
    // Traced through the request: the type goes up by one, three bytes pass, 04030201 becomes
    // 01020304, 05000000 becomes 00000005, 0706 becomes 0607 and five bytes pass. The nine bytes
    // left of the entry hold EE here and are sent as zero, so unnamed input does not reach the
    // device.
    Put(in, 28, "00 112233 04030201 05000000 0706 0A0B0C0D0E");  // entry 0: type 0
    Put(in, 56, "02 000000 00000000 00000000 0000 0000000000");  // entry 1: type 2
    // The type lies in the low seven bits: 0x80 is sent as 0x81, raised by one with bit 7
    // untouched.
    Put(in, 84, "80 000000 00000000 00000000 0000 0000000000");  // entry 2: bit 7 kept
    Put(in, 112, "00 000000 00000000 00000000 0900 0000000000");  // entry 3
    const Bytes request =
        Hex("0000008C 00000003 02 00000000000000000000000000000000000000"
            "00000074"
            "01 112233 01020304 00000005 0607 0A0B0C0D0E 000000000000000000"
            "03 000000 00000000 00000000 0000 0000000000 000000000000000000"
            "81 000000 00000000 00000000 0000 0000000000 000000000000000000"
            "01 000000 00000000 00000000 0009 0000000000 0000000000");
    // The parts are 28 bytes of header, the size word, three entries of 28 and a last one of 24.
    // The record starts four bytes later than in the input while the total stays 140, so the last
    // entry is sent without its final four zero bytes.
    ASSERT_EQ(request.size(), 140u);
    // One item, id 7, with one entry.
    devsim::Reply reply;
    reply.content = Hex("00000001 00000007");
    reply.content.resize(reply.content.size() + 32, 0);
    Bytes entry(52, 0);
    Put(entry, 0, "00000010");
    memcpy(entry.data() + 4, "720P", 4);
    Put(entry, 36, "00000500");
    const Bytes count = Hex("00000001");
    reply.content.insert(reply.content.end(), count.begin(), count.end());
    reply.content.insert(reply.content.end(), entry.begin(), entry.end());
    m_sim->SetReply(0x111164, reply);

    std::vector<uint8_t> out(160232 + 4, 0xEE);
    ASSERT_TRUE(NET_VIG_GetDeviceAbility(u, 0x401, reinterpret_cast<char *>(in.data()), 140,
                                         reinterpret_cast<char *>(out.data()), 160232))
        << LastError();
    EXPECT_EQ(Sent(0x111164).back().content, request);
    // E8710200 is 160232 in little-endian order, followed by the count of one item.
    EXPECT_EQ(Bytes(out.begin(), out.begin() + 8), Hex("E8710200 01000000"));
    const Bytes item = Bytes(out.begin() + 8, out.begin() + 8 + 40 + 52);
    Bytes wantItem(92, 0);
    Put(wantItem, 0, "07000000");
    // Two words in one go: the entry count 1 at 36 and, at 40, the id of the first entry. The
    // entry's text is therefore at 44 and its word 0x500 at 76.
    Put(wantItem, 36, "01000000 10000000");
    memcpy(wantItem.data() + 44, "720P", 4);
    Put(wantItem, 76, "00050000");
    EXPECT_EQ(item, wantItem);
    EXPECT_EQ(out[160232], 0xEE);

    // Refused before sending: an input without the whole record, a record of the wrong size.
    const size_t before = Sent(0x111164).size();
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 0x401, reinterpret_cast<char *>(in.data()), 139,
                                          reinterpret_cast<char *>(out.data()), 160232));
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    Bytes badSize = in;
    // 0x73 is 115, one less than the size the record must state.
    Put(badSize, 24, "73000000");
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 0x401, reinterpret_cast<char *>(badSize.data()), 140,
                                          reinterpret_cast<char *>(out.data()), 160232));
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    // The unchanged number of requests proves that both calls were refused locally, without asking
    // the device.
    EXPECT_EQ(Sent(0x111164).size(), before);
    // A device that does not know the type: no built-in list for 0x401.
    devsim::Reply refusal;
    refusal.status = devsim::kStatusNotSupported;
    m_sim->SetReply(0x111164, refusal);
    // Types 0x400 and 0x402 answer the same refusal with a built-in list, while here the error
    // reaches the caller.
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 0x401, reinterpret_cast<char *>(in.data()), 140,
                                          reinterpret_cast<char *>(out.data()), 160232));
    EXPECT_EQ(LastError(), NET_VIG_NOSUPPORT);
}

TEST_F(AbilityExport, ArgumentChecks) {
    const LONG u = LoginTo();
    ASSERT_GE(u, 0);
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 1, nullptr, 0, nullptr, 100));
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    char small[16];
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u, 0x400, nullptr, 0, small, sizeof small));
    EXPECT_EQ(LastError(), NET_VIG_PARAMETER_ERROR);
    // No login has this handle, so the call must fail. Only the result is checked, not the error
    // code.
    EXPECT_FALSE(NET_VIG_GetDeviceAbility(u + 100, 1, nullptr, 0, small, sizeof small));
}

}  // namespace
