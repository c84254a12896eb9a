// Types answered from the template alone: user management (12), video
// pictures (14), JPEG capture (15), serial ports (16) and decoders (609).
#include <gtest/gtest.h>

#include <string>

#include "DeviceAbilityTestUtil.h"

namespace {

using namespace devabilitytest;

// The values are picked so that a test can tell a copied value from a changed one: channelNO is 1
// here, while the picture test asks for 3. An expected text in the tests below has to change
// together with its value here.
const char kChapters[] =
    "<UserAbility><MaxUserNum>32</MaxUserNum></UserAbility>"
    "<VideoPicAbility><channelNO>1</channelNO><ShelterAreaNum>4</ShelterAreaNum></VideoPicAbility>"
    "<JpegCaptureAbility><PicSize><Range>CIF</Range></PicSize></JpegCaptureAbility>"
    "<SerialAbility><RS232><BaudRate><Range>9600</Range></BaudRate></RS232></SerialAbility>"
    "<DecoderAbility><DecodeChannelNum>4</DecodeChannelNum><VideoOut><VGANum>1</VGANum></VideoOut></DecoderAbility>";

class LocalAbility : public TemplatePackage {
protected:
    void SetUp() override { Build(kChapters); }
};

TEST_F(LocalAbility, PlainChapters) {
    struct Case {
        uint32_t type;
        const char *path;
        const char *text;
    };
    const Case cases[] = {
        {12, "UserAbility/MaxUserNum", "32"},
        {15, "JpegCaptureAbility/PicSize/Range", "CIF"},
        {16, "SerialAbility/RS232/BaudRate/Range", "9600"},
    };
    for (const Case &c : cases) {
        // Both device types have a template with these chapters. What tells their answers apart is
        // xmlType: default for type 1, local for type 2.
        for (uint8_t deviceType : {1, 2}) {
            // The second member of the query is the reason. With 23 the answer is built from the
            // template; with 0, further down, the caller's output must stay as it was.
            const Answer a = Ask(Device(deviceType), {c.type, 23});
            ASSERT_EQ(a.result, 0) << c.type;
            EXPECT_EQ(TextAt(a.text, c.path), c.text) << c.type;
            EXPECT_EQ(AttributeAt(a.text, "xmlType"), deviceType == 1 ? "default" : "local") << c.type;
        }
        // A device that answered itself: nothing is built.
        const Answer answered = Ask(Device(2), {c.type, 0});
        EXPECT_EQ(answered.result, 0);
        EXPECT_TRUE(answered.untouched);
    }
}

TEST_F(LocalAbility, VideoPictureTakesTheAskedChannel) {
    Query q{14, 23};
    // The condition carries the channel to report. Its 3 replaces the template's channelNO of 1,
    // and ShelterAreaNum shows that the chapter's other content is copied.
    q.condition = "<VideoPicAbility><channelNO>3</channelNO></VideoPicAbility>";
    const Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(TextAt(a.text, "VideoPicAbility/channelNO"), "3");
    EXPECT_EQ(TextAt(a.text, "VideoPicAbility/ShelterAreaNum"), "4");
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "local");

    struct Case {
        const char *what;
        uint8_t deviceType;
        const char *condition;
        int32_t result;
    };
    // The rows also fix the order of the checks. A missing chapter gives the reason 23 even with
    // no condition, so the chapter is looked for before the condition is judged with 17. Both
    // template failures come with a good condition, so 1002 and 1003 can only stem from the
    // template.
    const Case cases[] = {
        {"no channel in the condition", 2, "<VideoPicAbility><other>3</other></VideoPicAbility>", 17},
        {"no condition", 2, nullptr, 17},
        {"condition does not parse", 2, "<VideoPicAbility><channelNO>3", 17},
        {"condition of another root", 2, "<Other><channelNO>3</channelNO></Other>", 17},
        {"template without the chapter", 3, nullptr, 23},
        {"no template", 9, "<VideoPicAbility><channelNO>3</channelNO></VideoPicAbility>", 1002},
        {"unreadable template", 4, "<VideoPicAbility><channelNO>3</channelNO></VideoPicAbility>", 1003},
    };
    for (const Case &c : cases) {
        Query bad{14, 23};
        bad.condition = c.condition;
        EXPECT_EQ(Ask(Device(c.deviceType), bad).result, c.result) << c.what;
    }
}

