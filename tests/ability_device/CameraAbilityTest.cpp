// Camera parameters (types 9 and 5): the template with its first channel
// standing for all, a device's per-channel answer merged in either channel
// layout, a device's own answer in either form, and the one-channel form.
#include <gtest/gtest.h>

#include <string>

#include "DeviceAbilityTestUtil.h"
#include "ability/DeviceMerge.h"
#include "ability/XmlDoc.h"

namespace {

using namespace devabilitytest;

// The settings cover the different shapes a merge meets: Range with Default, Min with Max, plain
// text and attributes. WDR and Dehaze appear here but not in DeviceChannel, which lets the tests
// see a template setting being dropped.
const char kChannel[] =
    "<ChannelEntry><ChannelNumber>1</ChannelNumber><PowerLineFrequencyMode><Range>50HZ,60HZ</Range>"
    "<Default>50HZ</Default></PowerLineFrequencyMode><WhiteBalance><WhiteBalanceMode><Range>auto,manual</Range>"
    "<Default>auto</Default></WhiteBalanceMode></WhiteBalance><BrightnessLevel><Min>0</Min><Max>100</Max>"
    "<Default>50</Default></BrightnessLevel><WDR><WDREnabled><Range>0,1</Range><Default>0</Default></WDREnabled>"
    "</WDR><Mirror><Range>none,leftright</Range><Default>none</Default></Mirror><OnepushFocus>1</OnepushFocus>"
    "<Dehaze><DehazeEnable>0,1</DehazeEnable></Dehaze><LightInhibit><LightInhibitEnable opt=\"0\">0"
    "</LightInhibitEnable><level min=\"0\" max=\"10\">5</level></LightInhibit><GrayLevel><Range>0-255</Range>"
    "</GrayLevel></ChannelEntry>";

const std::string kCamera =
    std::string("<CAMERAPARA version=\"2.0\"><ChannelList>") + kChannel + "</ChannelList></CAMERAPARA>";

// The path ends in a slash so that a test can append the name of a setting directly.
const std::string kEntry = "CAMERAPARA/ChannelList/ChannelEntry/";

class CameraAbility : public TemplatePackage {
protected:
    void SetUp() override { Build(kCamera); }
};

// One device channel: its number and values, optionally without Mirror.
std::string DeviceChannel(const char *number, const char *brightnessMax, bool mirror) {
    // The result has no ChannelEntry around it, so a caller can wrap it or put channels directly
    // one after another. Its values differ from the template's, such as Min 1 instead of 0 and
    // Default 7 instead of 50, which shows where a merged value came from. The level element has
    // no max attribute on purpose of the attribute checks.
    std::string c = std::string("<ChannelNumber>") + number + "</ChannelNumber><PowerLineFrequencyMode><Range>60HZ"
                    "</Range><Default>60HZ</Default></PowerLineFrequencyMode><WhiteBalance><WhiteBalanceMode><Range>"
                    "auto</Range></WhiteBalanceMode></WhiteBalance><BrightnessLevel><Min>1</Min><Max>" +
                    brightnessMax + "</Max><Default>7</Default></BrightnessLevel>";
    if (mirror) c += "<Mirror><Range>none</Range><Default>none</Default></Mirror>";
    c += "<OnepushFocus>0</OnepushFocus><LightInhibit><LightInhibitEnable opt=\"0,1\">1</LightInhibitEnable>"
         "<level min=\"1\">3</level></LightInhibit><GrayLevel><Range>16-235</Range></GrayLevel>";
    return c;
}

// The pair given to Ask is the type and the reason. With reason 23 there is no device answer to
// merge, so the answer comes from the template, whose channel number 1 is replaced by 0xff in the
// one remaining entry.
TEST_F(CameraAbility, RefusingDeviceGetsTheTemplateForAllChannels) {
    const Answer a = Ask(Device(2), {9, 23});
    ASSERT_EQ(a.result, 0);
    // Searching backwards from position 0 can match at the very start only, so this checks the
    // beginning of the text.
    EXPECT_EQ(a.text.rfind("<CAMERAPARA", 0), 0u);
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "mix");
    EXPECT_EQ(Texts(a.text, kEntry + "ChannelNumber"), Strings{"0xff"});
    EXPECT_EQ(TextAt(a.text, kEntry + "Mirror/Range"), "none,leftright");

