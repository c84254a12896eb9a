// Network setting (types 2 and 13), current encoding (type 4) and RAID
// (type 7): answers from the template, merged with a device's full or
// partial answer, and their result codes.
#include <gtest/gtest.h>

#include <string>

#include "DeviceAbilityTestUtil.h"
#include "ability/DeviceMerge.h"
#include "ability/XmlDoc.h"

namespace {

using namespace devabilitytest;

// Many values differ from those in the device texts below, so an assertion can tell where a value
// came from. The upper limit of the WPA_PSK key length, for instance, is 64 here and 63 in the
// device's answer.
const char kNetwork[] =
    "<NetworkSetting><WirelessSetting><InterfaceMode><Range>auto,manual</Range></InterfaceMode>"
    "<NetworkMode><Range>manage,adhoc</Range></NetworkMode><SecurityMode><NONE/>"
    "<WEP><AuthenticationType><Range>open,shared</Range></AuthenticationType><WEPKeyLength><Range>64,128</Range>"
    "</WEPKeyLength><WEPKeyType><Range>hex</Range></WEPKeyType></WEP>"
    "<WPA_PSK><WPAKeyLength><Min>8</Min><Max>64</Max></WPAKeyLength><WPAEncryptType><Range>TKIP,AES</Range>"
    "</WPAEncryptType></WPA_PSK>"
    "<WPA2_PSK><WPAKeyLength><Min>8</Min><Max>64</Max></WPAKeyLength><WPAEncryptType><Range>AES</Range>"
    "</WPAEncryptType></WPA2_PSK>"
    "<WPA_enterprise><WPAEncryptType><Range>AES</Range></WPAEncryptType><AuthType><Range>EAP_TLS,EAP_PEAP</Range>"
    "</AuthType><EAP_PEAP><EapolVersion><Range>1,2</Range></EapolVersion><PeapVersion><Range>0,1</Range>"
    "</PeapVersion><PasswordLength><Min>1</Min><Max>32</Max></PasswordLength></EAP_PEAP>"
    "<EAP_TLS><EapolVersion><Range>1,2</Range></EapolVersion><IdentityLength><Min>1</Min><Max>32</Max>"
    "</IdentityLength><Certificate><Certtype><Range>CA</Range></Certtype><FileType><Range>PEM</Range></FileType>"
    "</Certificate></EAP_TLS></WPA_enterprise></SecurityMode></WirelessSetting>"
    "<WPS><Enabled><Range>true,false</Range><Default>false</Default></Enabled><WPSConnect><Range>PBC,PIN</Range>"
    "</WPSConnect></WPS></NetworkSetting>";

// The resolution entries stand in the order 2, 1. A device text that lists just Index 1 must match
// the second entry and remove the first, which a match by position would get wrong. The
// sub-channel's own number is spelled index, the resolution's Index, and the paths below keep that
// difference.
const char kCurrent[] =
    "<CurrentCompressInfo><ChannelNumber>1</ChannelNumber><VideoEncodeType>H.264</VideoEncodeType>"
    "<VideoResolution>4CIF</VideoResolution><VideoFrameRate><Range>1,25</Range></VideoFrameRate>"
    "<VideoBitrate><Min>32</Min><Max>4096</Max></VideoBitrate><SubChannelList><SubChannelEntry><index>1</index>"
    "<VideoResolutionList><VideoResolutionEntry><Index>2</Index><VideoFrameRate><Range>1,25</Range></VideoFrameRate>"
    "<VideoBitrate><Min>32</Min><Max>512</Max></VideoBitrate></VideoResolutionEntry>"
    "<VideoResolutionEntry><Index>1</Index><VideoFrameRate><Range>1,25</Range></VideoFrameRate>"
    "<VideoBitrate><Min>32</Min><Max>1024</Max></VideoBitrate></VideoResolutionEntry></VideoResolutionList>"
    "</SubChannelEntry></SubChannelList></CurrentCompressInfo>";

const char kRaid[] = "<RAID><RAIDType><Range>0,1,5</Range></RAIDType><MaxArrayNum>4</MaxArrayNum></RAID>";

class NetworkAbility : public TemplatePackage {
protected:
    void SetUp() override { Build(std::string(kNetwork) + kCurrent + kRaid); }
};

// Ends in a slash so that a test can append the name of a method directly.
const std::string kSec = "NetworkSetting/WirelessSetting/SecurityMode/";

TEST_F(NetworkAbility, RefusingDeviceGetsTheTemplate) {
    for (uint8_t type : {1, 2}) {
        const char *origin = type == 1 ? "default" : "local";
        Answer a = Ask(Device(type), {2, 23});
        ASSERT_EQ(a.result, 0);
        EXPECT_EQ(a.text.rfind("<NetworkSetting", 0), 0u);
        EXPECT_EQ(AttributeAt(a.text, "xmlType"), origin);
        EXPECT_EQ(Count(a.text, kSec + "NONE"), 1u);
        EXPECT_EQ(TextAt(a.text, kSec + "WPA_PSK/WPAKeyLength/Max"), "64");
        // Type 13 answers from the template whatever the condition says.
        Query q{13, 0};
        q.condition = "<NetworkSetting><WPS/></NetworkSetting>";
        EXPECT_EQ(Ask(Device(type), q).result, 0) << "type 13 is built only for reason 23";
        q.reason = 23;
        const Answer t13 = Ask(Device(type), q);
        ASSERT_EQ(t13.result, 0);
        // Comparing the whole text, xmlType included, shows that the condition naming WPS had no
        // effect: type 13 gives the same chapter as type 2.
        EXPECT_EQ(t13.text, a.text);
    }
}

TEST_F(NetworkAbility, AnsweringDeviceIsMerged) {
    Query q{2, 0};
    q.device =
        "<NetworkSetting><WirelessSetting><InterfaceMode><Range>auto</Range></InterfaceMode>"
        "<NetworkMode><Range>manage</Range></NetworkMode><SecurityMode>"
        "<WPA_PSK><WPA_PSKKeyLength><Min>8</Min><Max>63</Max></WPA_PSKKeyLength></WPA_PSK>"
        "<WPA2_PSK><WPAKeyLength><Min>10</Min><Max>60</Max></WPAKeyLength><WPAEncryptType><Range>CCMP</Range>"
        "</WPAEncryptType></WPA2_PSK>"
        "<WPA_enterprise><WPAEncryptType><Range>TKIP</Range></WPAEncryptType><AuthType><Range>EAP_TLS</Range>"
        "</AuthType><EAP_TLS><EapolVersion><Range>2</Range></EapolVersion><Certificate><Certtype><Range>client"
        "</Range></Certtype></Certificate></EAP_TLS></WPA_enterprise></SecurityMode></WirelessSetting>"
        "<WPS><Enabled><Range>true</Range><Default>true</Default></Enabled></WPS><Extra>1</Extra></NetworkSetting>";
    const Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "mix");
    EXPECT_EQ(TextAt(a.text, "NetworkSetting/WirelessSetting/InterfaceMode/Range"), "auto");
    EXPECT_EQ(TextAt(a.text, "NetworkSetting/WirelessSetting/NetworkMode/Range"), "manage");
    // Methods the device does not list are gone; WPA_enterprise stays either way.
    EXPECT_EQ(Count(a.text, kSec + "NONE"), 0u);
    EXPECT_EQ(Count(a.text, kSec + "WEP"), 0u);
    // The device calls this element WPA_PSKKeyLength, the template WPAKeyLength. The device's
    // limits 8 and 63 end up under the template's name. For WPA2_PSK the device uses WPAKeyLength
    // itself, and its 10 is taken from there.
    EXPECT_EQ(TextAt(a.text, kSec + "WPA_PSK/WPAKeyLength/Min"), "8");
    EXPECT_EQ(TextAt(a.text, kSec + "WPA_PSK/WPAKeyLength/Max"), "63");
    EXPECT_EQ(Count(a.text, kSec + "WPA_PSK/WPAEncryptType"), 0u) << "the device has no encrypt type there";
    EXPECT_EQ(TextAt(a.text, kSec + "WPA2_PSK/WPAKeyLength/Min"), "10");
    EXPECT_EQ(TextAt(a.text, kSec + "WPA2_PSK/WPAEncryptType/Range"), "CCMP");
    EXPECT_EQ(TextAt(a.text, kSec + "WPA_enterprise/WPAEncryptType/Range"), "TKIP");
    EXPECT_EQ(TextAt(a.text, kSec + "WPA_enterprise/AuthType/Range"), "EAP_TLS");
    // AuthType is cut down to EAP_TLS, yet the EAP_PEAP block is not removed. Inside
    // WPA_enterprise a missing method keeps the template's text, while NONE and WEP, missing
    // directly under SecurityMode, go.
    EXPECT_EQ(TextAt(a.text, kSec + "WPA_enterprise/EAP_PEAP/PeapVersion/Range"), "0,1")
        << "a method only the template has stays unchanged";
    EXPECT_EQ(TextAt(a.text, kSec + "WPA_enterprise/EAP_TLS/EapolVersion/Range"), "2");
    // Within a method that both texts have, a child the device lacks is removed. IdentityLength
    // goes from EAP_TLS, and FileType goes from Certificate one level deeper.
    EXPECT_EQ(Count(a.text, kSec + "WPA_enterprise/EAP_TLS/IdentityLength"), 0u);
    EXPECT_EQ(TextAt(a.text, kSec + "WPA_enterprise/EAP_TLS/Certificate/Certtype/Range"), "client");
    EXPECT_EQ(Count(a.text, kSec + "WPA_enterprise/EAP_TLS/Certificate/FileType"), 0u);
    EXPECT_EQ(TextAt(a.text, "NetworkSetting/WPS/Enabled/Range"), "true");
    EXPECT_EQ(TextAt(a.text, "NetworkSetting/WPS/Enabled/Default"), "true");
    EXPECT_EQ(Count(a.text, "NetworkSetting/WPS/WPSConnect"), 0u);
    EXPECT_EQ(Count(a.text, "NetworkSetting/Extra"), 0u) << "elements only the device has are not added";
}

