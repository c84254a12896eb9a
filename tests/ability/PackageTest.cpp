// The template package: reading members by base name with the size limit,
// the device-list walk that names a device's template, the version text and
// the component log line.
#include <gtest/gtest.h>
#include <string.h>
#include <unistd.h>

#include <fstream>
#include <mutex>
#include <string>
#include <vector>

#include "AbilityTestUtil.h"
#include "ability/AbilityAnalyze.h"
#include "ability/AbilityPackage.h"
#include "ability/XmlDoc.h"

namespace {

using abilitytest::Record;
using abilitytest::TempDir;

// The callback stays installed after these tests (the library takes no
// empty one), so later tests that query from several threads still reach it.
std::mutex g_linesLock;
// An entry is the level, a colon and the text, as in "1:AbilityAnalyze---n=5", so one comparison
// covers both arguments of the callback.
std::vector<std::string> g_lines;
void CaptureLog(int32_t level, const char *text) {
    std::lock_guard<std::mutex> guard(g_linesLock);
    g_lines.push_back(std::to_string(level) + ":" + text);
}

// GoogleTest builds a new fixture object for each test, so each one has its own folder, and SetUp
// drops the lines left by earlier tests.
class Package : public ::testing::Test {
protected:
    void SetUp() override {
        g_lines.clear();
        ASSERT_EQ(AbilityAnalyze_SetLogCallBack(CaptureLog), 0);
    }
    TempDir m_dir;
};

TEST_F(Package, MembersAreFoundByBaseName) {
    m_dir.AddMember("templates/x.xml", "<X>1</X>");
    m_dir.AddMember("DeviceList.xml", "<DeviceList/>");
    CXmlDoc doc;
    // The path is split at its last slash: the folder tells where the package lies and the rest
    // names the member. The member's own folder, "templates/", plays no part in the match.
    ASSERT_TRUE(ReadZipMember(doc, m_dir.Path() + "/x.xml"));
    EXPECT_EQ(doc.GetTagName(), "X") << "the cursor is on the root";
    EXPECT_EQ(doc.GetText(), "1");
    EXPECT_TRUE(ReadZipMember(doc, m_dir.Path() + "/other/DeviceList.xml") == false)
        << "the package is looked for in the path's own folder";
    EXPECT_FALSE(ReadZipMember(doc, m_dir.Path() + "/templates/")) << "an empty member name";
    EXPECT_FALSE(ReadZipMember(doc, m_dir.Path() + "/X.xml")) << "names are case-sensitive";
    EXPECT_FALSE(ReadZipMember(doc, m_dir.Path() + "/missing.xml"));
    EXPECT_TRUE(ReadZipMember(doc, m_dir.Path() + "/DeviceList.xml"));

    // A path without '/' looks in the current folder.
    char cwd[4096];
    // The working folder belongs to the whole process, so it is saved here and restored before the
    // result of the read is checked.
    ASSERT_NE(getcwd(cwd, sizeof cwd), nullptr);
    ASSERT_EQ(chdir(m_dir.Path().c_str()), 0);
    const bool found = ReadZipMember(doc, "x.xml");
    ASSERT_EQ(chdir(cwd), 0);
    EXPECT_TRUE(found);
}

TEST_F(Package, FailuresAreLoggedWithThePackagePath) {
    CXmlDoc doc;
    const std::string package = m_dir.Path() + "/LocalXml.zip";
    // No member has been added at this point, so there is no package to open. The line that is
    // logged names the package and not the member a.xml.
    EXPECT_FALSE(ReadZipMember(doc, m_dir.Path() + "/a.xml"));
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0], "1:AbilityAnalyze---open zip package error, package path " + package);

    // A package without members: false without a line.
    g_lines.clear();
    // (Four bytes stand before the end record, which the reader does not look for at offset 0.)
    const char emptyZip[26] = {'j', 'u', 'n', 'k', 'P', 'K', 5, 6};
    // The array has 26 bytes: four of filler, the four of the signature, and 18 that the language
    // sets to zero. The last 22 form an end record that counts no entries. The temporary stream
    // closes at the end of this statement, so the file is complete before it is read.
    std::ofstream(package, std::ios::binary).write(emptyZip, sizeof emptyZip);
    EXPECT_FALSE(ReadZipMember(doc, m_dir.Path() + "/a.xml"));
    // The message is evaluated only when the check fails, so front() is not called on an empty
    // vector.
    EXPECT_TRUE(g_lines.empty()) << g_lines.front();
    EXPECT_FALSE(doc.ResetToRoot());
}

