// Listing the face databases through the search engine: the condition sent,
// two literal database records found, the end and the close; and the
// arguments the listing refuses.
#include <functional>
#include <vector>

#include "export_search/SearchTestUtil.h"
#include "module/search/NetSearchEngine.h"

namespace {

using namespace searchtest;

// A plain block of 128 bytes: Walk needs a record type, while the test compares raw bytes.
struct DataBase {
    uint8_t bytes[128];
};

// A device database record: the size, two words and the two texts.
Bytes DataBaseWire(uint32_t id, const std::string &name) {
    Bytes b(128, 0);
    Put(b, 0, "00000080");
    // Both words go high byte first. The id has a single byte, so ids above 255 cannot be built
    // here.
    Bytes words = {0, 0, 0, (uint8_t)id, 0, 0, 0, 2};
    PutBytes(b, 4, words);
    PutText(b, 12, name);
    PutText(b, 44, name + " remark");
    return b;
}

class FaceDataBaseFindTest : public SearchTest {};

TEST_F(FaceDataBaseFindTest, FindsEveryDataBaseThenTheEnd) {
    const LONG u = Login();
    devsim::SearchScript script;
    script.records = {DataBaseWire(1, "db-one"), DataBaseWire(7, "db-seven")};
    Answer(0x11501F, script);
    Bytes cond(16, 0);
    // The condition has no size word: its first word is 3 in host order and must go out as
    // 00000003, followed by zeros up to 16 bytes.
    PutU32(cond, 0, 3);
    const LONG h = NET_VIG_FindDataBase(u, cond.data());
    ASSERT_GE(h, 0) << LastError();
    EXPECT_EQ(LastError(), 0);
    std::vector<DataBase> found;
    const LONG status = Walk<DataBase>([h](DataBase *r) { return NET_VIG_FindNextDataBase(h, r->bytes); }, &found);
    EXPECT_EQ(status, NET_VIG_NOMOREFILE);
    ASSERT_EQ(found.size(), 2u);
    const std::vector<std::pair<uint32_t, std::string>> expected = {{1, "db-one"}, {7, "db-seven"}};
    for (size_t i = 0; i < expected.size(); ++i) {
        SCOPED_TRACE(expected[i].second);
        // The record of DataBaseWire as the caller sees it: the three words are in host order, the
        // texts keep their offsets 12 and 44.
        Bytes api(128, 0);
        PutU32(api, 0, 128);
        PutU32(api, 4, expected[i].first);
        PutU32(api, 8, 2);
        PutText(api, 12, expected[i].second);
        PutText(api, 44, expected[i].second + " remark");
        EXPECT_EQ(Bytes(found[i].bytes, found[i].bytes + 128), api);
    }
    Bytes sentCond = Hex("00000003");
    sentCond.resize(16, 0);
    EXPECT_EQ(SentContent(0x11501F), sentCond);
    EXPECT_TRUE(NET_VIG_FindDataBaseClose(h));
    // Both counts must be back at 0, which shows that the close released the session.
    EXPECT_EQ(CNetSearchEngine::SessionCount(0) + CNetSearchEngine::SessionCount(1), 0);
}

TEST_F(FaceDataBaseFindTest, RefusesAMissingConditionOrRecord) {
    const LONG u = Login();
    struct Refusal {
        const char *name;
        std::function<LONG()> call;
    };
    // Handle 0 was not opened by this test, so the second row also shows that a null record is
    // refused without an open search.
    const std::vector<Refusal> refusals = {
        {"no condition", [u] { return NET_VIG_FindDataBase(u, nullptr); }},
        {"no record", [] { return NET_VIG_FindNextDataBase(0, nullptr); }},
    };
    for (const Refusal &r : refusals) {
        SCOPED_TRACE(r.name);
        EXPECT_EQ(r.call(), -1);
        EXPECT_EQ(LastError(), 17);
    }
    // The login may have left requests in the list, so an empty list is not demanded, just that
    // the search command carried no content.
    EXPECT_TRUE(Requests().empty() || SentContent(0x11501F).empty()) << "nothing searched";
}

}  // namespace
