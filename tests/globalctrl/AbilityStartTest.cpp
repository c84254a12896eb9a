// Start-up of the ability component: it reads the device list of the
// template package.
#include <gtest/gtest.h>

#include <stdlib.h>
#include <unistd.h>

#include <fstream>
#include <string>
#include <vector>

#include "ability/AbilityAnalyze.h"
#include "ability/AbilityPackage.h"
#include "ability/XmlDoc.h"

namespace {

// Runs the ability component against a throw-away directory holding a small zip built with the
// shell tools. SetUp creates the directory and installs the log callback, MakePackage packs one
// XML member into LocalXml.zip, and the test then points the component at that directory before it
// calls AbilityAnalyze_Init. Log lines gather in g_lines as "level:text", so the vector is emptied
// before each test.
std::vector<std::string> g_lines;
void CaptureLog(int32_t level, const char *text) { g_lines.push_back(std::to_string(level) + ":" + text); }

class AbilityStart : public ::testing::Test {
protected:
    std::string dir;
    void SetUp() override {
        char tmpl[] = "/tmp/ability-XXXXXX";
        ASSERT_NE(mkdtemp(tmpl), nullptr);
        dir = tmpl;
        g_lines.clear();
        ASSERT_EQ(AbilityAnalyze_SetLogCallBack(CaptureLog), 0);
    }
    void TearDown() override {
        AbilityAnalyzeTestSetDirectory(nullptr);
        std::string cmd = "rm -rf '" + dir + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
    void MakePackage(const std::string &member, const std::string &content) {
        // The temporary stream is destroyed at the end of this statement, which flushes and closes
        // the file before zip reads it.
        std::ofstream(dir + "/" + member) << content;
        // The cd keeps directories out of the member's name. The loose copy is removed, so a later
        // read of that path can only be served from the archive.
        std::string cmd = "cd '" + dir + "' && zip -q LocalXml.zip '" + member + "' && rm '" + member + "'";
        ASSERT_EQ(system(cmd.c_str()), 0);
    }
};

TEST_F(AbilityStart, ReadsDeviceListFromThePackage) {
    MakePackage("DeviceList.xml", "<?xml version=\"1.0\"?><DeviceList><Device type=\"1\"/></DeviceList>");
    AbilityAnalyzeTestSetDirectory(dir.c_str());
    EXPECT_TRUE(AbilityAnalyze_Init());
    EXPECT_TRUE(AbilityAnalyzeHasDeviceList());
    ASSERT_FALSE(g_lines.empty());
    EXPECT_EQ(g_lines.front(), "3:AbilityAnalyze---Init-- start");
    EXPECT_TRUE(AbilityAnalyze_Fini());

    CXmlDoc doc;
    EXPECT_TRUE(ReadZipMember(doc, dir + "/DeviceList.xml"));
    EXPECT_EQ(doc.GetTagName(), "DeviceList");
    EXPECT_FALSE(ReadZipMember(doc, dir + "/Missing.xml"));
}

TEST_F(AbilityStart, MissingOrBrokenPackageFailsQuietly) {
    MakePackage("Other.xml", "<a/>");
    AbilityAnalyzeTestSetDirectory(dir.c_str());
    EXPECT_FALSE(AbilityAnalyze_Init());
    EXPECT_EQ(AbilityAnalyze_SetLogCallBack(nullptr), -1);
    std::ofstream(dir + "/LocalXml.zip") << "not a zip";
    CXmlDoc doc;
    EXPECT_FALSE(ReadZipMember(doc, dir + "/DeviceList.xml"));
}

TEST_F(AbilityStart, UnparsableDeviceListIsReported) {
    MakePackage("DeviceList.xml", "<DeviceList><unclosed>");
    AbilityAnalyzeTestSetDirectory(dir.c_str());
    EXPECT_FALSE(AbilityAnalyze_Init());
}

}  // namespace
