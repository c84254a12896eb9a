// Devices that cannot answer the whole-encoding query in XML give one binary
// compression-ability record per channel (the application layout of the
// base configuration family). The records become a "2.0"
// AudioVideoCompressInfo document with its video part, which is then merged
// into the template like any device answer.
#include <stdio.h>
#include <string.h>

#include <string>
#include <vector>

#include "ability/AbilityBuilders.h"
#include "ability/DeviceMerge.h"
#include "module/config/ConfigBaseFun.h"

namespace {

// One item of a record: u32 id, 32 bytes, u32 entry count, 256 entries of
// {i32 index, 48-byte zero-terminated name}.
constexpr uint32_t kItemsAt = 8;
// With 52-byte entries (a 4-byte index and a 48-byte name) an item takes 40 + 256 * 52 = 13352
// bytes and a record 8 + 12 * 13352 = 160232. The two asserts below stop the build when these
// offsets and the shared size constants drift apart.
constexpr uint32_t kItemsPerRecord = 12;
constexpr uint32_t kItemCountAt = 36;
constexpr uint32_t kItemEntriesAt = 40;
constexpr uint32_t kEntriesPerItem = 256;
constexpr uint32_t kEntryNameAt = 4;
constexpr uint32_t kEntryNameSize = 48;
static_assert(kItemsAt + kItemsPerRecord * kAbilityListSize == kAbilityListRecordSize, "record layout");
static_assert(kItemEntriesAt + kEntriesPerItem * kAbilityListItemSize == kAbilityListSize, "item layout");

// Largest document built from the records (the ability buffers hold 1 MB).
constexpr size_t kDocumentLimit = 16u << 20;

// Ids stored in the items themselves, so an item's place in the record does not matter. The three
// resolution ids must stay consecutive: ReadRecord subtracts kMainResolutions from them to get an
// array slot.
enum ItemId : uint32_t {
    kStreamTypes = 0,
    kMainResolutions = 1,
    kSubResolutions = 2,
    kEventResolutions = 3,
    kFrameRates = 4,
    kBitrates = 6,
};

// A view on one item inside the caller's record bytes. Nothing is copied or owned, so the record
// must outlive the view.
class Item {
public:
    explicit Item(const uint8_t *bytes) : m_bytes(bytes) {}
    uint32_t Id() const { return Word(0); }
    // The stored count is capped at 256, so a loop up to Count() keeps Index and Name inside the
    // item even when the device reports, say, 300.
    uint32_t Count() const {
        const uint32_t count = Word(kItemCountAt);
        return count < kEntriesPerItem ? count : kEntriesPerItem;
    }
    int32_t Index(uint32_t i) const { return (int32_t)Word(kItemEntriesAt + i * kAbilityListItemSize); }
    std::string Name(uint32_t i) const {
        const char *name = reinterpret_cast<const char *>(m_bytes + kItemEntriesAt + i * kAbilityListItemSize +
                                                          kEntryNameAt);
        // A name that fills all 48 bytes has no terminator, hence the bounded length.
        return std::string(name, strnlen(name, kEntryNameSize));
    }

private:
    // Copied bytewise because the record bytes need not be aligned for a 32-bit read.
    uint32_t Word(uint32_t at) const {
        uint32_t v;
        memcpy(&v, m_bytes + at, 4);
        return v;
    }
    const uint8_t *m_bytes;
};

// What one channel's record says.
struct ChannelAbility {
    bool main = false, sub = false, event = false;
    // Pointers into the record bytes, null when the record has no such item. They are read again
    // while the document is built, so the records must stay in place until then.
    const uint8_t *resolutions[3] = {nullptr, nullptr, nullptr};  // main, sub, event
    std::string frameRates;
    std::string bitrateMin, bitrateMax, bitrates;
};

// Indexes 5, 7 and 9 give "5,7,9"; an item without entries gives an empty text.
std::string JoinIndexes(const Item &item) {
    std::string list;
    for (uint32_t i = 0; i < item.Count(); ++i) {
        if (i) list += ',';
        list += std::to_string(item.Index(i));
    }
    return list;
}

// A bitrate name cut before its first "k", then before its first "K".
std::string Kilobits(std::string name) {
    // Without the letter, find returns npos and substr keeps the whole text: "512kbps" becomes
    // "512", "32K" becomes "32", and "64" stays as it is.
    name = name.substr(0, name.find('k'));
    return name.substr(0, name.find('K'));
}

ChannelAbility ReadRecord(const uint8_t *record) {
    ChannelAbility a;
    for (uint32_t i = 0; i < kItemsPerRecord; ++i) {
        const uint8_t *bytes = record + kItemsAt + i * kAbilityListSize;
        const Item item(bytes);
        switch (item.Id()) {
            case kStreamTypes:
                for (uint32_t e = 0; e < item.Count(); ++e) {
                    const std::string name = item.Name(e);
                    // The first match wins and case counts: a name holding both "Main" and "Sub"
                    // marks only the main stream.
                    if (name.find("Main") != std::string::npos)
                        a.main = true;
                    else if (name.find("Sub") != std::string::npos)
                        a.sub = true;
                    else if (name.find("Event") != std::string::npos)
                        a.event = true;
                }
                break;
            case kMainResolutions:
            case kSubResolutions:
            case kEventResolutions:
                // Ids 1, 2 and 3 go to slots 0, 1 and 2. The first item of an id is kept, whereas
                // a repeated frame rate or bitrate item replaces the earlier one.
                if (!a.resolutions[item.Id() - kMainResolutions]) a.resolutions[item.Id() - kMainResolutions] = bytes;
                break;
            case kFrameRates: a.frameRates = JoinIndexes(item); break;
            case kBitrates: {
                const uint32_t n = item.Count();
                a.bitrateMin.clear();
                a.bitrateMax.clear();
                a.bitrates.clear();
                // A last index of -1 marks a range instead of a list. With the names "32K", "64K",
                // "8192K" and a fourth entry of index -1, n is 4, the minimum is "32" from entry 0
                // and the maximum "8192" from entry 2.
                if (n >= 2 && item.Index(n - 1) == -1) {
                    a.bitrateMin = Kilobits(item.Name(0));
                    a.bitrateMax = Kilobits(item.Name(n - 2));
                } else if (n == 0 || item.Index(n - 1) != -1) {
                    a.bitrates = JoinIndexes(item);
                }
                // A lone "-1" entry names no bitrate at all.
                break;
            }
            default: break;
        }
    }
    return a;
}

// Called with the cursor on a stream element and returns it there. AddChild and AddChildWithText
// move the cursor onto the new element, so each needs its own LeaveElement. A null list still
// gives an empty VideoResolutionList.
void AddResolutions(CXmlDoc &doc, const ChannelAbility &a, const uint8_t *list) {
    doc.AddChild("VideoResolutionList");
    if (list) {
        const Item item(list);
        for (uint32_t e = 0; e < item.Count(); ++e) {
            doc.AddChild("VideoResolutionEntry");
            // Index has to stay the first child: MergeVideoResolutionList pairs template and
            // device entries by the text of their first child element.
            doc.AddChildWithText("Index", std::to_string(item.Index(e)).c_str());
            doc.LeaveElement();
            doc.AddChildWithText("Name", item.Name(e).c_str());
            doc.LeaveElement();
            doc.AddChildWithText("VideoFrameRate", a.frameRates.c_str());
            doc.LeaveElement();
            doc.AddChild("VideoBitrate");
            if (!a.bitrateMin.empty()) {
                doc.AddChildWithText("Min", a.bitrateMin.c_str());
                doc.LeaveElement();
                doc.AddChildWithText("Max", a.bitrateMax.c_str());
            } else {
                doc.AddChildWithText("Range", a.bitrates.c_str());
            }
            // Closes Max or Range, whichever branch added it last.
            doc.LeaveElement();
            doc.LeaveElement();  // VideoBitrate
            doc.LeaveElement();  // VideoResolutionEntry
        }
    }
    doc.LeaveElement();
}

// Returns an empty text for a null or unparsable condition and for one without VideoChannelNumber;
// the caller then takes every channel.
std::string ConditionChannels(const char *condition) {
    CXmlDoc asked;
    if (!condition || !asked.ParseChecked(condition) || !asked.ResetToRoot()) return {};
    if (!asked.FindElement("AudioVideoCompressInfo") || !asked.EnterElement() ||
        !asked.FindElement("VideoChannelNumber"))
        return {};
    return asked.GetText();
}

// Every channel of the device: the analogue ones, then the IP channels in use.
std::string AllChannels(const DeviceConfigRecord &record, const uint8_t *ip, size_t ipLength) {
    std::string list;
    auto add = [&list](uint32_t channel) {
        if (!list.empty()) list += ',';
        list += std::to_string(channel);
    };
    const uint32_t first = record.bytes[kDevRecFirstChannel];
    for (uint32_t i = 0; i < record.bytes[kDevRecChannelCount]; ++i) add(first + i);
    if (ip && ipLength > kIpChannelFirstAt + 4) {
        uint32_t ipFirst;
        memcpy(&ipFirst, ip + kIpChannelFirstAt, 4);
        const uint32_t ipCount = ip[kIpChannelCountAt];
        for (uint32_t i = 0; i < ipCount; ++i) {
            const size_t at = kIpChannelEnabledAt + (size_t)i * kIpChannelEntrySize;
            if (at >= ipLength) break;
            // An unused IP channel is skipped but keeps its number: with ipFirst 33 and entries 0
            // and 2 in use, 33 and 35 are added.
            if (ip[at] != 0) add(ipFirst + i);
        }
    }
    return list;
}

}  // namespace

