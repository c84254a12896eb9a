// The ability dispatcher and the soft- and hardware builder (type 1) over
// template packages: the template's chapter with the device's channel and
// disk counts, marked by where it came from, or merged with the device's answer.
#include <gtest/gtest.h>
#include <string.h>

#include <future>
#include <string>
#include <vector>

#include "AbilityTestUtil.h"
#include "ability/AbilityAnalyze.h"
#include "ability/AbilityBuild.h"

namespace {

using abilitytest::AttributeAt;
using abilitytest::Record;
using abilitytest::TempDir;
using abilitytest::TextAt;

// Only the hardware part varies between the templates. The software part is fixed, so a changed
// MaxLoginNum can come only from a device's answer. The element names have to match those the
// library looks up, spelling included.
std::string Chapter(const char *hardware) {
    return std::string("<DecviceAbility><BasicCapability><HardwareCapability>") + hardware +
           "</HardwareCapability><SoftwareCapability><MaxLoginNum>32</MaxLoginNum></SoftwareCapability>"
           "</BasicCapability></DecviceAbility>";
}

// VideoInNum, AudioInNum and AnalogChannelNum stand in the order in which the counts are searched,
// so each of them is found. Swapped.xml breaks this order on purpose.
const char *const kHardware =
    "<SDNum>1</SDNum><HardDiskNum>2</HardDiskNum><VideoInNum>4</VideoInNum><AudioInNum>4</AudioInNum>"
    "<VideoOutNum>1</VideoOutNum><AnalogChannelNum>4</AnalogChannelNum>";

// One ability query into a buffer of `size` bytes: the result, the text
// written and whether the buffer was left as it was.
struct Answer {
    int32_t result;
    std::string text;
    bool untouched;
};
// Without a device argument the query carries a null answer. The buffer is filled before the call
// and compared afterwards, which shows whether the library wrote to it at all.
Answer Ask(const DeviceConfigRecord &record, uint32_t type, int32_t reason, const char *device = nullptr,
           uint32_t size = 4096) {
    std::vector<char> out(size, 'Q');
    AbilityQueryParam p;
    // Fields that are not set below stay zero.
    memset(&p, 0, sizeof p);
    p.dwAbilityType = type;
    p.nReason = reason;
    p.pDeviceAnswer = device;
    p.pOutput = out.data();
    p.dwOutputSize = size;
    Answer a;
    a.result = AbilityAnalyze_GetAbility(record, p);
    a.untouched = std::string(out.begin(), out.end()) == std::string(size, 'Q');
    // The text is read up to the first zero byte but never past the buffer, which need not hold a
    // zero after a failed query.
    a.text.assign(out.data(), strnlen(out.data(), size));
    return a;
}

// The fixture builds one package in which the device type alone selects the template, so a test
// picks a situation by the type in its record.
class SoftHardware : public ::testing::Test {
protected:
    void SetUp() override {
        m_dir.AddMember("DeviceList.xml",
                        "<DeviceList>"
                        "<G t=\"1\"><File>DEFAULT_Gen.xml</File></G>"
                        "<G t=\"2\"><File>Model_v31.xml</File></G>"
                        "<G t=\"3\"><File>Tarn4_v30.xml</File></G>"
                        "<G t=\"4\"><File>Missing.xml</File></G>"
                        "<G t=\"5\"><File>NoChapter.xml</File></G>"
                        "<G t=\"6\"><File>Default_Mixed.xml</File></G>"
                        "<G t=\"7\"><File>Swapped.xml</File></G>"
                        "</DeviceList>");
        // These four templates have the same content, so differences between their answers come
        // from the file name and the record alone.
        for (const char *name : {"DEFAULT_Gen.xml", "Model_v31.xml", "Tarn4_v30.xml", "Default_Mixed.xml"})
            m_dir.AddMember(name, Chapter(kHardware));
        m_dir.AddMember("NoChapter.xml", "<DecviceAbility><Raid/></DecviceAbility>");
        // AudioInNum stands before VideoInNum here, and there is no HardDiskNum.
        m_dir.AddMember("Swapped.xml",
                        Chapter("<SDNum>1</SDNum><AudioInNum>4</AudioInNum><VideoInNum>4</VideoInNum><AnalogChannelNum>4</AnalogChannelNum>"));
        // Start follows the last AddMember, so that AbilityAnalyze_Init meets a complete package.
        Start(m_dir.Path());
    }
    // The directory is set for the whole library and not for one test, so it is cleared before the
    // fixture and its folder go away.
    void TearDown() override { AbilityAnalyzeTestSetDirectory(nullptr); }
    void Start(const std::string &dir) {
        // The directory has to be set before AbilityAnalyze_Init, which looks for the package
        // there.
        AbilityAnalyzeTestSetDirectory(dir.c_str());
        ASSERT_TRUE(AbilityAnalyze_Init());
    }