TEST_F(Package, MembersAboveOneMegabyteAreRefused) {
    // The two tags take 3 + 4 = 7 bytes, so this member has exactly kPackageMemberMax bytes and is
    // accepted. large.xml has one character more and is refused.
    const std::string fits = "<a>" + std::string(kPackageMemberMax - 7, 'x') + "</a>";
    ASSERT_EQ(fits.size(), kPackageMemberMax);
    m_dir.AddMember("fits.xml", fits);
    m_dir.AddMember("large.xml", "<a>" + std::string(kPackageMemberMax - 6, 'x') + "</a>");
    m_dir.AddMember("broken.xml", "<a><b></a>");
    CXmlDoc doc;
    EXPECT_TRUE(ReadZipMember(doc, m_dir.Path() + "/fits.xml"));
    g_lines.clear();
    EXPECT_FALSE(ReadZipMember(doc, m_dir.Path() + "/large.xml"));
    // The document held fits.xml until the refused read, so this also shows that the old content
    // does not survive a failure.
    EXPECT_FALSE(doc.ResetToRoot()) << "the refused member leaves no document";
    ASSERT_EQ(g_lines.size(), 1u);
    EXPECT_EQ(g_lines[0].rfind("1:AbilityAnalyze---", 0), 0u);
    EXPECT_FALSE(ReadZipMember(doc, m_dir.Path() + "/broken.xml")) << "a member that does not parse";
}

TEST(VersionText, BothWordForms) {
    struct Case {
        uint32_t version;
        const char *text;
    };
    // 0x03010000 carries 3 and 1 in its two top bytes, and a low word of FFFF changes nothing in
    // that form. In 0x00020001 the top byte is zero, and 2 and 1 come from the two words. The
    // numbers are joined without a separator, so 3 and 255 give "v3255".
    const Case cases[] = {
        {0x03010000, "v31"},   // major and minor in the top bytes
        {0x0401FFFF, "v41"},
        {0x00020001, "v21"},   // major in bits 16-31, minor in bits 0-7
        {0x000300FF, "v3255"},
        {0, "v00"},
    };
    for (const Case &c : cases) {
        char text[16];
        FormatVersionText(c.version, text);
        EXPECT_STREQ(text, c.text) << std::hex << c.version;
    }
}

// The device list of the walk's cases: type groups, version groups, serial
// numbers and build dates.
const char *const kList =
    "<DeviceList>"
    " <G t=\"11,1\"><File>g11.xml</File></G>"
    " <G t=\"2,22\">"
    "  <V v=\"v310\"><File>v310.xml</File></V>"
    "  <V v=\"v20\">"
    "   <SerialNumber s=\"AB,CD\"><File>serial.xml</File></SerialNumber>"
    "   <BuildDate d=\"20120304\"><File>date.xml</File></BuildDate>"
    "   <File>v20.xml</File>"
    "  </V>"
    "  <V v=\"v21\"><SerialNumber s=\"X,\"><File>any.xml</File></SerialNumber></V>"
    "  <V v=\"v22\"><BuildDate d=\"20120304\"/><File>late.xml</File></V>"
    "  <V v=\"v23\"><Other/><File>never.xml</File></V>"
    "  <V v=\"v24\"><SerialNumber s=\"Q\">no child</SerialNumber></V>"
    " </G>"
    " <G t=\"3\"><V v=\"v99\"><File>v99.xml</File></V></G>"
    " <G t=\"3\"><File>second3.xml</File></G>"
    " <G t=\"300\"><File>wide.xml</File></G>"
    "</DeviceList>";

