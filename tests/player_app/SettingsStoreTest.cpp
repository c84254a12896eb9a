/* The typed settings file: round trips, wrong types and malformed lines ignored, file rights. */
#include "app/SettingsStore.h"

#include "AppTestSupport.h"

#include <fstream>
#include <sys/stat.h>

#include <gtest/gtest.h>

namespace {

// Runs the settings store on a real file and compares typed reads with what the store wrote, or
// with raw text put there by WriteFile. The folder is named after the running test, so tests do
// not see each other's values.
class SettingsStoreTest : public ::testing::Test {
protected:
    // Must stay above `store`: members are initialised in the order of declaration, and the store
    // takes this path.
    std::string path = TestFolder() + "/settings-" +
                       ::testing::UnitTest::GetInstance()->current_test_info()->name() + "/VeyVistrel.ini";
    CSettingsStore store{path};

    // OpenOrCreate comes first because a file stream makes no folders; the stream then replaces
    // the file's content.
    void WriteFile(const std::string &content)
    {
        ASSERT_TRUE(store.OpenOrCreate());
        std::ofstream(path, std::ios::trunc) << content;
    }
};

TEST_F(SettingsStoreTest, DefaultPathFollowsXdgConfigHome)
{
    EXPECT_EQ(CSettingsStore::DefaultPath(), TestFolder() + "/config/veyvistrel/VeyVistrel.ini");
}

// A second store object reads the values back, so they must have reached the file. The last write
// replaces the 4 with the largest DWORD and leaves the other entries readable.
TEST_F(SettingsStoreTest, ValuesRoundTripAndKeepEachOther)
{
    EXPECT_TRUE(store.WriteDword(kSettingCurViewMode, 4));
    EXPECT_TRUE(store.WriteDword(kSettingCurPlacingType, 3));
    EXPECT_TRUE(store.WriteString(kSettingDeviceIP, "10.1.2.3"));
    EXPECT_TRUE(store.WriteString("Quoted", "a \"b\" \\c"));
    EXPECT_TRUE(store.WriteDword(kSettingCurViewMode, 0xFFFFFFFFu));

    CSettingsStore other(path);
    DWORD dword = 0;
    EXPECT_TRUE(other.ReadDword(kSettingCurViewMode, &dword));
    EXPECT_EQ(dword, 0xFFFFFFFFu);
    EXPECT_TRUE(other.ReadDword(kSettingCurPlacingType, &dword));
    EXPECT_EQ(dword, 3u);
    std::string text;
    EXPECT_TRUE(other.ReadString(kSettingDeviceIP, &text));
    EXPECT_EQ(text, "10.1.2.3");
    EXPECT_TRUE(other.ReadString("Quoted", &text));
    EXPECT_EQ(text, "a \"b\" \\c");

    struct stat st{};
    ASSERT_EQ(stat(path.c_str(), &st), 0);
    // The mask keeps the permission bits: read and write for the owner, nothing for the others.
    EXPECT_EQ(st.st_mode & 0777, 0600u);
}

// A failed read returns false and leaves the caller's variable alone, which 77 and "kept" make
// visible.
TEST_F(SettingsStoreTest, WrongTypesAndBrokenLinesAreIgnored)
{
    WriteFile("[Software\\VeyVistrel]\n"
              "\"CurViewMode\"=\"3\"\n"
              "\"CurPlacingType\"=dword:0003\n"
              "\"DeviceIP\"=dword:00000001\n"
              "garbage line\n"
              "\"Unterminated=\"x\n");
    DWORD dword = 77;
    EXPECT_FALSE(store.ReadDword(kSettingCurViewMode, &dword));   // a string where a DWORD is read
    EXPECT_FALSE(store.ReadDword(kSettingCurPlacingType, &dword)); // not eight hex digits
    EXPECT_EQ(dword, 77u);
    std::string text = "kept";
    EXPECT_FALSE(store.ReadString(kSettingDeviceIP, &text));       // a DWORD where a string is read
    EXPECT_EQ(text, "kept");
    EXPECT_FALSE(store.ReadString("Missing", &text));

    // A write replaces the value and keeps the lines it does not understand.
    EXPECT_TRUE(store.WriteDword(kSettingCurViewMode, 2));
    EXPECT_TRUE(store.ReadDword(kSettingCurViewMode, &dword));
    EXPECT_EQ(dword, 2u);
    std::ifstream in(path);
    const std::string content((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_NE(content.find("garbage line"), std::string::npos);
}

TEST_F(SettingsStoreTest, MissingFileIsCreatedOnOpenAndReadsNothing)
{
    DWORD dword = 5;
    EXPECT_FALSE(store.ReadDword(kSettingCurViewMode, &dword));
    EXPECT_TRUE(store.OpenOrCreate());
    struct stat st{};
    EXPECT_EQ(stat(path.c_str(), &st), 0);
    EXPECT_FALSE(store.ReadDword(kSettingCurViewMode, &dword));
    EXPECT_EQ(dword, 5u);
}

// Written as it stands, the part after the break would form a CurViewMode line of its own with the
// value 4. The text is refused whole, and the failed read shows that no such line got in.
TEST_F(SettingsStoreTest, TextsWithLineBreaksAreRefused)
{
    EXPECT_FALSE(store.WriteString(kSettingDeviceIP, "1.2.3.4\n\"CurViewMode\"=dword:00000004"));
    DWORD dword = 0;
    EXPECT_FALSE(store.ReadDword(kSettingCurViewMode, &dword));
}

// The default holds while the entry has no string: when it is absent, and also when a DWORD is
// stored under its name.
TEST_F(SettingsStoreTest, DefaultLoginPasswordHasItsDefaultUntilSet)
{
    EXPECT_EQ(store.GetDefaultLoginPassword(), "60817");
    EXPECT_TRUE(store.WriteDword(kSettingDefaultLoginPassword, 1));
    EXPECT_EQ(store.GetDefaultLoginPassword(), "60817");
    EXPECT_TRUE(store.WriteString(kSettingDefaultLoginPassword, "s3cret"));
    EXPECT_EQ(store.GetDefaultLoginPassword(), "s3cret");
}

} // namespace