TEST_F(NetworkAbility, PartlyAnsweringDevice) {
    struct Case {
        const char *what;
        const char *device;
        const char *path;
        // The texts of the elements found at the path. An empty list means that the element is
        // absent; a list with one empty string means that it is there once without text, as for
        // NONE.
        Strings want;
    };
    // A missing WirelessSetting and an empty one differ. Without it the template's setting stays
    // whole, with hex still under WEP. An empty one counts as an answer that has no SecurityMode,
    // so the template's SecurityMode is removed.
    const Case cases[] = {
        {"no wireless setting: WPS still merged", "<NetworkSetting><WPS><Enabled><Range>false</Range></Enabled>"
         "<WPSConnect><Range>PIN</Range></WPSConnect></WPS></NetworkSetting>",
         "NetworkSetting/WPS/WPSConnect/Range", {"PIN"}},
        {"no wireless setting: template's stays whole", "<NetworkSetting><WPS/></NetworkSetting>",
         "NetworkSetting/WirelessSetting/SecurityMode/WEP/WEPKeyType/Range", {"hex"}},
        {"no security mode: removed", "<NetworkSetting><WirelessSetting/></NetworkSetting>",
         "NetworkSetting/WirelessSetting/SecurityMode", {}},
        {"device keeps NONE", "<NetworkSetting><WirelessSetting><SecurityMode><NONE/><WEP/></SecurityMode>"
         "</WirelessSetting></NetworkSetting>", "NetworkSetting/WirelessSetting/SecurityMode/NONE", {""}},
        {"key length without a device name for it", "<NetworkSetting><WirelessSetting><SecurityMode><WPA_PSK>"
         "<WPAEncryptType><Range>AES</Range></WPAEncryptType></WPA_PSK></SecurityMode></WirelessSetting>"
         "</NetworkSetting>", "NetworkSetting/WirelessSetting/SecurityMode/WPA_PSK/WPAEncryptType/Range", {"AES"}},
        {"key length removed", "<NetworkSetting><WirelessSetting><SecurityMode><WPA_PSK/></SecurityMode>"
         "</WirelessSetting></NetworkSetting>", "NetworkSetting/WirelessSetting/SecurityMode/WPA_PSK/WPAKeyLength",
         {}},
        {"another chapter: template written unchanged", "<Other><WPS/></Other>",
         "NetworkSetting/WirelessSetting/SecurityMode/NONE", {""}},
    };
    for (const Case &c : cases) {
        Query q{2, 0};
        q.device = c.device;
        const Answer a = Ask(Device(2), q);
        ASSERT_EQ(a.result, 0) << c.what;
        EXPECT_EQ(AttributeAt(a.text, "xmlType"), "mix") << c.what;
        EXPECT_EQ(Texts(a.text, c.path), c.want) << c.what;
    }
}

