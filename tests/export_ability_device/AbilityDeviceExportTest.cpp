// The ability export for the network, encoding, RAID, camera and
// template-only types against simulated devices that refuse a query, answer
// it, or answer it in part, with ability emulation switched on: the answers
// come from the library's own template package.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "Brevant.h"
#include "DevSimAbility.h"
#include "DevSimConfig.h"
#include "LoginTestUtil.h"
#include "ability/AbilityAnalyze.h"
#include "config/ConfigTestUtil.h"

namespace {

using devsim::LoginConfig;
using logintest::Bytes;
using logintest::LastError;
using configtest::Put;

// The device record of command 1100: device type 31, version 3.1, 6 channels from 1.
Bytes DeviceRecordWire() {
    // The 180 bytes start as zeros, so whatever is not written below is sent as zero.
    Bytes wire(180, 0);
    // The size word is the record's own length, high byte first: 0xB4 is 180.
    Put(wire, 0, "000000B4");
    // The 11 characters are copied without a terminator; the zero fill behind them ends the text.
    // It is the serial number that SetUp also puts in the login content.
    memcpy(wire.data() + 44, "SN-REC-0042", 11);
    Put(wire, 92, "03010000");
    Put(wire, 96, "07DC0304");
    Put(wire, 122, "03");
    wire[123] = 31;
    Put(wire, 124, "0601");
    return wire;
}

// Texts of every element at `path` from the root.
void Collect(const TiXmlElement *e, const std::vector<std::string> &steps, size_t i, std::vector<std::string> *out) {
    // A null element ends the walk, so a document without a root gives no texts. `steps` must hold
    // at least one name, and `i` stays inside it because the last step returns before the
    // recursion goes deeper.
    if (!e || steps[i] != e->Value()) return;
    if (i + 1 == steps.size()) {
        // An element without text is recorded as an empty string, so the size of the result counts
        // elements and can be used to test whether one is present.
        out->push_back(e->GetText() ? e->GetText() : "");
        return;
    }
    // Every child is tried, so siblings of the same name each add an entry, in document order.
    for (const TiXmlElement *c = e->FirstChildElement(); c; c = c->NextSiblingElement()) Collect(c, steps, i + 1, out);
}
std::vector<std::string> Texts(const std::string &xml, const std::string &path) {
    std::vector<std::string> steps;
    // Splits at each slash: "A/B" gives "A" and then, with no slash left, the rest "B". The first
    // step has to be the name of the root element itself.
    for (size_t start = 0;;) {
        const size_t slash = path.find('/', start);
        steps.push_back(path.substr(start, slash == std::string::npos ? std::string::npos : slash - start));
        if (slash == std::string::npos) break;
        start = slash + 1;
    }
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    std::vector<std::string> out;
    Collect(doc.RootElement(), steps, 0, &out);
    return out;
}
std::string RootAttribute(const std::string &xml, const char *name) {
    TiXmlDocument doc;
    doc.Parse(xml.c_str());
    const char *v = doc.RootElement() ? doc.RootElement()->Attribute(name) : nullptr;
    // The return value is a copy made before `doc` is destroyed, which matters because `v` points
    // into it. The placeholder keeps a missing attribute apart from an empty one.
    return v ? v : "<absent>";
}

using Strings = std::vector<std::string>;

// Logs in one session per test to a device with a configuration store and an ability responder.
// Tests script the responder through m_device->Answer and query through Ask; a type without a
// scripted answer is refused.
class AbilityDeviceExport : public logintest::LoginTest {
protected:
    void SetUp() override {
        // The template directory is set before the login, so it is in place for whatever the
        // session looks up.
        AbilityAnalyzeTestSetDirectory(VV_BINARY_DIR "/lib");
        LoginTest::SetUp();
        LoginConfig config;
        config.deviceVersion = 0x04012E05;
        // Serial number, 6 channels and type 31 agree with the stored device record, so login and
        // record describe the same device.
        config.content = devsim::LoginContentWithAbility("SN-REC-0042", 6, 31, 0, 0, 0);
        StartDevice(config);
        m_store = devsim::ConfigStore::Create();
        m_store->AddRecord(0x1110C2, 0x1110C3, false);
        m_store->Install(*m_sim);
        m_store->Store(0x1110C2, 0, DeviceRecordWire());
        m_device = devsim::AbilityResponder::Create();
        m_device->Install(*m_sim);
        // The login comes after both handlers are installed, so a query finds them from the first
        // moment of the session. A failed assertion here keeps the test body from running.
        m_user = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        ASSERT_GE(m_user, 0) << "login error " << LastError();
        uint8_t local[512];
        // Only the first byte of the 512 is set. The call has to succeed before a test asks for
        // anything, because the refused queries below expect template answers.
        memset(local, 0, sizeof local);
        local[0] = 1;
        ASSERT_TRUE(NET_VIG_SetSDKLocalConfig(local));
    }
    void TearDown() override {
        // The base fixture is taken down first, so the directory stays set until that has
        // finished.
        LoginTest::TearDown();
        AbilityAnalyzeTestSetDirectory(nullptr);
    }
    struct Result {
        BOOL ok;
        SdkErrorCode error;
        std::string text;
    };
    // Runs one query and captures result, error and text together. A null `in` is passed with
    // length 0.
    Result Ask(DWORD type, const char *in = nullptr, DWORD outLen = 262144) {
        // One byte more than the export is told about, filled with 'Q'. The last one must survive
        // the call, and an output the export never wrote would show up as a run of Q's instead of
        // an empty text.
        std::vector<char> out(outLen + 1, 'Q');
        Result r;
        r.ok = NET_VIG_GetDeviceAbility(m_user, type, const_cast<char *>(in), in ? (DWORD)strlen(in) : 0, out.data(),
                                         outLen);
        r.error = LastError();
        // strnlen stops at outLen, so an output without a terminator is still read within the
        // buffer.
        r.text.assign(out.data(), strnlen(out.data(), outLen));
        EXPECT_EQ(out[outLen], 'Q') << "nothing written behind the output";
        return r;
    }
    std::shared_ptr<devsim::ConfigStore> m_store;
    std::shared_ptr<devsim::AbilityResponder> m_device;
    LONG m_user = -1;
};

// Ends in a slash, so an element name can be appended directly to form a path.
const std::string kSec = "NetworkSetting/WirelessSetting/SecurityMode/";

TEST_F(AbilityDeviceExport, NetworkRefusedAnsweredAndPartlyAnswered) {
    Result r = Ask(2);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(RootAttribute(r.text, "xmlType"), "local");
    EXPECT_EQ(Texts(r.text, kSec + "NONE").size(), 1u);
    // The template allows 64 here, while the device answers 63 for its own mode below, so the two
    // sources can be told apart.
    EXPECT_EQ(Texts(r.text, kSec + "WPA_PSK/WPAKeyLength/Max"), Strings{"64"});

    m_device->Answer(2, "<NetworkSetting><WirelessSetting><SecurityMode><WPA2_PSK><WPAKeyLength><Min>8</Min>"
                        "<Max>63</Max></WPAKeyLength><WPAEncryptType><Range>AES</Range></WPAEncryptType></WPA2_PSK>"
                        "</SecurityMode></WirelessSetting><WPS><Enabled><Range>true</Range><Default>true</Default>"
                        "</Enabled><WPSConnect><Range>PBC</Range></WPSConnect></WPS></NetworkSetting>");
    r = Ask(2);
    ASSERT_TRUE(r.ok) << r.error;
    // "mix" marks a device answer completed from the template, where "local" marked the template
    // alone.
    EXPECT_EQ(RootAttribute(r.text, "xmlType"), "mix");
    // The answered security modes replace the template's set instead of joining it: only WPA2_PSK
    // was answered, so NONE, which the refused query returned, is gone.
    EXPECT_EQ(Texts(r.text, kSec + "NONE").size(), 0u);
    EXPECT_EQ(Texts(r.text, kSec + "WEP").size(), 0u);
    EXPECT_EQ(Texts(r.text, kSec + "WPA_PSK").size(), 0u);
    EXPECT_EQ(Texts(r.text, kSec + "WPA2_PSK/WPAKeyLength/Max"), Strings{"63"});
    EXPECT_EQ(Texts(r.text, "NetworkSetting/WirelessSetting/InterfaceMode").size(), 0u);
    EXPECT_EQ(Texts(r.text, "NetworkSetting/WPS/WPSConnect/Range"), Strings{"PBC"});

    // Answers WPS without WPSConnect and leaves out the wireless setting. The merge works by
    // section: the answered WPS loses WPSConnect, and the unanswered section falls back to the
    // template.
    m_device->Answer(2, "<NetworkSetting><WPS><Enabled><Range>false</Range></Enabled></WPS></NetworkSetting>");
    r = Ask(2);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Texts(r.text, "NetworkSetting/WPS/Enabled/Range"), Strings{"false"});
    EXPECT_EQ(Texts(r.text, "NetworkSetting/WPS/WPSConnect").size(), 0u);
    EXPECT_EQ(Texts(r.text, kSec + "NONE").size(), 1u) << "no wireless setting in the answer: the template's stays";
}