    // The one-channel form: the first channel's settings without its number.
    const Answer v10 = Ask(Device(2), {5, 23});
    ASSERT_EQ(v10.result, 0);
    // The template chapter says 2.0. The one-channel form changes that to 1.0 and moves the
    // settings up from the channel entry to stand directly under CAMERAPARA.
    EXPECT_EQ(AttributeAt(v10.text, "version"), "1.0");
    EXPECT_EQ(AttributeAt(v10.text, "xmlType"), "mix");
    EXPECT_EQ(Count(v10.text, "CAMERAPARA/ChannelNumber"), 0u);
    EXPECT_EQ(Count(v10.text, "CAMERAPARA/ChannelList"), 0u);
    EXPECT_EQ(TextAt(v10.text, "CAMERAPARA/BrightnessLevel/Default"), "50");
    EXPECT_EQ(TextAt(v10.text, "CAMERAPARA/GrayLevel/Range"), "0-255");
}

// The same device text is used twice: through Ask with an extra element around the chapter, where
// nothing is merged, and then without that element straight through MergeCameraPara.
TEST_F(CameraAbility, WrappedChannelsAreMergedOneByOne) {
    const std::string device = "<Answer><CAMERAPARA><ChannelList><ChannelEntry>" + DeviceChannel("1", "80", true) +
                               "</ChannelEntry><ChannelEntry>" + DeviceChannel("2", "90", false) +
                               "</ChannelEntry><ChannelEntry>" + DeviceChannel("3", "99", true) +
                               "</ChannelEntry></ChannelList></CAMERAPARA></Answer>";
    // The chapter one level down is not the device's own answer: merged... but only at the root level.
    Query q{9, 0};
    // The query keeps only a pointer into the string, so the string has to outlive the Ask call.
    q.device = device.c_str();
    Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    // An answer that could not be merged keeps the template's number 1. The 0xff appears for
    // reason 23, not here.
    EXPECT_EQ(Texts(a.text, kEntry + "ChannelNumber"), Strings{"1"}) << "no CAMERAPARA at the device's root level";

    CXmlDoc tmpl, doc;
    ASSERT_TRUE(tmpl.ParseChecked(("<DecviceAbility>" + kCamera + "</DecviceAbility>").c_str()));
    // This cuts off the outer element: <Answer> has 8 characters and </Answer> has 9, which leaves
    // CAMERAPARA as the root.
    const std::string own = device.substr(8, device.size() - 8 - 9);
    ASSERT_TRUE(doc.ParseChecked(own.c_str()));
    // Both documents are handed over with the cursor on their root. The roots are not alike: in
    // the template the chapter is a child of the root, while in the device's answer it is the root
    // itself.
    tmpl.ResetToRoot();
    doc.ResetToRoot();
    std::vector<char> out(65536);
    uint32_t length = 0;
    ASSERT_EQ(MergeCameraPara(tmpl, doc, out.data(), (uint32_t)out.size(), &length), 0);
    const std::string text(out.data(), length);
    EXPECT_EQ(AttributeAt(text, "xmlType"), "mix");
    // The template has one entry and the result three: one for each device channel, in the
    // device's order and with the device's numbers.
    EXPECT_EQ(Texts(text, kEntry + "ChannelNumber"), (Strings{"1", "2", "3"}));
    EXPECT_EQ(Texts(text, kEntry + "BrightnessLevel/Max"), (Strings{"80", "90", "99"}));
    EXPECT_EQ(Texts(text, kEntry + "BrightnessLevel/Min"), (Strings{"1", "1", "1"}));
    EXPECT_EQ(Texts(text, kEntry + "PowerLineFrequencyMode/Default"), (Strings{"60HZ", "60HZ", "60HZ"}));
    EXPECT_EQ(Texts(text, kEntry + "WhiteBalance/WhiteBalanceMode/Range"), (Strings{"auto", "auto", "auto"}));
    // Channel 2 has no Mirror: gone there only.
    EXPECT_EQ(Texts(text, kEntry + "Mirror/Range"), (Strings{"none", "none"}));
    // WDR and Dehaze are in the template, but no device channel names them, so they vanish from
    // all three entries.
    EXPECT_EQ(Count(text, kEntry + "WDR"), 0u);
    EXPECT_EQ(Count(text, kEntry + "Dehaze"), 0u);
    EXPECT_EQ(Texts(text, kEntry + "OnepushFocus"), (Strings{"0", "0", "0"}));
    EXPECT_EQ(Texts(text, kEntry + "GrayLevel/Range"), (Strings{"16-235", "16-235", "16-235"}));
    // Attributes: copied, a missing one set empty.
    TiXmlDocument parsed;
    parsed.Parse(text.c_str());
    int seen = 0;
    for (const TiXmlElement *e = parsed.RootElement()->FirstChildElement("ChannelList")->FirstChildElement(); e;
         e = e->NextSiblingElement(), ++seen) {
        const TiXmlElement *inhibit = e->FirstChildElement("LightInhibit");
        ASSERT_TRUE(inhibit);
        EXPECT_STREQ(inhibit->FirstChildElement("LightInhibitEnable")->Attribute("opt"), "0,1");
        EXPECT_STREQ(inhibit->FirstChildElement("level")->Attribute("min"), "1");
        // The device's level has no max. The attribute stays but becomes empty, so the template's
        // 10 is not passed off as the device's limit.
        EXPECT_STREQ(inhibit->FirstChildElement("level")->Attribute("max"), "");
    }
    // Without this count a result that has no entries would pass, because none of the checks
    // inside the loop would run.
    EXPECT_EQ(seen, 3);
}