    static std::string Hw(const std::string &text, const char *name) {
        return TextAt(text, std::string("BasicCapability/HardwareCapability/") + name);
    }

    TempDir m_dir;
};

// No device answer is passed, so the chapter is the template's own with the record's channel and
// disk counts put in. A count of 0 removes its elements.
TEST_F(SoftHardware, TemplateAloneWithTheDeviceCounts) {
    struct Case {
        const char *what;
        uint8_t type;
        uint8_t channels;
        uint8_t disks;
        const char *xmlType;
        const char *video, *audio, *analog, *disk;
    };
    // A name with "DEFAULT" gives "default", and the others give "local". For type 3 the 16
    // channels are ignored and 4 stays, yet its disk count of 0 still removes HardDiskNum. In
    // Swapped.xml, VideoInNum becomes 9, AudioInNum lies before it and stays 4, and
    // AnalogChannelNum is found further on and becomes 9. Its disk count of 2 has no element to go
    // to, and none is added.
    const Case cases[] = {
        {"generic template", 1, 16, 8, "default", "16", "16", "16", "8"},
        {"model template", 2, 3, 1, "local", "3", "3", "3", "1"},
        {"\"Default\" is not \"DEFAULT\"", 6, 3, 1, "local", "3", "3", "3", "1"},
        {"no channels, no disks", 2, 0, 0, "local", "<absent>", "<absent>", "<absent>", "<absent>"},
        {"exempt member keeps its channels", 3, 16, 0, "local", "4", "4", "4", "<absent>"},
        {"each count searched after the one before", 7, 9, 2, "local", "9", "4", "9", "<absent>"},
    };
    for (const Case &c : cases) {
        const Answer a = Ask(Record(c.type, 0x03010000, "", c.channels, c.disks), 1, 23);
        ASSERT_EQ(a.result, 0) << c.what;
        EXPECT_EQ(a.text.rfind("<BasicCapability", 0), 0u) << "the chapter is the root: " << a.text;
        EXPECT_EQ(AttributeAt(a.text, "xmlType"), c.xmlType) << c.what;
        EXPECT_EQ(Hw(a.text, "VideoInNum"), c.video) << c.what;
        EXPECT_EQ(Hw(a.text, "AudioInNum"), c.audio) << c.what;
        EXPECT_EQ(Hw(a.text, "AnalogChannelNum"), c.analog) << c.what;
        EXPECT_EQ(Hw(a.text, "HardDiskNum"), c.disk) << c.what;
        // SDNum is no count of the record, so it keeps the template's value in each row.
        EXPECT_EQ(Hw(a.text, "SDNum"), "1") << c.what;
    }
}

TEST_F(SoftHardware, MergedWithTheDeviceAnswer) {
    const char *device =
        "<BasicCapability><HardwareCapability><SDNum>0</SDNum><VideoInNum>0</VideoInNum>"
        "<VideoOutNum>2</VideoOutNum><AnalogChannelNum>9</AnalogChannelNum></HardwareCapability>"
        "<SoftwareCapability><MaxLoginNum>8</MaxLoginNum></SoftwareCapability></BasicCapability>";
    // Reason 0 together with an answer leads to the merge. The record says 6 channels, the device
    // 0 video inputs and 9 analog channels, so the checks show which source wins for each element.
    Answer a = Ask(Record(2, 0x03010000, "", 6, 1), 1, 0, device);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "mix");
    EXPECT_EQ(Hw(a.text, "SDNum"), "<absent>");
    EXPECT_EQ(Hw(a.text, "VideoInNum"), "6") << "the record's count stands";
    EXPECT_EQ(Hw(a.text, "AnalogChannelNum"), "6");
    EXPECT_EQ(Hw(a.text, "VideoOutNum"), "2");
    EXPECT_EQ(TextAt(a.text, "BasicCapability/SoftwareCapability/MaxLoginNum"), "8");