TEST(TemplateLookup, WalksTheDeviceList) {
    CXmlDoc list;
    ASSERT_TRUE(list.ParseChecked(kList));
    // The backslash checks that separators are unified: the folder comes out as "/opt/lib/", and
    // the template's name replaces the library's.
    const std::string lib = "/opt\\lib/libbrevant.so";
    struct Case {
        const char *what;
        DeviceConfigRecord record;
        const char *path;
    };
    // A build date packs the year above bit 16, the month above bit 8 and the day below: 2012, 3
    // and 4 match "20120304", while day 5 does not. A matching entry ends the walk even if it
    // yields nothing, so the v22 row returns an empty path and does not go on to late.xml.
    const Case cases[] = {
        {"11 in 11,1", Record(11, 0x03010000), "/opt/lib/g11.xml"},
        {"1 is not the first occurrence of 1 in 11,1", Record(1, 0x03010000), ""},
        {"22 in 2,22", Record(22, 0x03010000), "/opt/lib/v310.xml"},
        {"v310 contains v31", Record(2, 0x03010000), "/opt/lib/v310.xml"},
        {"serial fragment", Record(2, 0x00020000, "XXCDYY"), "/opt/lib/serial.xml"},
        {"build date", Record(2, 0x00020000, "ZZ", 0, 0, 2012 << 16 | 3 << 8 | 4), "/opt/lib/date.xml"},
        {"another build date falls through to the file", Record(2, 0x00020000, "ZZ", 0, 0, 2012 << 16 | 3 << 8 | 5),
         "/opt/lib/v20.xml"},
        {"an empty serial item matches every serial", Record(2, 0x00020001, "ZZ"), "/opt/lib/any.xml"},
        {"a matching build date without children", Record(2, 0x00020002, "", 0, 0, 2012 << 16 | 3 << 8 | 4), ""},
        {"another element at level 3", Record(2, 0x00020003), ""},
        {"serial entry without a child element", Record(2, 0x00020004, "Q"), ""},
        {"no version group: later groups are not tried", Record(3, 0x00020000), ""},
        {"wide type when the byte is 0", Record(0, 0, "", 0, 0, 0, 300), "/opt/lib/wide.xml"},
        {"type absent", Record(7, 0x03010000), ""},
    };
    for (const Case &c : cases) EXPECT_EQ(LookupDeviceTemplate(c.record, list, lib), c.path) << c.what;

    CXmlDoc first;
    ASSERT_TRUE(first.ParseChecked("<DeviceList><File>all.xml</File><G t=\"1\"><File>one.xml</File></G></DeviceList>"));
    // The library path has no folder here, so the template's name comes back bare.
    EXPECT_EQ(LookupDeviceTemplate(Record(1, 0), first, "lib.so"), "all.xml") << "a file first answers every device";
    CXmlDoc empty;
    EXPECT_EQ(LookupDeviceTemplate(Record(1, 0), empty, "/x/lib.so"), "");
    // After ParseChecked no element is current. The tag name is still empty after all the lookups,
    // so none of them moved the cursor of the list itself.
    EXPECT_EQ(list.GetTagName(), "") << "the lookup works on a copy";
}

TEST(AbilityLogLine, PrefixAndLengthLimit) {
    // This is a plain TEST, so the fixture's SetUp does not run and the lines have to be cleared
    // here.
    g_lines.clear();
    ASSERT_EQ(AbilityAnalyze_SetLogCallBack(CaptureLog), 0);
    AbilityLog(3, "%s", std::string(2000, 'a').c_str());
    AbilityLog(1, "n=%d", 5);
    ASSERT_EQ(g_lines.size(), 2u);
    // The prefix has 17 characters, and 17 + 1006 = 1023 is where the line is cut. The "3:" in
    // front comes from CaptureLog, which is why the next check subtracts 2.
    EXPECT_EQ(g_lines[0], "3:AbilityAnalyze---" + std::string(1006, 'a'));
    EXPECT_EQ(g_lines[0].size() - 2, 1023u);
    EXPECT_EQ(g_lines[1], "1:AbilityAnalyze---n=5");
}

}  // namespace