TEST_F(CameraAbility, DirectLayoutAndPartAnswers) {
    struct Case {
        const char *what;
        std::string device;
        const char *path;
        Strings want;
    };
    // In the direct layout every ChannelNumber begins a channel, so two numbers give two entries.
    // A missing or empty channel list leaves the template as it is, with Max 100 and number 1. A
    // channel that holds only its number does count as an answer, and then all the template's
    // settings are dropped from it.
    const Case cases[] = {
        {"direct layout: two channels", "<CAMERAPARA><ChannelList>" + DeviceChannel("4", "60", true) +
         DeviceChannel("5", "70", true) + "</ChannelList></CAMERAPARA>", "BrightnessLevel/Max", {"60", "70"}},
        {"direct layout: numbers", "<CAMERAPARA><ChannelList>" + DeviceChannel("4", "60", true) +
         DeviceChannel("5", "70", true) + "</ChannelList></CAMERAPARA>", "ChannelNumber", {"4", "5"}},
        {"no channel list: nothing merged", "<CAMERAPARA><Mirror/></CAMERAPARA>", "Mirror/Range",
         {"none,leftright"}},
        {"another chapter: nothing merged", "<Other/>", "BrightnessLevel/Max", {"100"}},
        {"an empty channel list: nothing merged", "<CAMERAPARA><ChannelList/></CAMERAPARA>", "ChannelNumber",
         {"1"}},
        {"a channel with numbers only: settings dropped", "<CAMERAPARA><ChannelList><ChannelEntry><ChannelNumber>8"
         "</ChannelNumber></ChannelEntry></ChannelList></CAMERAPARA>", "Mirror", {}},
    };
    for (const Case &c : cases) {
        CXmlDoc tmpl, doc;
        ASSERT_TRUE(tmpl.ParseChecked(("<DecviceAbility>" + kCamera + "</DecviceAbility>").c_str()));
        doc.Parse(c.device.c_str());
        tmpl.ResetToRoot();
        doc.ResetToRoot();
        std::vector<char> out(65536);
        uint32_t length = 0;
        ASSERT_EQ(MergeCameraPara(tmpl, doc, out.data(), (uint32_t)out.size(), &length), 0) << c.what;
        EXPECT_EQ(Texts(std::string(out.data(), length), kEntry + c.path), c.want) << c.what;
    }

    // More channels than any device has.
    std::string many = "<CAMERAPARA><ChannelList>";
    // The loop includes the limit itself, so it writes one channel number more than the limit
    // allows. Each number starts a channel in the direct layout, with no entry element needed.
    for (uint32_t i = 0; i <= kAbilityMaxChannels; ++i) many += "<ChannelNumber>1</ChannelNumber>";
    many += "</ChannelList></CAMERAPARA>";
    CXmlDoc tmpl, doc;
    ASSERT_TRUE(tmpl.ParseChecked(("<DecviceAbility>" + kCamera + "</DecviceAbility>").c_str()));
    doc.Parse(many.c_str());
    tmpl.ResetToRoot();
    doc.ResetToRoot();
    char out[256];
    uint32_t length = 0;
    // The code 1004 marks the refused channel count. An output that is too small would give 1001
    // instead, so the small buffer here is not what the call complains about.
    EXPECT_EQ(MergeCameraPara(tmpl, doc, out, sizeof out, &length), 1004);
}

