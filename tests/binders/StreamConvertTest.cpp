// The stream-conversion binder against the pass-through libconvexo.so and the
// scripted fakes.
#include <gtest/gtest.h>

#include <stdio.h>
#include <unistd.h>

#include <filesystem>
#include <fstream>
#include <functional>
#include <iterator>
#include <memory>
#include <string>
#include <vector>

#include "BinderTestSupport.h"
#include "base/codec/StreamConvertStdToVey.h"

using namespace bindertest;

namespace {

// What an output callback received: type and bytes of each record.
struct Received {
    // Kept in order of arrival. In the pass-through test the header comes as type 1 and stream
    // data as type 2.
    std::vector<std::pair<uint32_t, std::vector<uint8_t>>> records;
    // Finds its Received through the user pointer given to SetOutputCallBack and copies the bytes,
    // so a record does not depend on the output buffer after the call.
    static void CallBack(CONVX_OUTPUT_DATA *output, void *user) {
        static_cast<Received *>(user)->records.emplace_back(
            output->dwDataType, std::vector<uint8_t>(output->pData, output->pData + output->dwDataLen));
    }
};

// Forty distinct bytes, 0xA0 to 0xC7, so a shifted or cut header shows in a comparison. GreateHead
// takes no length and hands the library 40 as the header length, so a shorter buffer would not do.
std::vector<uint8_t> Header() {
    std::vector<uint8_t> header(40);
    for (size_t i = 0; i < header.size(); ++i) header[i] = (uint8_t)(0xA0 + i);
    return header;
}

// Frame for the conversion tests: starts the global control, selects a library, and undoes both.
// The load count is static, so loads left over from one test would otherwise change the counts the
// next one expects.
class StreamConvertTest : public ::testing::Test {
protected:
    void SetUp() override { ASSERT_EQ(GetGlobalCtrl()->Init(), 0); }
    // Also runs after a failed ASSERT, so the loop unloads as many times as the count says. The
    // binder lets go of the library before the test's handle is closed and the global control
    // ends.
    void TearDown() override {
        while (CStreamConvert::GetInitCount() > 0) CStreamConvert::UnloadConvertLib();
        m_fake.Close();
        GetGlobalCtrl()->Fini();
    }
    // Must come before LoadConvertLib, and after a Close if a fake is already open. Opening also
    // resets the fake, so its call counts start at zero.
    void UseFake(const std::string &name = "fakeconvexo") {
        std::string path = Fake(name);
        ASSERT_EQ(GetGlobalCtrl()->SetConvexoPath(path.c_str()), 0);
        m_fake.Open(path);
    }
    // Opens no handle for the test, so Calls and Live cannot be used with the pass-through
    // library.
    void UseStandIn() {
        std::string path = StandIn("convexo");
        ASSERT_EQ(GetGlobalCtrl()->SetConvexoPath(path.c_str()), 0);
    }
    // Handles the fake has created and not yet seen released; 0 at the end of a test means that
    // nothing leaked.
    int32_t Live() { return m_fake.Symbol<int32_t (*)()>("FakeConvexo_LiveHandles")(); }
    int32_t Calls(const char *entry) { return m_fake.callCount(entry); }