    // An exempt member takes the device's counts.
    a = Ask(Record(3, 0x03010000, "", 6, 1), 1, 0, device);
    ASSERT_EQ(a.result, 0);
    // For type 3 the record's 6 is not used: the device's 0 removes VideoInNum and its 9 is copied
    // to AnalogChannelNum. The answer leaves out AudioInNum, so the template's 4 stays.
    EXPECT_EQ(Hw(a.text, "VideoInNum"), "<absent>");
    EXPECT_EQ(Hw(a.text, "AnalogChannelNum"), "9");
    EXPECT_EQ(Hw(a.text, "AudioInNum"), "4");
}

// The rows separate how far a query gets: no entry in the list (1002), an entry whose file is not
// in the package (1003), a template without the chapter, and a buffer that is too small (1001).
TEST_F(SoftHardware, ResultCodes) {
    struct Case {
        const char *what;
        uint8_t deviceType;
        uint32_t type;
        int32_t reason;
        uint32_t size;
        int32_t result;
        bool untouched;
    };
    // Without the chapter, an unmerged query returns its own reason, 23, and leaves the buffer
    // alone, while the merged one returns 1006 and has written to it. Types 12 and 609 return 0
    // and write nothing.
    const Case cases[] = {
        {"no template", 9, 1, 23, 4096, 1002, true},
        {"template not in the package", 4, 1, 23, 4096, 1003, true},
        {"template without the chapter", 5, 1, 23, 4096, 23, true},
        {"template without the chapter, merged", 5, 1, 0, 4096, 1006, false},
        {"buffer too small", 2, 1, 23, 64, 1001, true},
        {"type 6", 2, 6, 23, 64, 1005, true},
        {"type 10", 2, 10, 23, 64, 1005, true},
        {"type 11", 2, 11, 0, 64, 1005, true},
        {"type 610", 2, 610, 23, 64, 1005, true},
        {"type 12 answered by the device", 2, 12, 0, 64, 0, true},
        {"type 609 answered by the device", 2, 609, 11, 64, 0, true},
    };
    for (const Case &c : cases) {
        const Answer a = Ask(Record(c.deviceType, 0x03010000, "", 2, 1), c.type, c.reason, "<BasicCapability/>",
                             c.size);
        EXPECT_EQ(a.result, c.result) << c.what;
        EXPECT_EQ(a.untouched, c.untouched) << c.what;
    }
}

TEST_F(SoftHardware, ExactlyFullBufferHasNoRoomForTheZero) {
    const Answer whole = Ask(Record(2, 0x03010000, "", 2, 1), 1, 23);
    ASSERT_EQ(whole.result, 0);
    // The length does not count the closing zero. A buffer of exactly this size is refused with
    // 1001, and one byte more is enough.
    const uint32_t length = (uint32_t)whole.text.size();
    EXPECT_EQ(Ask(Record(2, 0x03010000, "", 2, 1), 1, 23, nullptr, length).result, 1001);
    const Answer fits = Ask(Record(2, 0x03010000, "", 2, 1), 1, 23, nullptr, length + 1);
    EXPECT_EQ(fits.result, 0);
    EXPECT_EQ(fits.text, whole.text);
}

TEST_F(SoftHardware, PackageInAFolderNamedDefault) {
    const std::string dir = m_dir.Path() + "/DEFAULT-install";
    // The quotes keep each path a single word for the shell. The package is copied under the same
    // name, LocalXml.zip, because only the folder is meant to differ.
    const std::string cmd = "mkdir '" + dir + "' && cp '" + m_dir.Path() + "/LocalXml.zip' '" + dir + "/'";
    ASSERT_EQ(system(cmd.c_str()), 0);
    // SetUp has already started the library on the first folder, so this second start has to
    // replace both the directory and the list.
    Start(dir);
    const Answer a = Ask(Record(2, 0x03010000, "", 2, 1), 1, 23);
    ASSERT_EQ(a.result, 0);
    // Type 2 selects Model_v31.xml, which gives "local" in the other tests. The word in the
    // folder's name is enough to turn the mark into "default", so the whole path counts and not
    // just the file name.
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "default");
}