// Channels one after another: each channel's settings end at the next
// channel's number, so a setting one channel lacks is not taken from the next.
TEST(CameraMerge, DirectLayoutKeepsEachChannelsOwnSettings) {
    CXmlDoc tmpl, doc;
    ASSERT_TRUE(tmpl.ParseChecked(("<DecviceAbility>" + kCamera + "</DecviceAbility>").c_str()));
    // Stray stands before the first number and so belongs to no channel. Channel 4 has no Mirror
    // and is followed by channel 5, which has one; a search running past the next number would
    // wrongly give it to channel 4.
    const std::string device = "<CAMERAPARA><ChannelList><Stray/>" + DeviceChannel("4", "60", false) +
                               DeviceChannel("5", "70", true) + "</ChannelList></CAMERAPARA>";
    ASSERT_TRUE(doc.ParseChecked(device.c_str()));
    tmpl.ResetToRoot();
    doc.ResetToRoot();
    std::vector<char> out(65536);
    uint32_t length = 0;
    ASSERT_EQ(MergeCameraPara(tmpl, doc, out.data(), (uint32_t)out.size(), &length), 0);
    TiXmlDocument parsed;
    parsed.Parse(out.data());
    const TiXmlElement *first = parsed.RootElement()->FirstChildElement("ChannelList")->FirstChildElement();
    // Both entries are checked before they are dereferenced. A failing ASSERT returns from the
    // test, so the lines below never see a null entry.
    ASSERT_TRUE(first && first->NextSiblingElement());
    EXPECT_STREQ(first->FirstChildElement("ChannelNumber")->GetText(), "4");
    EXPECT_EQ(first->FirstChildElement("Mirror"), nullptr) << "channel 4 has no Mirror of its own";
    const TiXmlElement *second = first->NextSiblingElement();
    EXPECT_STREQ(second->FirstChildElement("ChannelNumber")->GetText(), "5");
    ASSERT_TRUE(second->FirstChildElement("Mirror"));
    // The single value none is channel 5's own; the template would have said none,leftright.
    EXPECT_STREQ(second->FirstChildElement("Mirror")->FirstChildElement("Range")->GetText(), "none");
    EXPECT_STREQ(second->FirstChildElement("BrightnessLevel")->FirstChildElement("Max")->GetText(), "70");
}

TEST_F(CameraAbility, DeviceAnswersInItsOwnForm) {
    // Form "1.0": wrapped into one channel, marked "2.0".
    Query q{9, 0};
    // There is no version attribute, and the answer is treated as the one-channel form. GainLevel
    // is not in the template, so finding it in the result shows that the template does not filter
    // a device's own answer.
    q.device = "<CAMERAPARA><Mirror><Range>none</Range></Mirror><GainLevel><Max>9</Max></GainLevel></CAMERAPARA>";
    Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(AttributeAt(a.text, "version"), "2.0");
    EXPECT_EQ(Count(a.text, "CAMERAPARA/Mirror"), 0u);
    EXPECT_EQ(TextAt(a.text, kEntry + "Mirror/Range"), "none");
    EXPECT_EQ(TextAt(a.text, kEntry + "GainLevel/Max"), "9");
    // Wrapping adds the channel list and the entry but makes up no channel number.
    EXPECT_EQ(Count(a.text, kEntry + "ChannelNumber"), 0u);
    // The settings keep the device's order inside the new entry.
    EXPECT_LT(a.text.find("<Mirror>"), a.text.find("<GainLevel>"));

    // Form "2.0" (first attribute): returned as the device gave it.
    q.device = "<CAMERAPARA version=\"2.0\"><ChannelList><ChannelEntry><ChannelNumber>7</ChannelNumber>"
               "<Own>1</Own></ChannelEntry><ChannelEntry><ChannelNumber>8</ChannelNumber><Own>2</Own></ChannelEntry>"
               "</ChannelList></CAMERAPARA>";
    // Device type 9 has no template, as the result codes below show, so a result of 0 proves that
    // the answer was built from the device's text alone.
    a = Ask(Device(9), q);
    ASSERT_EQ(a.result, 0) << "no template needed";
    EXPECT_EQ(Texts(a.text, kEntry + "Own"), (Strings{"1", "2"}));
    // The mix mark goes with the answers built from the template or merged with it. It is not
    // added to an answer that is returned as the device gave it.
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "<absent>");

    // The one-channel form of a multi-channel answer: the first channel only, without its number.
    q.type = 5;
    // The query still points to the answer with channels 7 and 8. Only Own of channel 7 comes
    // through, and the version turns from 2.0 into 1.0.
    a = Ask(Device(9), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(AttributeAt(a.text, "version"), "1.0");
    EXPECT_EQ(Texts(a.text, "CAMERAPARA/Own"), Strings{"1"});
    EXPECT_EQ(Count(a.text, "CAMERAPARA/ChannelNumber"), 0u);
}