TEST_F(AbilityDeviceExport, EncodingAndCameraWhenRefused) {
    // Types 8 and 3 share one document layout but differ in the channel number, 0xff against 1,
    // and type 3 is version 1.0. Types 9 and 5 pair up the same way for the camera, with type 5
    // holding its settings directly under the root.
    Result r = Ask(8);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(RootAttribute(r.text, "xmlType"), "local");
    EXPECT_EQ(Texts(r.text, "AudioVideoCompressInfo/VideoCompressInfo/ChannelList/ChannelEntry/ChannelNumber"),
              Strings{"0xff"});
    r = Ask(3);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(RootAttribute(r.text, "version"), "1.0");
    EXPECT_EQ(Texts(r.text, "AudioVideoCompressInfo/VideoCompressInfo/ChannelList/ChannelEntry/ChannelNumber"),
              Strings{"1"});
    r = Ask(9);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Texts(r.text, "CAMERAPARA/ChannelList/ChannelEntry/ChannelNumber"), Strings{"0xff"});
    r = Ask(5);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(RootAttribute(r.text, "version"), "1.0");
    EXPECT_EQ(Texts(r.text, "CAMERAPARA/Mirror/Default"), Strings{"none"});
    // The current encoding is not answered from the template.
    r = Ask(4);
    EXPECT_FALSE(r.ok);
    EXPECT_EQ(r.error, NET_VIG_NOSUPPORT);
    // Ask filled the buffer with 'Q', so an empty text means the export ended the output at its
    // first byte even though it failed.
    EXPECT_EQ(r.text, "");
}