TEST_F(SoftHardware, WithoutADeviceListEveryQueryFindsNoTemplate) {
    AbilityAnalyzeTestSetDirectory((m_dir.Path() + "/nowhere").c_str());
    // The library's own folder and the program's hold no package in the test build's tests folder.
    AbilityAnalyze_Init();
    // A package found in another place would answer the query, so the test is skipped then and
    // does not fail.
    if (AbilityAnalyzeHasDeviceList()) GTEST_SKIP() << "a package lies beside the test program";
    // The result is the same 1002 as for a device that the list does not name.
    EXPECT_EQ(Ask(Record(2, 0x03010000, "", 2, 1), 1, 23).result, 1002);
}

// The package built from the repository's templates, beside the library.
TEST(BuiltPackage, AnswersForTheListedDevices) {
    // The two strings are joined at compile time, so VV_BINARY_DIR has to be defined as a string
    // literal.
    AbilityAnalyzeTestSetDirectory(VV_BINARY_DIR "/lib");
    ASSERT_TRUE(AbilityAnalyze_Init());
    struct Case {
        const char *what;
        DeviceConfigRecord record;
        const char *xmlType;
        const char *video;
        const char *disks;
    };
    // The first device reports 16 channels but keeps the template's 8, while its disk count of 2
    // is still applied. The last one has 0 disks, so HardDiskNum is missing from its answer.
    const Case cases[] = {
        {"serial-number template, channels as built", Record(30, 0x03010000, "SN-TARN8-A-0001", 16, 2), "local", "8",
         "2"},
        {"model template", Record(31, 0x03020000, "SN-OTHER", 16, 4), "local", "16", "4"},
        {"other version: generic template", Record(32, 0x04000000, "SN", 2, 0), "default", "2", "<absent>"},
    };
    for (const Case &c : cases) {
        const Answer a = Ask(c.record, 1, 23, nullptr, 65536);
        ASSERT_EQ(a.result, 0) << c.what;
        const std::string &text = a.text;
        EXPECT_EQ(AttributeAt(text, "xmlType"), c.xmlType) << c.what;
        EXPECT_EQ(TextAt(text, "BasicCapability/HardwareCapability/VideoInNum"), c.video) << c.what;
        EXPECT_EQ(TextAt(text, "BasicCapability/HardwareCapability/HardDiskNum"), c.disks) << c.what;
    }
    // A plain TEST has no TearDown, so the directory is reset by hand for the tests that follow.
    AbilityAnalyzeTestSetDirectory(nullptr);
}

// Queries on several threads at once each read the shared device list through a copy of their own.
TEST(BuiltPackage, ConcurrentQueriesGiveTheSameAnswer) {
    AbilityAnalyzeTestSetDirectory(VV_BINARY_DIR "/lib");
    ASSERT_TRUE(AbilityAnalyze_Init());
    // A failed query gives an empty string. As the expected text is checked to be non-empty, a
    // failure on a thread counts as a mismatch.
    auto ask = [] {
        const Answer a = Ask(Record(31, 0x03020000, "SN", 5, 2), 1, 23, nullptr, 65536);
        return a.result == 0 ? a.text : std::string();
    };
    const std::string want = ask();
    ASSERT_FALSE(want.empty());
    std::vector<std::future<bool>> runs;
    for (int t = 0; t < 4; ++t)
        runs.push_back(std::async(std::launch::async, [&ask, &want] {
            bool same = true;
            // After the first mismatch the && stops further queries on that thread, and the result
            // stays false.
            for (int i = 0; i < 10; ++i) same = same && ask() == want;
            return same;
        }));
    // get() waits for its thread, so the queries have ended before the directory is reset. The
    // threads also use ask and want by reference, which have to live until then.
    for (std::future<bool> &run : runs) EXPECT_TRUE(run.get());
    AbilityAnalyzeTestSetDirectory(nullptr);
}

}  // namespace