TEST_F(CameraAbility, ResultCodes) {
    struct Case {
        const char *what;
        uint8_t deviceType;
        uint32_t type;
        int32_t reason;
        const char *device;
        uint32_t size;
        int32_t result;
    };
    // The same template trouble gives different codes depending on the reason. With reason 23 a
    // missing template is 1002 and an unreadable one 1003; with reason 0, where a device answer
    // should be merged, both are 1006. If the template merely lacks the chapter, the reason 23
    // itself is returned.
    const Case cases[] = {
        {"no template", 9, 9, 23, nullptr, 65536, 1002},
        {"unreadable template", 4, 9, 23, nullptr, 65536, 1003},
        {"template without the chapter", 3, 9, 23, nullptr, 65536, 23},
        {"one-channel form, template without the chapter", 3, 5, 23, nullptr, 65536, 23},
        {"merge without a template", 9, 9, 0, "<Other/>", 65536, 1006},
        {"merge, unreadable template", 4, 9, 0, "<Other/>", 65536, 1006},
        {"output too small", 2, 9, 23, nullptr, 100, 1001},
    };
    for (const Case &c : cases) {
        Query q{c.type, c.reason};
        q.device = c.device;
        q.size = c.size;
        EXPECT_EQ(Ask(Device(c.deviceType), q).result, c.result) << c.what;
    }
}

// A template whose chapter has no channel list: reason 23 answers it as it is.
TEST(CameraAbilityNoList, RefusingDeviceWithoutChannelList) {
    // This test builds a package of its own instead of using the fixture, because it needs a
    // chapter without a channel list.
    TempDir dir;
    dir.AddMember("DeviceList.xml", "<DeviceList><File>Flat.xml</File></DeviceList>");
    dir.AddMember("Flat.xml", "<DecviceAbility><CAMERAPARA><Mirror><Range>none</Range></Mirror></CAMERAPARA>"
                              "</DecviceAbility>");
    // The directory has to be set before Init, which reads the package from it.
    AbilityAnalyzeTestSetDirectory(dir.Path().c_str());
    ASSERT_TRUE(AbilityAnalyze_Init());
    const Answer a = Ask(Record(2, 0x03010000), {9, 23});
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "mix");
    EXPECT_EQ(TextAt(a.text, "CAMERAPARA/Mirror/Range"), "none");
    // The 0xff is written into a channel's number, and this chapter has no channel to hold one.
    EXPECT_EQ(a.text.find("0xff"), std::string::npos);
    // The one-channel form passes the answer without channels on.
    const Answer v10 = Ask(Record(2, 0x03010000), {5, 23});
    ASSERT_EQ(v10.result, 0);
    // With no channel to unpack, type 5 returns the very same text as type 9, without setting a
    // version.
    EXPECT_EQ(v10.text, a.text);
    // The directory setting outlives this test, so it is taken back before later tests run.
    AbilityAnalyzeTestSetDirectory(nullptr);
}

}  // namespace