// Record k belongs to the k-th channel of the list, whatever that channel's number. All checks
// come before the first change to target, so a false result leaves it untouched.
bool ConvertCompressAbilityRecords(CXmlDoc &target, const uint8_t *records, size_t recordsLength,
                                   const char *condition, const DeviceConfigRecord &record,
                                   const uint8_t *ipChannels, size_t ipChannelsLength) {
    std::string channels = ConditionChannels(condition);
    if (channels.empty() || channels == "0xff") channels = AllChannels(record, ipChannels, ipChannelsLength);
    std::vector<std::string> items;
    // Splits at the commas: "1,2,5" gives three items. Even an empty text gives one (empty) item,
    // so at least one record is needed.
    for (size_t start = 0;;) {
        const size_t comma = channels.find(',', start);
        items.push_back(channels.substr(start, comma == std::string::npos ? std::string::npos : comma - start));
        if (items.size() > kAbilityMaxChannels) return false;
        if (comma == std::string::npos) break;
        start = comma + 1;
    }
    // Dividing the length avoids an overflow that multiplying the item count could bring. Bytes
    // beyond the needed records are ignored.
    if (!records || recordsLength / kAbilityListRecordSize < items.size()) return false;

    // Every resolution entry carries the channel's frame rates and bitrate:
    // records that would make that a document of more than kDocumentLimit
    // bytes are refused.
    std::vector<ChannelAbility> channelAbilities;
    size_t estimate = 0;
    for (size_t k = 0; k < items.size(); ++k) {
        channelAbilities.push_back(ReadRecord(records + k * kAbilityListRecordSize));
        const ChannelAbility &a = channelAbilities.back();
        // With 40 characters of frame rates and 60 of bitrates, an entry counts as 40 + 60 + 48 +
        // 160 = 308 bytes; three full lists of 256 entries then add 236544 for the channel. Lists
        // count even if their stream is not flagged.
        const size_t each = a.frameRates.size() + a.bitrates.size() + a.bitrateMin.size() + a.bitrateMax.size() +
                            kEntryNameSize + 160;
        for (const uint8_t *list : a.resolutions)
            if (list) estimate += (size_t)Item(list).Count() * each;
        if (estimate > kDocumentLimit) return false;
    }

    target.AddRoot("AudioVideoCompressInfo");
    target.SetAttribute("version", "2.0");
    target.AddChild("VideoCompressInfo");
    target.AddChild("ChannelList");
    for (size_t k = 0; k < items.size(); ++k) {
        const ChannelAbility &a = channelAbilities[k];
        target.AddChild("ChannelEntry");
        target.AddChildWithText("ChannelNumber", items[k].c_str());
        target.LeaveElement();
        // The stream flags, not the lists, decide which streams appear. A stream left out here is
        // also taken out of the template by the later merge.
        if (a.main) {
            target.AddChild("MainChannel");
            AddResolutions(target, a, a.resolutions[0]);
            target.LeaveElement();
        }
        if (a.sub) {
            target.AddChild("SubChannelList");
            target.AddChild("SubChannelEntry");
            target.AddChildWithText("Index", "1");
            target.LeaveElement();
            AddResolutions(target, a, a.resolutions[1]);
            target.LeaveElement();
            target.LeaveElement();
        }
        if (a.event) {
            target.AddChild("EventChannel");
            AddResolutions(target, a, a.resolutions[2]);
            target.LeaveElement();
        }
        target.LeaveElement();  // back on ChannelList
    }
    target.ResetToRoot();
    return true;
}