TEST_F(LocalAbility, DecoderWholeOrOnePart) {
    Query q{609, 23};
    Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    // A reverse search that starts at 0 can match only at 0, so this checks how the answer begins.
    // The tag is left open because the xmlType attribute follows the name.
    EXPECT_EQ(a.text.rfind("<DecoderAbility", 0), 0u);
    EXPECT_EQ(TextAt(a.text, "DecoderAbility/VideoOut/VGANum"), "1");

    q.condition = "<DecoderAbility><VideoOut/></DecoderAbility>";
    a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    // Naming one part makes that part the root of the answer: the DecoderAbility tag is gone and
    // xmlType sits on VideoOut itself.
    EXPECT_EQ(a.text.rfind("<VideoOut", 0), 0u) << a.text;
    EXPECT_EQ(TextAt(a.text, "VideoOut/VGANum"), "1");
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "local");

    q.condition = "<DecoderAbility><Wall/></DecoderAbility>";
    EXPECT_EQ(Ask(Device(2), q).result, 23) << "a part the template lacks";
    // A condition naming no part asks for the whole chapter.
    q.condition = "<DecoderAbility/>";
    a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(a.text.rfind("<DecoderAbility", 0), 0u);
    q.condition = nullptr;
    EXPECT_EQ(Ask(Device(3), q).result, 23);
    // Twenty bytes cannot hold the chapter, whose opening and closing tags alone are longer. The
    // condition is still null, so the whole chapter is asked for.
    q.size = 20;
    EXPECT_EQ(Ask(Device(2), q).result, 1001);
}

// Every ability type of the repository's own package answers for a device
// that does not support it.
TEST(BuiltPackageChapters, EveryTypeAnswersFromTheTemplate) {
    AbilityAnalyzeTestSetDirectory(VV_BINARY_DIR "/lib");
    ASSERT_TRUE(AbilityAnalyze_Init());
    struct Case {
        uint32_t type;
        const char *root;
        const char *condition;
    };
    // Type 14 is the one row with a condition, because without a channel it would end in 17. Types
    // 2 and 13, 3 and 8, and 5 and 9 share a root name, so the root alone does not show which type
    // was answered.
    const Case cases[] = {
        {2, "NetworkSetting", nullptr},        {3, "AudioVideoCompressInfo", nullptr},
        {5, "CAMERAPARA", nullptr},            {7, "RAID", nullptr},
        {8, "AudioVideoCompressInfo", nullptr}, {9, "CAMERAPARA", nullptr},
        {12, "UserAbility", nullptr},          {13, "NetworkSetting", nullptr},
        {14, "VideoPicAbility", "<VideoPicAbility><channelNO>2</channelNO></VideoPicAbility>"},
        {15, "JpegCaptureAbility", nullptr},   {16, "SerialAbility", nullptr},
        {609, "DecoderAbility", nullptr},
    };
    for (const DeviceConfigRecord &record :
         {Record(30, 0x03010000, "SN-TARN8-A-0001", 8), Record(31, 0x03020000, "SN", 16),
          Record(32, 0x04000000, "SN", 4)}) {
        for (const Case &c : cases) {
            Query q{c.type, 23};
            q.condition = c.condition;
            const Answer a = Ask(record, q);
            ASSERT_EQ(a.result, 0) << c.type;
            EXPECT_EQ(a.text.rfind(std::string("<") + c.root, 0), 0u) << c.type;
        }
        EXPECT_EQ(Ask(record, {4, 23}).result, 23) << "the current encoding is never answered from the template";
    }
    AbilityAnalyzeTestSetDirectory(nullptr);
}

}  // namespace