TEST_F(AbilityDeviceExport, DeviceAnswersInTheOtherForm) {
    // Type 9 refused, type 5 answered in the one-channel form: lifted into channels.
    m_device->Answer(5, "<CAMERAPARA version=\"1.0\"><Mirror><Range>none</Range></Mirror></CAMERAPARA>");
    Result r = Ask(9);
    ASSERT_TRUE(r.ok) << r.error;
    // The answer said version 1.0 with Mirror under the root; the result is version 2.0 with
    // Mirror inside a single channel entry.
    EXPECT_EQ(RootAttribute(r.text, "version"), "2.0");
    EXPECT_EQ(Texts(r.text, "CAMERAPARA/ChannelList/ChannelEntry/Mirror/Range"), Strings{"none"});

    // The current encoding answered: merged into the template.
    m_device->Answer(4, "<CurrentCompressInfo><ChannelNumber>2</ChannelNumber><VideoEncodeType>H.265"
                        "</VideoEncodeType></CurrentCompressInfo>");
    // The same type failed in the refused test; with an answer to merge it succeeds.
    r = Ask(4);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(RootAttribute(r.text, "xmlType"), "mix");
    EXPECT_EQ(Texts(r.text, "CurrentCompressInfo/ChannelNumber"), Strings{"2"});
    EXPECT_EQ(Texts(r.text, "CurrentCompressInfo/VideoEncodeType"), Strings{"H.265"});
    // The answer has no resolution, so this value is filled in, while the channel number and
    // encode type above keep the device's values.
    EXPECT_EQ(Texts(r.text, "CurrentCompressInfo/VideoResolution"), Strings{"4CIF"}) << "the template's value";
}

TEST_F(AbilityDeviceExport, RaidAndTemplateOnlyTypes) {
    Result r = Ask(7);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(RootAttribute(r.text, "xmlType"), "local");
    EXPECT_EQ(Texts(r.text, "RAID/MaxArrayNum"), Strings{"4"});
    m_device->Answer(7, "<RAID><Own>1</Own></RAID>");
    r = Ask(7);
    ASSERT_TRUE(r.ok) << r.error;
    // The device's text comes back unchanged, with no xmlType added and no MaxArrayNum filled in,
    // unlike the merged types 2 and 4.
    EXPECT_EQ(r.text, "<RAID><Own>1</Own></RAID>");

    r = Ask(16);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(RootAttribute(r.text, "xmlType"), "local");
    EXPECT_EQ(Texts(r.text, "SerialAbility/RS485/BaudRate/Range"), Strings{"2400,4800,9600,19200"});
    // The channel number in the request is carried into the result.
    r = Ask(14, "<VideoPicAbility><channelNO>2</channelNO></VideoPicAbility>");
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(Texts(r.text, "VideoPicAbility/channelNO"), Strings{"2"});
    r = Ask(609, "<DecoderAbility><VideoOut/></DecoderAbility>");
    ASSERT_TRUE(r.ok) << r.error;
    // The request's root is DecoderAbility, but the result's root is the VideoOut asked for inside
    // it, so the path starts there.
    EXPECT_EQ(Texts(r.text, "VideoOut/HDMINum"), Strings{"1"});
    // A device that answers a template-only type keeps its own answer.
    m_device->Answer(12, "<UserAbility><Own/></UserAbility>");
    r = Ask(12);
    ASSERT_TRUE(r.ok) << r.error;
    EXPECT_EQ(r.text, "<UserAbility><Own/></UserAbility>");
}

}  // namespace