TEST_F(NetworkAbility, BlanksBeyondTheSeventiethCharacterAreDropped) {
    // 70 characters of head (a comment keeps them apart), then a text and a tag with blanks in them.
    std::string head = "<NetworkSetting><!--";
    // The head starts with 16 characters of tag and 4 of comment opening, so 70 - 20 - 3 gives 47
    // fillers, and the three closing characters end it at exactly 70. The blanks added after it
    // then all lie beyond the limit.
    head += std::string(70 - head.size() - 3, 'x') + "-->";
    ASSERT_EQ(head.size(), 70u);
    // Space, tab, line feed and carriage return are all covered. With the blanks left inside
    // Default's opening tag and the closing root tag, the names would not match, so the blanks
    // have to be gone before the text is parsed.
    const std::string device = head + "<WPS><Enabled><Range>tr ue</Range><De\tfault>fal\nse</Default>"
                                      "</Enabled></WPS>\r\n</Network Setting>";
    Query q{2, 0};
    q.device = device.c_str();
    const Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(TextAt(a.text, "NetworkSetting/WPS/Enabled/Range"), "true");
    EXPECT_EQ(TextAt(a.text, "NetworkSetting/WPS/Enabled/Default"), "false");
    // A short text is taken as it is.
    q.device = "<NetworkSetting><WPS><Enabled><Range>a b</Range></Enabled></WPS></NetworkSetting>";
    // The blank in the text is the 39th character, within the first 70, so it is kept. The whole
    // text is 81 characters long, which shows that the position of a blank counts and not the
    // total length.
    const Answer shortText = Ask(Device(2), q);
    ASSERT_EQ(shortText.result, 0);
    EXPECT_EQ(TextAt(shortText.text, "NetworkSetting/WPS/Enabled/Range"), "a b");
}