    FakeControl m_fake;
    // One buffer for the whole test, so its address can be compared with the pointer the library
    // was given.
    std::vector<uint8_t> m_header = Header();
};

TEST_F(StreamConvertTest, LoadsAreCountedAndTheLastUnloadFreesTheLibrary) {
    UseStandIn();
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    EXPECT_EQ(CStreamConvert::GetInitCount(), 1);
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    EXPECT_EQ(CStreamConvert::GetInitCount(), 2);

    EXPECT_TRUE(CStreamConvert::UnloadConvertLib());
    EXPECT_EQ(CStreamConvert::GetInitCount(), 1);
    // A full create and stop after the first of two unloads proves that the entry points are still
    // usable, not just that the count reads 1.
    CStreamConvert still;
    ASSERT_EQ(still.GreateHead(nullptr, m_header.data(), 2, 0), 0) << "the module stays loaded";
    ASSERT_EQ(still.CONVX_Stop(), 0);

    EXPECT_TRUE(CStreamConvert::UnloadConvertLib());
    EXPECT_EQ(CStreamConvert::GetInitCount(), 0);
    // With the count at 0 each operation fails by return value; the creation also reports a wrong
    // call order as the last error.
    CStreamConvert gone;
    EXPECT_EQ(gone.GreateHead(nullptr, m_header.data(), 2, 0), -1);
    EXPECT_EQ(LastError(), NET_VIG_ORDER_ERROR);
    EXPECT_EQ(gone.Convert(m_header.data(), 4), -1);
    EXPECT_EQ(gone.CONVX_Stop(), -1);
    EXPECT_EQ(LastError(), NET_VIG_ORDER_ERROR);
}

TEST_F(StreamConvertTest, UnloadWithoutLoadChangesNothing) {
    // Set up before the unload so that the message is logged within the capture's lifetime.
    LogCapture log;
    EXPECT_TRUE(CStreamConvert::UnloadConvertLib());
    EXPECT_EQ(CStreamConvert::GetInitCount(), 0);
    EXPECT_TRUE(log.Contains("CStreamConvert::UnloadConvertLib, Lib Not Load"));
}

TEST_F(StreamConvertTest, MissingLibraryFailsWithError85) {
    ASSERT_EQ(GetGlobalCtrl()->SetConvexoPath("/nonexistent/dir/libconvexo.so"), 0);
    EXPECT_FALSE(CStreamConvert::LoadConvertLib());
    EXPECT_EQ(LastError(), 85);
    EXPECT_EQ(CStreamConvert::GetInitCount(), 0);
}

TEST_F(StreamConvertTest, PassThroughDeliversHeaderThenDataToTheOutputCallback) {
    UseStandIn();
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    CStreamConvert convert;
    Received received;
    // Set before the creation, because the header record is already delivered during GreateHead.
    convert.SetOutputCallBack(&Received::CallBack, &received);
    ASSERT_EQ(convert.GreateHead(nullptr, m_header.data(), 2, 0), 0);
    EXPECT_GE(convert.GetRegistryIndex(), 0);

    const std::vector<uint8_t> block1 = {1, 2, 3, 4, 5};
    const std::vector<uint8_t> block2(3000, 0x5A);
    ASSERT_EQ(convert.Convert(block1.data(), (uint32_t)block1.size()), 0);
    ASSERT_EQ(convert.Convert(block2.data(), (uint32_t)block2.size()), 0);
    // Three records for two Convert calls: the header comes first, then one record per block,
    // undivided even at 3000 bytes.
    ASSERT_EQ(received.records.size(), 3u);
    EXPECT_EQ(received.records[0].first, 1u);
    EXPECT_EQ(received.records[0].second, m_header);
    EXPECT_EQ(received.records[1].first, 2u);
    EXPECT_EQ(received.records[1].second, block1);
    EXPECT_EQ(received.records[2].second, block2);

    ASSERT_EQ(convert.CONVX_Stop(), 0);
    // A successful stop gives up both the conversion and its registry entry, whose index goes back
    // to -1.
    EXPECT_FALSE(convert.HasConversion());
    EXPECT_EQ(convert.GetRegistryIndex(), -1);
    EXPECT_EQ(convert.Convert(block1.data(), (uint32_t)block1.size()), -1) << "no conversion after stop";
    EXPECT_EQ(received.records.size(), 3u);
}

TEST_F(StreamConvertTest, PassThroughWritesHeaderAndDataToTheTargetFile) {
    UseStandIn();
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    // The process id keeps test runs in parallel processes from writing to the same file.
    const std::string path =
        (std::filesystem::temp_directory_path() / ("convexo-" + std::to_string(getpid()) + ".mp4")).string();
    CStreamConvert convert;
    Received received;
    convert.SetOutputCallBack(&Received::CallBack, &received);
    // The last argument, 1, sends the output to the path; with 0 it goes to the callback.
    ASSERT_EQ(convert.GreateHead(path.c_str(), m_header.data(), 5, 1), 0);
    const std::vector<uint8_t> block = {9, 8, 7};
    ASSERT_EQ(convert.Convert(block.data(), (uint32_t)block.size()), 0);
    ASSERT_EQ(convert.CONVX_Stop(), 0);

    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first argument keep this line from being parsed as a
    // function declaration.
    std::vector<uint8_t> file((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    std::vector<uint8_t> expected = m_header;
    expected.insert(expected.end(), block.begin(), block.end());
    // The file holds the 40 header bytes followed by the 3 data bytes, with nothing added between
    // or after them.
    EXPECT_EQ(file, expected);
    EXPECT_TRUE(received.records.empty()) << "a conversion to a file uses no callback";
    std::filesystem::remove(path);
}

TEST_F(StreamConvertTest, CreationPassesTheHeaderRecordAndTheTarget) {
    UseFake();
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    CStreamConvert toCallback;
    // A path is given, but the flag is 0, so the path must not reach the library.
    ASSERT_EQ(toCallback.GreateHead("/ignored", m_header.data(), 2, 0), 0);
    CONVX_CREATE_PARAM param{};
    m_fake.Symbol<void (*)(CONVX_CREATE_PARAM *)>("FakeConvexo_LastCreate")(&param);
    // Compares addresses, not contents: the binder passes the caller's header on without copying
    // it first.
    EXPECT_EQ(param.pHeader, m_header.data());
    EXPECT_EQ(param.dwHeaderLen, 40u);
    EXPECT_EQ(param.dwTargetFormat, 2u);
    EXPECT_EQ(param.dwReserved, 0u);
    char target[256];
    auto lastTarget = m_fake.Symbol<bool (*)(char *, size_t)>("FakeConvexo_LastTarget");
    EXPECT_FALSE(lastTarget(target, sizeof(target))) << "no target without the write-to-target flag";
    // Registered although this object was never given an output callback: the binder registers its
    // own function for every callback conversion.
    EXPECT_EQ(Calls("CONVX_RegisterOutputDataCallBack"), 1);

    CStreamConvert toFile;
    ASSERT_EQ(toFile.GreateHead("/tmp/x.mp4", m_header.data(), 1, 1), 0);
    ASSERT_TRUE(lastTarget(target, sizeof(target)));
    EXPECT_STREQ(target, "/tmp/x.mp4");
    EXPECT_EQ(Calls("CONVX_RegisterOutputDataCallBack"), 1) << "a file conversion registers no callback";

    const uint8_t data[7] = {};
    ASSERT_EQ(toFile.Convert(data, sizeof(data)), 0);
    EXPECT_EQ(m_fake.Symbol<uint32_t (*)()>("FakeConvexo_LastInputLength")(), 7u);
    // Any code other than 0 from the library becomes -1 for the caller; the 5 itself is not
    // returned.
    m_fake.setResult("CONVX_InputData", 5);
    EXPECT_EQ(toFile.Convert(data, sizeof(data)), -1);

    ASSERT_EQ(toCallback.CONVX_Stop(), 0);
    ASSERT_EQ(toFile.CONVX_Stop(), 0);
    EXPECT_EQ(Live(), 0);
}

// A failed step of the creation leaves no conversion behind and no registry entry.
TEST_F(StreamConvertTest, FailedCreationStepsCleanUp) {
    UseFake();
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    // The expected clean-up depends on how far the creation got. A failed create leaves nothing to
    // undo, a failed start leaves a handle to release, and a failed registration leaves a started
    // conversion to stop and then release.
    struct Case {
        const char *failing;
        int32_t stops;     // CONVX_Stop calls expected
        int32_t releases;  // CONVX_Release calls expected
    };
    const Case cases[] = {
        {"CONVX_Create", 0, 0},
        {"CONVX_Start", 0, 1},
        {"CONVX_RegisterOutputDataCallBack", 1, 1},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.failing);
        // The expected counts are per row, and a failure scripted for an earlier row must not stop
        // this one sooner.
        m_fake.reset();
        m_fake.setResult(c.failing, 2);
        CStreamConvert convert;
        EXPECT_EQ(convert.GreateHead(nullptr, m_header.data(), 2, 0), -1);
        EXPECT_FALSE(convert.HasConversion());
        EXPECT_EQ(convert.GetRegistryIndex(), -1);
        EXPECT_EQ(Calls("CONVX_Stop"), c.stops);
        EXPECT_EQ(Calls("CONVX_Release"), c.releases);
        EXPECT_EQ(Live(), 0);
    }
}

TEST_F(StreamConvertTest, ARunningConversionIsStoppedBeforeANewOne) {
    UseFake();
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    CStreamConvert convert;
    ASSERT_EQ(convert.GreateHead(nullptr, m_header.data(), 2, 0), 0);
    // The second creation on the same object first stops and releases the running conversion: two
    // creates, one stop, one release, and one handle still live.
    ASSERT_EQ(convert.GreateHead(nullptr, m_header.data(), 2, 0), 0);
    EXPECT_EQ(Calls("CONVX_Create"), 2);
    EXPECT_EQ(Calls("CONVX_Stop"), 1);
    EXPECT_EQ(Calls("CONVX_Release"), 1);
    EXPECT_EQ(Live(), 1);
    ASSERT_EQ(convert.CONVX_Stop(), 0);
    EXPECT_EQ(Live(), 0);
}

TEST_F(StreamConvertTest, AStopThatFailsKeepsTheConversion) {
    UseFake();
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    CStreamConvert convert;
    ASSERT_EQ(convert.GreateHead(nullptr, m_header.data(), 2, 0), 0);
    // While the stop fails, the object keeps its handle and its registry entry, so the stop can be
    // tried again.
    m_fake.setResult("CONVX_Stop", 3);
    EXPECT_EQ(convert.CONVX_Stop(), -1);
    EXPECT_TRUE(convert.HasConversion());
    EXPECT_GE(convert.GetRegistryIndex(), 0);
    // GreateHead has to stop the running conversion first. That stop fails, so it gives up before
    // CONVX_Create, whose count stays at 1.
    EXPECT_EQ(convert.GreateHead(nullptr, m_header.data(), 2, 0), -1) << "the running one cannot be replaced";
    EXPECT_EQ(Calls("CONVX_Create"), 1);

    m_fake.setResult("CONVX_Stop", 0);
    // Stop and release are separate steps. A stop that works gives up the registry entry at once,
    // but the handle stays with the object until a release succeeds.
    m_fake.setResult("CONVX_Release", 4);
    EXPECT_EQ(convert.CONVX_Stop(), 0) << "the stop succeeds even when the release fails";
    EXPECT_TRUE(convert.HasConversion());
    EXPECT_EQ(convert.GetRegistryIndex(), -1);
    m_fake.setResult("CONVX_Release", 0);
    // The retry needs only the release; once it succeeds the object holds nothing.
    EXPECT_EQ(convert.CONVX_Release(), 0);
    EXPECT_FALSE(convert.HasConversion());
}

TEST_F(StreamConvertTest, RegistryEntriesAreReusedAndRouteEachOutputToItsObject) {
    UseFake();
    ASSERT_TRUE(CStreamConvert::LoadConvertLib());
    Received a, b, c;
    // Makes the fake send one output record to its registered conversions. The result is how many
    // it reached, 2 in both calls below.
    auto emit = m_fake.Symbol<int32_t (*)(uint32_t, const uint8_t *, uint32_t)>("FakeConvexo_Emit");
    CStreamConvert first, second, third;
    first.SetOutputCallBack(&Received::CallBack, &a);
    second.SetOutputCallBack(&Received::CallBack, &b);
    third.SetOutputCallBack(&Received::CallBack, &c);
    ASSERT_EQ(first.GreateHead(nullptr, m_header.data(), 2, 0), 0);
    ASSERT_EQ(second.GreateHead(nullptr, m_header.data(), 2, 0), 0);
    EXPECT_NE(first.GetRegistryIndex(), second.GetRegistryIndex());
    // Read before the stop, which sets the object's index to -1.
    const int32_t freed = first.GetRegistryIndex();

    const uint8_t data[3] = {1, 2, 3};
    EXPECT_EQ(emit(2, data, 3), 2);
    // One record each, not two: the registry leads each output to the object it belongs to and not
    // to every receiver.
    EXPECT_EQ(a.records.size(), 1u);
    EXPECT_EQ(b.records.size(), 1u);

    ASSERT_EQ(first.CONVX_Stop(), 0);
    ASSERT_EQ(third.GreateHead(nullptr, m_header.data(), 2, 0), 0);
    // The third object takes over the entry the first one gave up, so later output must reach c
    // and no longer a.
    EXPECT_EQ(third.GetRegistryIndex(), freed);
    EXPECT_EQ(emit(2, data, 3), 2);
    EXPECT_EQ(a.records.size(), 1u) << "a stopped object gets nothing";
    EXPECT_EQ(b.records.size(), 2u);
    EXPECT_EQ(c.records.size(), 1u);
    ASSERT_EQ(second.CONVX_Stop(), 0);
    ASSERT_EQ(third.CONVX_Stop(), 0);
}

// A library without one entry point loads; only the operations that need it fail.
TEST_F(StreamConvertTest, AMissingEntryPointDisablesOnlyItsOperations) {
    // The check gets a fresh object and the header, and decides itself which operations must fail
    // without the entry.
    struct Case {
        const char *entry;
        std::function<void(CStreamConvert &, const uint8_t *)> check;
    };
    const uint8_t data[4] = {};
    const Case cases[] = {
        {"CONVX_Create", [](CStreamConvert &s, const uint8_t *h) { EXPECT_EQ(s.GreateHead(nullptr, h, 2, 0), -1); }},
        {"CONVX_Start",
         [](CStreamConvert &s, const uint8_t *h) {
             // The handle already exists when the start turns out to be missing, so the creation
             // has to release it before it returns -1.
             EXPECT_EQ(s.GreateHead(nullptr, h, 2, 0), -1);
             EXPECT_FALSE(s.HasConversion()) << "released again";
         }},
        {"CONVX_RegisterOutputDataCallBack",
         [](CStreamConvert &s, const uint8_t *h) {
             EXPECT_EQ(s.GreateHead(nullptr, h, 2, 0), -1);
             EXPECT_FALSE(s.HasConversion());
             // The same object can be used again after the failed creation, this time with a
             // target file and so without the registration.
             EXPECT_EQ(s.GreateHead("/tmp/unused", h, 1, 1), 0) << "a file conversion needs no callback";
             EXPECT_EQ(s.CONVX_Stop(), 0);
         }},
        {"CONVX_InputData",
         [&data](CStreamConvert &s, const uint8_t *h) {
             ASSERT_EQ(s.GreateHead(nullptr, h, 2, 0), 0);
             // Only feeding data is affected; creating and stopping still work around it.
             EXPECT_EQ(s.Convert(data, 4), -1);
             EXPECT_EQ(s.CONVX_Stop(), 0);
         }},
        {"CONVX_Stop",
         [](CStreamConvert &s, const uint8_t *h) {
             ASSERT_EQ(s.GreateHead(nullptr, h, 2, 0), 0);
             // Without the entry the stop behaves like one the library refused: the conversion
             // stays with the object.
             EXPECT_EQ(s.CONVX_Stop(), -1);
             EXPECT_TRUE(s.HasConversion());
         }},
        {"CONVX_Release",
         [](CStreamConvert &s, const uint8_t *h) {
             ASSERT_EQ(s.GreateHead(nullptr, h, 2, 0), 0);
             // As with a release that fails, the stop still reports success and only the handle is
             // left.
             EXPECT_EQ(s.CONVX_Stop(), 0);
             EXPECT_EQ(s.CONVX_Release(), -1);
             EXPECT_TRUE(s.HasConversion());
         }},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.entry);
        // For example libfakeconvexo_no_CONVX_Start.so, a fake that lacks just that export.
        UseFake(std::string("fakeconvexo_no_") + c.entry);
        ASSERT_TRUE(CStreamConvert::LoadConvertLib());
        CStreamConvert convert;
        c.check(convert, m_header.data());
        // Brings the count back to 0 so that the next row's load opens the next library. The
        // test's handle is closed as well, since UseFake would overwrite it.
        CStreamConvert::UnloadConvertLib();
        m_fake.Close();
    }
}

}  // namespace
