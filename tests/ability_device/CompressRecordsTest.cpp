// Binary compression-ability records (one 160232-byte record per channel)
// turned into a compression document, and the type 8 answer built from them.
#include <gtest/gtest.h>
#include <stdint.h>
#include <string.h>

#include <string>
#include <utility>
#include <vector>

#include "DeviceAbilityTestUtil.h"
#include "ability/AbilityBuilders.h"
#include "ability/XmlDoc.h"

namespace {

using namespace devabilitytest;

// A record is an 8-byte head followed by 12 items: 8 + 12 * 13352 = 160232.
constexpr size_t kRecord = 160232;
// An item is a 40-byte head followed by 256 entries of 52 bytes: 40 + 256 * 52 = 13352.
constexpr size_t kItem = 13352;

using Entries = std::vector<std::pair<int32_t, std::string>>;

// Writes item `slot` of the record: id, entry count, entries {index, name}.
void PutItem(uint8_t *record, uint32_t slot, uint32_t id, const Entries &entries) {
    uint8_t *item = record + 8 + slot * kItem;
    // The fields are copied bytewise because a plain byte pointer promises no alignment for a
    // 32-bit access.
    memcpy(item, &id, 4);
    const uint32_t count = (uint32_t)entries.size();
    memcpy(item + 36, &count, 4);
    for (size_t e = 0; e < entries.size(); ++e) {
        // An entry is a 4-byte index and a 48-byte name, so entry 1 begins at item offset 40 + 52
        // = 92.
        uint8_t *entry = item + 40 + e * 52;
        memcpy(entry, &entries[e].first, 4);
        // The copy includes the terminating zero and checks no bound, so a name may have at most
        // 47 characters and a list at most 256 entries.
        memcpy(entry + 4, entries[e].second.c_str(), entries[e].second.size() + 1);
    }
}

std::vector<uint8_t> Records(size_t n) {
    // The bytes start as zero, and an item with id 0 would read as a list of streams. That is why
    // each of the 12 slots gets the id 5 until a test fills it.
    std::vector<uint8_t> r(n * kRecord, 0);
    for (size_t i = 0; i < n; ++i) {
        const uint32_t size = (uint32_t)kRecord;
        memcpy(&r[i * kRecord], &size, 4);
        // Unused slots carry an id no list has.
        for (uint32_t slot = 0; slot < 12; ++slot) PutItem(&r[i * kRecord], slot, 5, {});
    }
    return r;
}

// A usual channel record: all three streams, resolutions per stream, frame rates and a bitrate range.
void Usual(uint8_t *record, const Entries &streams) {
    // The item's id tells what its list holds: 0 the streams, 1, 2 and 3 the resolutions of the
    // main, sub and event stream, 4 the frame rates and 6 the bitrates.
    PutItem(record, 0, 0, streams);
    PutItem(record, 1, 1, {{1, "CIF"}, {3, "4CIF"}});
    PutItem(record, 2, 2, {{2, "QCIF"}});
    PutItem(record, 3, 3, {{3, "4CIF"}});
    // The indexes, not the names, end up in the document, in the order given here: 5,10,0.
    PutItem(record, 4, 4, {{5, "1"}, {10, "10"}, {0, "25"}});
    // The entry with index -1 turns the list into a range read from the names, here 32 to 128.
    // Without such an entry the indexes are listed instead.
    PutItem(record, 5, 6, {{2, "32K"}, {4, "64K"}, {7, "128K"}, {-1, "Custom"}});
    PutItem(record, 6, 1, {{27, "1080P"}});  // a later main list does not count
}

// An empty ip vector is passed on as a null pointer, meaning no IP configuration. A refused
// conversion comes back as an empty string, and a caller that needs the result itself passes ok.
std::string Convert(const std::vector<uint8_t> &records, const char *condition, const DeviceConfigRecord &device,
                    const std::vector<uint8_t> &ip = {}, bool *ok = nullptr) {
    CXmlDoc doc;
    const bool converted = ConvertCompressAbilityRecords(doc, records.data(), records.size(), condition, device,
                                                         ip.empty() ? nullptr : ip.data(), ip.size());
    if (ok) *ok = converted;
    return converted ? doc.ToText() : std::string();
}

// Analogue channels are numbered from first, so a count of 2 with first 5 gives channels 5 and 6.
DeviceConfigRecord Analogue(uint8_t count, uint8_t first) {
    DeviceConfigRecord r = Record(2, 0x03010000, "", count);
    r.bytes[kDevRecFirstChannel] = first;
    return r;
}

const std::string kEntry = "AudioVideoCompressInfo/VideoCompressInfo/ChannelList/ChannelEntry/";

// Records are matched to the asked channels by position, not by number: the first record serves
// channel 3 and the second channel 9. Channel 9 gets its entry although the device has only
// channels 1 to 4.
TEST(CompressRecords, OneEntryPerAskedChannel) {
    std::vector<uint8_t> records = Records(2);
    Usual(&records[0], {{0, "Main Stream"}, {1, "Sub Stream"}, {2, "Event"}});
    Usual(&records[kRecord], {{0, "Main Stream"}});
    const std::string text =
        Convert(records, "<AudioVideoCompressInfo><VideoChannelNumber>3,9</VideoChannelNumber></AudioVideoCompressInfo>",
                Analogue(4, 1));
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(AttributeAt(text, "version"), "2.0");
    EXPECT_EQ(Count(text, "AudioVideoCompressInfo/AudioCompressInfo"), 0u);
    EXPECT_EQ(Texts(text, kEntry + "ChannelNumber"), (Strings{"3", "9"}));
    const std::string main = kEntry + "MainChannel/VideoResolutionList/VideoResolutionEntry/";
    // Texts gathers over the whole document, so two channels with two resolutions each give four
    // values. Index 27 from the later main list is not among them.
    EXPECT_EQ(Texts(text, main + "Index"), (Strings{"1", "3", "1", "3"}));
    EXPECT_EQ(Texts(text, main + "Name"), (Strings{"CIF", "4CIF", "CIF", "4CIF"}));
    EXPECT_EQ(Texts(text, main + "VideoFrameRate"), (Strings{"5,10,0", "5,10,0", "5,10,0", "5,10,0"}));
    EXPECT_EQ(Texts(text, main + "VideoBitrate/Min"), (Strings{"32", "32", "32", "32"}));
    EXPECT_EQ(Texts(text, main + "VideoBitrate/Max"), (Strings{"128", "128", "128", "128"}));
    EXPECT_EQ(Count(text, main + "VideoBitrate/Range"), 0u);
    // The second channel names only the main stream.
    EXPECT_EQ(Count(text, kEntry + "SubChannelList"), 1u);
    EXPECT_EQ(Count(text, kEntry + "EventChannel"), 1u);
    EXPECT_EQ(TextAt(text, kEntry + "SubChannelList/SubChannelEntry/Index"), "1");
    EXPECT_EQ(Texts(text, kEntry + "SubChannelList/SubChannelEntry/VideoResolutionList/VideoResolutionEntry/Name"),
              Strings{"QCIF"});
    EXPECT_EQ(Texts(text, kEntry + "EventChannel/VideoResolutionList/VideoResolutionEntry/Index"), Strings{"3"});
}

TEST(CompressRecords, AllChannelsOfTheDevice) {
    // Four analogue channels from 1, IP channels from 33 of which only the first is in use.
    std::vector<uint8_t> ip(kIpChannelConfigSize, 0);
    ip[12] = 2;
    const uint32_t firstIp = 33;
    memcpy(&ip[16], &firstIp, 4);
    // The bytes at 84 and 84 + 296 = 380 mark the first and the second IP channel as used or not.
    // Channel 33 is therefore listed and 34 is not.
    ip[84] = 1;
    ip[84 + 296] = 0;
    // A missing condition, one without a channel number and the number 0xff all ask for every
    // channel. The cast gives all three list elements the same type, without which the list's type
    // could not be deduced.
    for (const char *condition : {(const char *)nullptr, "<AudioVideoCompressInfo/>",
                                  "<AudioVideoCompressInfo><VideoChannelNumber>0xff</VideoChannelNumber>"
                                  "</AudioVideoCompressInfo>"}) {
        // Four analogue channels and one used IP channel need five records.
        std::vector<uint8_t> records = Records(5);
        const std::string text = Convert(records, condition, Analogue(4, 1), ip);
        EXPECT_EQ(Texts(text, kEntry + "ChannelNumber"), (Strings{"1", "2", "3", "4", "33"}));
        // One record fewer than the channels: refused.
        records.resize(4 * kRecord + kRecord - 1);
        // The buffer is a single byte short of five records, and a record cut short counts as
        // missing. Starting with true makes sure that the false comes from the conversion.
        bool ok = true;
        Convert(records, condition, Analogue(4, 1), ip, &ok);
        EXPECT_FALSE(ok);
    }
    // Without the IP configuration only the analogue channels.
    EXPECT_EQ(Texts(Convert(Records(2), nullptr, Analogue(2, 5)), kEntry + "ChannelNumber"), (Strings{"5", "6"}));
}

TEST(CompressRecords, BitrateAndStreamVariants) {
    struct Case {
        const char *what;
        Entries streams;
        Entries bitrates;
        const char *path;
        Strings want;
    };
    // Values appear twice where the main stream has two resolutions, CIF and 4CIF, since each
    // repeats the bitrate. For the range only the digits before the k count, so 16kbps gives 16. A
    // lone entry with index -1 still produces a Range, with empty text. An empty expected list
    // means that the element is absent.
    const Case cases[] = {
        {"bitrate list", {{0, "Main"}}, {{2, "32K"}, {4, "64K"}}, "MainChannel/VideoResolutionList/"
         "VideoResolutionEntry/VideoBitrate/Range", {"2,4", "2,4"}},
        {"lower-case k: minimum", {{0, "Main"}}, {{2, "16kbps"}, {4, "2048k"}, {-1, "x"}},
         "MainChannel/VideoResolutionList/VideoResolutionEntry/VideoBitrate/Min", {"16", "16"}},
        {"lower-case k: maximum", {{0, "Main"}}, {{2, "16kbps"}, {4, "2048k"}, {-1, "x"}},
         "MainChannel/VideoResolutionList/VideoResolutionEntry/VideoBitrate/Max", {"2048", "2048"}},
        {"a lone custom entry names no bitrate", {{0, "Main"}}, {{-1, "Custom"}},
         "MainChannel/VideoResolutionList/VideoResolutionEntry/VideoBitrate/Range", {"", ""}},
        {"sub stream only", {{1, "Sub"}}, {}, "MainChannel", {}},
        {"event only: its list", {{2, "Event Stream"}}, {}, "EventChannel/VideoResolutionList/"
         "VideoResolutionEntry/Name", {"4CIF"}},
        {"no stream named", {{0, "Other"}}, {}, "SubChannelList", {}},
    };
    for (const Case &c : cases) {
        std::vector<uint8_t> records = Records(1);
        Usual(&records[0], c.streams);
        // This overwrites the bitrate item that Usual wrote. Older entries may remain in the bytes
        // behind it, but the new count ends the list before them.
        PutItem(&records[0], 5, 6, c.bitrates);
        const std::string text = Convert(records, nullptr, Analogue(1, 1));
        EXPECT_EQ(Texts(text, kEntry + c.path), c.want) << c.what;
    }
    // Entry counts beyond the item's 256 entries and names without their zero stay inside the record.
    std::vector<uint8_t> records = Records(1);
    PutItem(&records[0], 0, 0, {{0, "Main"}});
    PutItem(&records[0], 1, 1, {});
    // This is slot 1, the main resolutions. Its id stays 1, and only the count and the entries are
    // spoiled below.
    uint8_t *item = &records[0] + 8 + kItem;
    const uint32_t huge = 0xFFFFFFFF;
    memcpy(item + 36, &huge, 4);
    // The 13352 - 40 = 13312 bytes are just the 256 entries, so every name loses its zero while
    // the next item stays intact.
    memset(item + 40, 'A', kItem - 40);
    const std::string text = Convert(records, nullptr, Analogue(1, 1));
    const Strings names = Texts(text, kEntry + "MainChannel/VideoResolutionList/VideoResolutionEntry/Name");
    // The count is cut to the 256 entries an item can hold, and a name without a zero ends after
    // its 48 bytes.
    ASSERT_EQ(names.size(), 256u);
    EXPECT_EQ(names[0].size(), 48u);
}

// Records that would make every resolution entry carry kilobytes of frame
// rates in hundreds of entries per channel: refused past 16 MB of document.
TEST(CompressRecords, DocumentSizeIsBounded) {
    Entries rates, resolutions;
    for (int32_t i = 0; i < 256; ++i) {
        // Each of these indexes prints as 11 characters, such as -2147483648. With the commas a
        // frame-rate list takes 256 * 12 - 1 = 3071 characters.
        rates.push_back({INT32_MIN + i, "r"});
        resolutions.push_back({i, std::string(47, 'n')});
    }
    // Seven channels with three streams of 256 resolutions make 5376 entries. At 3071 characters
    // each, the frame rates alone come to about 16.5 million characters, and names and tags push
    // the document past the bound.
    std::vector<uint8_t> records = Records(7);
    for (size_t k = 0; k < 7; ++k) {
        uint8_t *r = &records[k * kRecord];
        PutItem(r, 0, 0, {{0, "Main"}, {1, "Sub"}, {2, "Event"}});
        PutItem(r, 1, 1, resolutions);
        PutItem(r, 2, 2, resolutions);
        PutItem(r, 3, 3, resolutions);
        PutItem(r, 4, 4, rates);
    }
    const char *seven = "<AudioVideoCompressInfo><VideoChannelNumber>1,2,3,4,5,6,7</VideoChannelNumber>"
                        "</AudioVideoCompressInfo>";
    bool ok = true;
    EXPECT_EQ(Convert(records, seven, Analogue(7, 1), {}, &ok), "");
    EXPECT_FALSE(ok);
    // One such channel is built in full.
    const std::string one = Convert(records, "<AudioVideoCompressInfo><VideoChannelNumber>1</VideoChannelNumber>"
                                             "</AudioVideoCompressInfo>", Analogue(7, 1), {}, &ok);
    EXPECT_TRUE(ok);
    EXPECT_EQ(Count(one, kEntry + "MainChannel/VideoResolutionList/VideoResolutionEntry"), 256u);
}

// The template lists resolutions 1 and 19, while the records list 1 and 3, so 1 is the only one
// they share. The template's frame rate and bitrates differ from the records' to show which side a
// value came from.
class RecordsAbility : public TemplatePackage {
protected:
    void SetUp() override {
        Build("<AudioVideoCompressInfo version=\"2.0\"><VideoCompressInfo><ChannelList><ChannelEntry>"
              "<ChannelNumber>1</ChannelNumber><MainChannel><VideoResolutionList>"
              "<VideoResolutionEntry><Index>1</Index><Name>CIF</Name><VideoFrameRate>25</VideoFrameRate>"
              "<VideoBitrate><Min>16</Min><Max>1024</Max></VideoBitrate></VideoResolutionEntry>"
              "<VideoResolutionEntry><Index>19</Index><Name>720P</Name></VideoResolutionEntry>"
              "</VideoResolutionList></MainChannel></ChannelEntry></ChannelList></VideoCompressInfo>"
              "</AudioVideoCompressInfo>");
    }
};

TEST_F(RecordsAbility, TypeEightFromRecords) {
    std::vector<uint8_t> records = Records(2);
    Usual(&records[0], {{0, "Main Stream"}});
    Usual(&records[kRecord], {{0, "Main Stream"}});
    Query q{8, 0};
    // The records are binary and full of zero bytes, so the end cannot be found from the data. The
    // length has to be given, and structFormat marks the bytes as records instead of text.
    q.device = reinterpret_cast<const char *>(records.data());
    q.deviceLength = (uint32_t)records.size();
    q.structFormat = true;
    q.condition = "<AudioVideoCompressInfo><VideoChannelNumber>1,2</VideoChannelNumber></AudioVideoCompressInfo>";
    Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "mix");
    EXPECT_EQ(Texts(a.text, kEntry + "ChannelNumber"), (Strings{"1", "2"}));
    // The template's resolutions the records list (CIF), with the records' values.
    const std::string list = kEntry + "MainChannel/VideoResolutionList/VideoResolutionEntry/";
    // Index 1 appears once per channel. Index 19 is missing from the records and 3 from the
    // template, so neither reaches the answer.
    EXPECT_EQ(Texts(a.text, list + "Index"), (Strings{"1", "1"}));
    EXPECT_EQ(Texts(a.text, list + "VideoFrameRate"), (Strings{"5,10,0", "5,10,0"}));
    EXPECT_EQ(Texts(a.text, list + "VideoBitrate/Min"), (Strings{"32", "32"}));

    // Records shorter than the channels asked.
    q.deviceLength = (uint32_t)records.size() - 1;
    a = Ask(Device(2), q);
    EXPECT_EQ(a.result, 1004);
    q.device = nullptr;
    q.deviceLength = 0;
    EXPECT_EQ(Ask(Device(2), q).result, 1004);
}

}  // namespace