TEST_F(NetworkAbility, ResultCodes) {
    struct Case {
        const char *what;
        uint8_t deviceType;
        uint32_t type;
        int32_t reason;
        const char *device;
        uint32_t size;
        int32_t result;
    };
    // The same lack gives different codes: a template without the chapter returns the reason when
    // the answer is built from it, but 1006 when a device text is to be merged into it. Device
    // type 9 has no template, type 4 an unreadable one and type 3 one without the chapter. The
    // RAID text that is too long has 23 characters for an output of 10.
    const Case cases[] = {
        {"network: no template", 9, 2, 23, nullptr, 65536, 1002},
        {"network: template not in the package", 4, 2, 0, "<NetworkSetting/>", 65536, 1003},
        {"network: template without the chapter", 3, 2, 23, nullptr, 65536, 23},
        {"network: merge into a template without the chapter", 3, 2, 0, "<NetworkSetting/>", 65536, 1006},
        {"network: empty device text", 2, 2, 0, "", 65536, 1004},
        {"network: no device text", 2, 2, 0, nullptr, 65536, 1004},
        {"network: output too small", 2, 2, 0, "<NetworkSetting/>", 100, 1001},
        {"current: any reason but 0 comes back", 2, 4, 23, nullptr, 65536, 23},
        {"current: reason 11 comes back", 2, 4, 11, nullptr, 65536, 11},
        {"current: no template, whatever the reason", 9, 4, 23, nullptr, 65536, 1002},
        {"current: unreadable template", 4, 4, 0, "<CurrentCompressInfo/>", 65536, 1003},
        {"current: template without the chapter", 3, 4, 0, "<CurrentCompressInfo/>", 65536, 1006},
        {"raid: template without the chapter gives the reason", 3, 7, 11, nullptr, 65536, 11},
        {"raid: no template", 9, 7, 23, nullptr, 65536, 1002},
        {"raid: device text too long for the output", 2, 7, 0, "<RAID>0123456789</RAID>", 10, 1001},
    };
    for (const Case &c : cases) {
        Query q{c.type, c.reason};
        q.device = c.device;
        q.size = c.size;
        // Type 4 needs the template before it looks at the reason: device type 9 with reason 23
        // ends in 1002, while device type 2 with the same reason gets 23 back. The rows with 11
        // show that the code handed back is the query's own reason and not a fixed 23.
        EXPECT_EQ(Ask(Device(c.deviceType), q).result, c.result) << c.what;
    }
}

TEST_F(NetworkAbility, CurrentEncoding) {
    Query q{4, 0};
    // The top-level values all differ from the template's. The sub-channel lists a single
    // resolution, and its bitrate has a Max but no Min.
    q.device =
        "<CurrentCompressInfo><ChannelNumber>3</ChannelNumber><VideoEncodeType>H.265</VideoEncodeType>"
        "<VideoResolution>1080P</VideoResolution><VideoFrameRate><Range>1,30</Range></VideoFrameRate>"
        "<VideoBitrate><Min>64</Min><Max>8192</Max></VideoBitrate><SubChannelList><SubChannelEntry><index>2</index>"
        "<VideoResolutionList><VideoResolutionEntry><Index>1</Index><VideoFrameRate><Range>1,15</Range>"
        "</VideoFrameRate><VideoBitrate><Max>768</Max></VideoBitrate></VideoResolutionEntry></VideoResolutionList>"
        "</SubChannelEntry></SubChannelList></CurrentCompressInfo>";
    Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    const std::string sub = "CurrentCompressInfo/SubChannelList/SubChannelEntry/";
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "mix");
    EXPECT_EQ(TextAt(a.text, "CurrentCompressInfo/ChannelNumber"), "3");
    EXPECT_EQ(TextAt(a.text, "CurrentCompressInfo/VideoEncodeType"), "H.265");
    EXPECT_EQ(TextAt(a.text, "CurrentCompressInfo/VideoResolution"), "1080P");
    EXPECT_EQ(TextAt(a.text, "CurrentCompressInfo/VideoFrameRate/Range"), "1,30");
    EXPECT_EQ(TextAt(a.text, "CurrentCompressInfo/VideoBitrate/Max"), "8192");
    EXPECT_EQ(TextAt(a.text, sub + "index"), "2");
    // Only the resolution both list stays, with the device's frame rate and bitrate.
    EXPECT_EQ(Texts(a.text, sub + "VideoResolutionList/VideoResolutionEntry/Index"), Strings{"1"});
    EXPECT_EQ(TextAt(a.text, sub + "VideoResolutionList/VideoResolutionEntry/VideoFrameRate/Range"), "1,15");
    // The device sent no Min for this entry, so the template's 32 stays, whereas Max goes from
    // 1024 to 768. Unlike the network merge, this one does not remove a limit the device leaves
    // out.
    EXPECT_EQ(TextAt(a.text, sub + "VideoResolutionList/VideoResolutionEntry/VideoBitrate/Min"), "32");
    EXPECT_EQ(TextAt(a.text, sub + "VideoResolutionList/VideoResolutionEntry/VideoBitrate/Max"), "768");

    // Partly: only a channel number; the rest stays as the template has it.
    q.device = "<CurrentCompressInfo><ChannelNumber>5</ChannelNumber></CurrentCompressInfo>";
    a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(TextAt(a.text, "CurrentCompressInfo/ChannelNumber"), "5");
    EXPECT_EQ(TextAt(a.text, "CurrentCompressInfo/VideoEncodeType"), "H.264");
    // With no SubChannelList from the device there is nothing to match the entries against, so
    // neither is removed.
    EXPECT_EQ(Count(a.text, sub + "VideoResolutionList/VideoResolutionEntry"), 2u);
}

TEST_F(NetworkAbility, Raid) {
    // The device's own text is the answer, even without any template.
    Query q{7, 0};
    q.device = "<RAID><Own> kept as it is </Own></RAID>";
    // Device type 9 has no template and ends in 1002 with reason 23. With reason 0 it must
    // succeed, so an answering device's RAID text cannot depend on a template.
    for (uint8_t type : {2, 9}) {
        const Answer a = Ask(Device(type), q);
        ASSERT_EQ(a.result, 0);
        // The text must come back byte for byte, with its inner blanks and without an xmlType
        // attribute.
        EXPECT_EQ(a.text, q.device);
    }
    const Answer local = Ask(Device(1), {7, 23});
    ASSERT_EQ(local.result, 0);
    EXPECT_EQ(AttributeAt(local.text, "xmlType"), "default");
    EXPECT_EQ(TextAt(local.text, "RAID/RAIDType/Range"), "0,1,5");
    EXPECT_EQ(TextAt(local.text, "RAID/MaxArrayNum"), "4");
}

// The merge called directly: the removal of a first child leaves the
// following look-ups on the right element.
TEST(NetworkMerge, RemovingTheFirstSecurityMethod) {
    // The template has WPA2_PSK first and WPA_enterprise after it, while the device lists NONE and
    // WPA_enterprise. WPA2_PSK is removed, and the merge must still find its former neighbour,
    // whose x becomes y. DecviceAbility is the root the merge looks for, so the spelling must
    // stay.
    CXmlDoc tmpl, device;
    ASSERT_TRUE(tmpl.ParseChecked(
        "<DecviceAbility><NetworkSetting><WirelessSetting><SecurityMode><WPA2_PSK><WPAKeyLength><Min>8</Min>"
        "</WPAKeyLength></WPA2_PSK><WPA_enterprise><AuthType><Range>x</Range></AuthType></WPA_enterprise>"
        "</SecurityMode></WirelessSetting></NetworkSetting></DecviceAbility>"));
    ASSERT_TRUE(device.ParseChecked(
        "<NetworkSetting><WirelessSetting><SecurityMode><NONE/><WPA_enterprise><AuthType><Range>y</Range></AuthType>"
        "</WPA_enterprise></SecurityMode></WirelessSetting></NetworkSetting>"));
    tmpl.ResetToRoot();
    device.ResetToRoot();
    char out[4096];
    uint32_t length = 0;
    ASSERT_EQ(MergeNetworkSetting(tmpl, device, out, sizeof out, &length), 0);
    // Built from the reported length and not up to a zero byte, so a wrong length shows up as a
    // text that is cut short or runs on.
    const std::string text(out, length);
    EXPECT_EQ(Count(text, kSec + "WPA2_PSK"), 0u);
    EXPECT_EQ(TextAt(text, kSec + "WPA_enterprise/AuthType/Range"), "y");

    // A template without DecviceAbility or without the chapter.
    CXmlDoc bare, none;
    ASSERT_TRUE(bare.ParseChecked("<NetworkSetting/>"));
    bare.ResetToRoot();
    // Here the chapter is itself the root, and that is not accepted: the code is 1006, as for a
    // DecviceAbility without the chapter.
    EXPECT_EQ(MergeNetworkSetting(bare, device, out, sizeof out, &length), 1006);
    ASSERT_TRUE(none.ParseChecked("<DecviceAbility><RAID/></DecviceAbility>"));
    none.ResetToRoot();
    // The fill removes what earlier calls left behind, so a zero in the first byte can only come
    // from the next call.
    memset(out, 'Q', sizeof out);
    EXPECT_EQ(MergeNetworkSetting(none, device, out, sizeof out, &length), 1006);
    EXPECT_EQ(out[0], '\0') << "the output is cleared";
}

}  // namespace
