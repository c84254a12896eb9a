// The whole encoding capability (types 8 and 3): the template with every
// channel list marked for all channels, merged with a device's per-channel
// answer, a device's "1.0" answer lifted to "2.0", and the "1.0" answer made
// from the "2.0" one.
#include <gtest/gtest.h>

#include <string>

#include "DeviceAbilityTestUtil.h"
#include "ability/DeviceMerge.h"
#include "ability/XmlDoc.h"

namespace {

using namespace devabilitytest;

// Checks the encoding chapter along two routes: the EncodeAbility tests send a query through the
// dispatcher against a template package built in SetUp, while the CompressMerge tests hand a
// template and a device document straight to the merge. Both routes start from the same chapter
// text, kCompress, which is put together from the small string builders. Device texts mostly carry
// values that differ from the template's, so an expected string usually tells which side a value
// came from. Changing a literal in the builders or in kCompress therefore shifts the expectations
// of several tests at once.
std::string Stream(const char *name, const char *resolutions) {
    return std::string("<") + name +
           "><VideoEncodeType><Range>H.264,H.265</Range></VideoEncodeType><VideoEncodeEfficiency><Range>main,high"
           "</Range></VideoEncodeEfficiency><VideoCabac>1</VideoCabac><VideoResolutionList>" +
           resolutions + "</VideoResolutionList><IntervalBPFrame><Range>0,1,2</Range></IntervalBPFrame>"
           "<Eframe>1</Eframe></" + name + ">";
}

// The Resolution text is derived from the name, so "CIF" gives "CIF-size" and an expectation can
// tie the two together. VideoFrameRate holds its text directly here, as form "2.0" has it per
// resolution; the form "1.0" expectations look for it one level deeper, under Range, on the
// stream.
std::string Resolution(const char *index, const char *name, const char *rate, const char *max) {
    return std::string("<VideoResolutionEntry><Index>") + index + "</Index><Name>" + name + "</Name><Resolution>" +
           name + "-size</Resolution><VideoFrameRate>" + rate + "</VideoFrameRate><VideoBitrate><Min>32</Min><Max>" +
           max + "</Max></VideoBitrate></VideoResolutionEntry>";
}

// Each entry has its own maximum bitrate, so 2048, 4096 or 8192 in an answer shows which entry it
// was taken from. This constant has to stay above kCompress, because namespace-scope strings in
// one file are initialised in the order they are defined and kCompress reads this one while it is
// built.
const std::string kResolutions =
    Resolution("1", "CIF", "1,25", "2048") + Resolution("3", "4CIF", "1,25", "4096") +
    Resolution("27", "1080P", "1,25", "8192");

// One channel in each of the three lists, all numbered 1, so a "0xff" in an answer can only come
// from the marking step. The sub stream is written by hand: it has no efficiency or CABAC element,
// and it lists Index 2 before Index 1, which lets a test tell "first in the list" from "lowest
// index".
const std::string kCompress =
    "<AudioVideoCompressInfo version=\"2.0\"><AudioCompressInfo><Audio><ChannelList><ChannelEntry>"
    "<ChannelNumber>1</ChannelNumber><MainAudioEncodeType><Range>G711U,G722</Range></MainAudioEncodeType>"
    "<SubAudioEncodeType><Range>G711U</Range></SubAudioEncodeType><EventAudioEncodeType><Range>G711U</Range>"
    "</EventAudioEncodeType><AudioInType><Range>MicIn,LineIn</Range></AudioInType><AudioInVolume><Min>0</Min>"
    "<Max>100</Max></AudioInVolume></ChannelEntry></ChannelList></Audio><VoiceTalk><ChannelList><ChannelEntry>"
    "<ChannelNumber>1</ChannelNumber><VoiceTalkEncodeType><Range>G722</Range></VoiceTalkEncodeType>"
    "<VoiceTalkInType><Range>MicIn</Range></VoiceTalkInType></ChannelEntry></ChannelList></VoiceTalk>"
    "</AudioCompressInfo><VideoCompressInfo><ChannelList><ChannelEntry><ChannelNumber>1</ChannelNumber>" +
    Stream("MainChannel", kResolutions.c_str()) +
    "<SubChannelList><SubChannelEntry><index>1</index><VideoEncodeType><Range>H.264</Range></VideoEncodeType>"
    "<VideoResolutionList>" + Resolution("2", "QCIF", "1,12", "512") + Resolution("1", "CIF", "1,12", "1024") +
    "</VideoResolutionList><IntervalBPFrame><Range>0</Range></IntervalBPFrame><Eframe>0</Eframe></SubChannelEntry>"
    "</SubChannelList>" + Stream("EventChannel", Resolution("3", "4CIF", "1,25", "4096").c_str()) +
    "</ChannelEntry></ChannelList></VideoCompressInfo></AudioVideoCompressInfo>";

// These prefixes end in a slash so that an element name can be appended. Texts splits at every
// slash, so a prefix used alone would end in an empty step that matches no element.
const std::string kAudio = "AudioVideoCompressInfo/AudioCompressInfo/Audio/ChannelList/ChannelEntry/";
const std::string kVoice = "AudioVideoCompressInfo/AudioCompressInfo/VoiceTalk/ChannelList/ChannelEntry/";
const std::string kVideo = "AudioVideoCompressInfo/VideoCompressInfo/ChannelList/ChannelEntry/";

// The same chapter text goes into the generic and the model template, so answers for device types
// 1 and 2 can differ only through which template was picked. A fatal failure in Build makes gtest
// skip the test body, and the base class's TearDown then still resets the directory.
class EncodeAbility : public TemplatePackage {
protected:
    void SetUp() override { Build(kCompress); }
};

// Apart from the number and main encoding, the values are fixed and differ from the template's:
// volume 1 to 9 against 0 to 100, G711A against G711U, LineIn alone against MicIn,LineIn. A 9 in
// the merged volume is thus the device's value.
std::string AudioEntry(const char *number, const char *main) {
    return std::string("<ChannelEntry><ChannelNumber>") + number + "</ChannelNumber><MainAudioEncodeType><Range>" +
           main + "</Range></MainAudioEncodeType><SubAudioEncodeType><Range>G711A</Range></SubAudioEncodeType>"
           "<EventAudioEncodeType><Range>G711A</Range></EventAudioEncodeType><AudioInType><Range>LineIn</Range>"
           "</AudioInType><AudioInVolume><Min>1</Min><Max>9</Max></AudioInVolume></ChannelEntry>";
}

TEST_F(EncodeAbility, RefusingDeviceGetsTheTemplateForAllChannels) {
    // No device answer is set and the reason is not zero, so the content can only come from the
    // template.
    const Answer a = Ask(Device(2), {8, 23});
    ASSERT_EQ(a.result, 0);
    // Searching backwards from position 0 can match only at the very start, so this also shows
    // that neither an XML declaration nor the template's outer element precedes the chapter.
    EXPECT_EQ(a.text.rfind("<AudioVideoCompressInfo", 0), 0u);
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "local");
    // Comparing the whole list checks the count as well: exactly one channel entry, its template
    // number 1 replaced.
    EXPECT_EQ(Texts(a.text, kAudio + "ChannelNumber"), Strings{"0xff"});
    EXPECT_EQ(Texts(a.text, kVoice + "ChannelNumber"), Strings{"0xff"});
    EXPECT_EQ(Texts(a.text, kVideo + "ChannelNumber"), Strings{"0xff"});
    // Type 1 maps to the "DEFAULT" file and type 2 to the model file; with equal content in both,
    // only this attribute tells them apart.
    EXPECT_EQ(AttributeAt(Ask(Device(1), {8, 23}).text, "xmlType"), "default");

    // The first form: channel number "1", the first channel's encodings.
    const Answer v10 = Ask(Device(2), {3, 23});
    ASSERT_EQ(v10.result, 0);
    EXPECT_EQ(AttributeAt(v10.text, "version"), "1.0");
    EXPECT_EQ(AttributeAt(v10.text, "xmlType"), "mix");
    // The template's main audio list is "G711U,G722" while its sub and event lists are "G711U"
    // alone, so this value shows that the single list of the first form is taken from the main
    // one.
    EXPECT_EQ(TextAt(v10.text, "AudioVideoCompressInfo/AudioCompressInfo/AudioEncodeType/Range"), "G711U,G722");
    EXPECT_EQ(TextAt(v10.text, "AudioVideoCompressInfo/AudioCompressInfo/AudioInType/Range"), "MicIn,LineIn");
    EXPECT_EQ(TextAt(v10.text, "AudioVideoCompressInfo/AudioCompressInfo/VoiceTalkEncodeType/Range"), "G722");
    // Unlike the type 8 answer above, the first form keeps a real channel number instead of
    // "0xff".
    EXPECT_EQ(Texts(v10.text, kVideo + "ChannelNumber"), Strings{"1"});
    const std::string main = kVideo + "MainChannel/";
    EXPECT_EQ(Texts(v10.text, main + "VideoResolutionList/VideoResolutionEntry/Index"),
              (Strings{"1", "3", "27"}));
    EXPECT_EQ(Texts(v10.text, main + "VideoResolutionList/VideoResolutionEntry/Resolution"),
              (Strings{"CIF-size", "4CIF-size", "1080P-size"}));
    EXPECT_EQ(Count(v10.text, main + "VideoResolutionList/VideoResolutionEntry/VideoFrameRate"), 0u);
    // Frame rate and bitrate once per stream, from its first resolution.
    EXPECT_EQ(TextAt(v10.text, main + "VideoFrameRate/Range"), "1,25");
    // 2048 belongs to Index 1, the first entry; the 4096 and 8192 of the other two entries have no
    // place in this form.
    EXPECT_EQ(TextAt(v10.text, main + "VideoBitrate/Max"), "2048");
    EXPECT_EQ(TextAt(v10.text, main + "Eframe"), "1");
    const std::string sub = kVideo + "SubChannelList/SubChannelEntry/";
    EXPECT_EQ(TextAt(v10.text, sub + "index"), "1");
    EXPECT_EQ(TextAt(v10.text, sub + "VideoFrameRate/Range"), "1,12");
    // 512 belongs to Index 2, which stands first in the sub stream's list. Choosing by lowest
    // index would have given 1024 instead.
    EXPECT_EQ(TextAt(v10.text, sub + "VideoBitrate/Max"), "512");
    EXPECT_EQ(Count(v10.text, kVideo + "EventChannel"), 0u);
}

// The merge of a device's per-channel document into the template.
struct Merged {
    int32_t result;
    std::string text;
};
// Runs the merge without a package or dispatcher. The template is wrapped in its outer element,
// whereas the device text has the chapter itself as root. The buffer is prefilled and the text is
// cut with strnlen, so output without a terminator is still read within bounds. The parse check is
// an EXPECT because gtest's ASSERT macros return without a value and cannot be used in a function
// that returns one.
Merged Merge(const std::string &device, uint32_t size = 1 << 20) {
    CXmlDoc tmpl, doc;
    EXPECT_TRUE(tmpl.ParseChecked(("<DecviceAbility>" + kCompress + "</DecviceAbility>").c_str()));
    tmpl.ResetToRoot();
    doc.Parse(device.c_str());
    doc.ResetToRoot();
    std::vector<char> out(size, 'Q');
    uint32_t length = 0;
    Merged m;
    m.result = MergeAudioVideoCompressInfo(tmpl, doc, out.data(), size, &length);
    m.text.assign(out.data(), strnlen(out.data(), size));
    return m;
}

TEST(CompressMerge, DeviceChannelsAreMergedInOrder) {
    // The device lists its resolutions as 27, 3 against the template's 1, 3, 27 and renames them
    // ("D1" for "4CIF", "1080p" for "1080P"), so order and content can be traced to separate
    // sides. Channel 33 is a second video channel for which the template has no entry of its own.
    const std::string device =
        "<AudioVideoCompressInfo><AudioCompressInfo><Audio><ChannelList>" + AudioEntry("1", "AAC") +
        AudioEntry("2", "G711A") + AudioEntry("3", "G726") + AudioEntry("4", "PCM") +
        "</ChannelList></Audio></AudioCompressInfo><VideoCompressInfo><ChannelList>"
        "<ChannelEntry><ChannelNumber>1</ChannelNumber><MainChannel><VideoEncodeType><Range>H.265</Range>"
        "</VideoEncodeType><VideoResolutionList>" +
        Resolution("27", "1080p", "1,30", "16384") + Resolution("3", "D1", "1,30", "6144") +
        "</VideoResolutionList></MainChannel><EventChannel><VideoResolutionList/></EventChannel></ChannelEntry>"
        "<ChannelEntry><ChannelNumber>33</ChannelNumber><MainChannel><VideoCabac>0</VideoCabac>"
        "<VideoResolutionList>" + Resolution("1", "CIF", "1,15", "1024") +
        "</VideoResolutionList></MainChannel><SubChannelList><SubChannelEntry><index>7</index>"
        "<VideoResolutionList>" + Resolution("2", "QCIF", "1,6", "256") +
        "</VideoResolutionList></SubChannelEntry></SubChannelList></ChannelEntry></ChannelList></VideoCompressInfo>"
        "</AudioVideoCompressInfo>";
    const Merged m = Merge(device);
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(AttributeAt(m.text, "xmlType"), "mix");
    // One template audio channel grown to the device's four.
    EXPECT_EQ(Texts(m.text, kAudio + "ChannelNumber"), (Strings{"1", "2", "3", "4"}));
    EXPECT_EQ(Texts(m.text, kAudio + "MainAudioEncodeType/Range"), (Strings{"AAC", "G711A", "G726", "PCM"}));
    EXPECT_EQ(Texts(m.text, kAudio + "AudioInVolume/Max"), (Strings{"9", "9", "9", "9"}));
    // The device has no voice talk: the template's is gone.
    EXPECT_EQ(Count(m.text, "AudioVideoCompressInfo/AudioCompressInfo/VoiceTalk"), 0u);

    EXPECT_EQ(Texts(m.text, kVideo + "ChannelNumber"), (Strings{"1", "33"}));
    // Channel 1: the template's resolutions the device lists, in the template's order, with the device's values.
    const std::string list = "MainChannel/VideoResolutionList/VideoResolutionEntry/";
    // Texts run over the whole answer would mix the matches of both channels. Each ChannelEntry is
    // therefore printed as its own small document, and the paths below begin at "ChannelEntry"
    // instead of the root.
    TiXmlDocument doc;
    doc.Parse(m.text.c_str());
    const TiXmlElement *entries = doc.RootElement()->FirstChildElement("VideoCompressInfo")
                                      ->FirstChildElement("ChannelList")->FirstChildElement("ChannelEntry");
    ASSERT_TRUE(entries);
    // Two printers are needed because a TiXmlPrinter appends what it visits to one buffer.
    TiXmlPrinter first, second;
    entries->Accept(&first);
    ASSERT_TRUE(entries->NextSiblingElement("ChannelEntry"));
    entries->NextSiblingElement("ChannelEntry")->Accept(&second);
    const std::string c1 = first.Str(), c2 = second.Str();
    // Index 1 drops out because the device does not list it; 3 and 27 stay in template order
    // although the device sent 27 first.
    EXPECT_EQ(Texts(c1, "ChannelEntry/" + list + "Index"), (Strings{"3", "27"}));
    EXPECT_EQ(Texts(c1, "ChannelEntry/" + list + "Name"), (Strings{"D1", "1080p"}));
    EXPECT_EQ(Texts(c1, "ChannelEntry/" + list + "VideoFrameRate"), (Strings{"1,30", "1,30"}));
    // 6144 came with Index 3 and 16384 with Index 27, so entries are paired by Index; pairing by
    // position would swap the two values.
    EXPECT_EQ(Texts(c1, "ChannelEntry/" + list + "VideoBitrate/Max"), (Strings{"6144", "16384"}));
    EXPECT_EQ(TextAt(c1, "ChannelEntry/MainChannel/VideoEncodeType/Range"), "H.265");
    // Elements the device leaves out do not all fare alike: efficiency and CABAC are removed,
    // while IntervalBPFrame below keeps the template's range. A change to the merge has to
    // preserve both outcomes.
    EXPECT_EQ(Count(c1, "ChannelEntry/MainChannel/VideoEncodeEfficiency"), 0u);
    EXPECT_EQ(Count(c1, "ChannelEntry/MainChannel/VideoCabac"), 0u);
    EXPECT_EQ(TextAt(c1, "ChannelEntry/MainChannel/IntervalBPFrame/Range"), "0,1,2") << "kept: children only";
    EXPECT_EQ(Count(c1, "ChannelEntry/SubChannelList"), 0u) << "the device has no sub stream";
    EXPECT_EQ(Count(c1, "ChannelEntry/EventChannel/VideoResolutionList/VideoResolutionEntry"), 0u)
        << "every template resolution missing on the device is removed";
    // Channel 2, a copy of the template's first channel.
    EXPECT_EQ(Texts(c2, "ChannelEntry/" + list + "Index"), Strings{"1"});
    EXPECT_EQ(TextAt(c2, "ChannelEntry/MainChannel/VideoCabac"), "0");
    EXPECT_EQ(TextAt(c2, "ChannelEntry/SubChannelList/SubChannelEntry/index"), "7");
    // The template's sub stream offers 2 and 1, and the device lists only 2.
    EXPECT_EQ(Texts(c2, "ChannelEntry/SubChannelList/SubChannelEntry/VideoResolutionList/VideoResolutionEntry/Index"),
              Strings{"2"});
    // This channel has no EventChannel at all in the device answer, unlike channel 1, which sent
    // one with an empty resolution list.
    EXPECT_EQ(Count(c2, "ChannelEntry/EventChannel"), 0u);
}

TEST(CompressMerge, PartAndBadAnswers) {
    // An audio part without a channel list: the template's first audio channel stands for all.
    Merged m = Merge("<AudioVideoCompressInfo><AudioCompressInfo><Audio/><VoiceTalk><ChannelList>" +
                     std::string("<ChannelEntry><ChannelNumber>2</ChannelNumber></ChannelEntry>") +
                     "</ChannelList></VoiceTalk></AudioCompressInfo></AudioVideoCompressInfo>");
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(Texts(m.text, kAudio + "ChannelNumber"), Strings{"0xff"});
    EXPECT_EQ(Texts(m.text, kVoice + "ChannelNumber"), Strings{"2"});
    // The device's voice-talk entry holds nothing but its number, so the template's encoding is
    // dropped and not offered as if the device had it.
    EXPECT_EQ(Count(m.text, kVoice + "VoiceTalkEncodeType"), 0u);
    EXPECT_EQ(Texts(m.text, kVideo + "ChannelNumber"), Strings{"1"}) << "no video part: left as it is";

    // An answer of another chapter: the audio and voice-talk lists are marked, the rest stays.
    m = Merge("<CAMERAPARA/>");
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(Texts(m.text, kAudio + "ChannelNumber"), Strings{"0xff"});
    EXPECT_EQ(Texts(m.text, kVoice + "ChannelNumber"), Strings{"0xff"});

    // More channels than any device has: refused.
    std::string many = "<AudioVideoCompressInfo><VideoCompressInfo><ChannelList>";
    // The loop runs up to and including the limit, which gives one entry more than is allowed.
    for (uint32_t i = 0; i <= kAbilityMaxChannels; ++i) many += "<ChannelEntry/>";
    many += "</ChannelList></VideoCompressInfo></AudioVideoCompressInfo>";
    EXPECT_EQ(Merge(many).result, 1004);
    // The most channels allowed are still merged.
    std::string most = "<AudioVideoCompressInfo><VideoCompressInfo><ChannelList>";
    // Every entry carries the number 9. Repeated numbers are neither refused nor folded together,
    // so the count below must equal the number of entries sent.
    for (uint32_t i = 0; i < kAbilityMaxChannels; ++i) most += "<ChannelEntry><ChannelNumber>9</ChannelNumber></ChannelEntry>";
    most += "</ChannelList></VideoCompressInfo></AudioVideoCompressInfo>";
    // 16u << 20 is 16,777,216 bytes, sixteen times the default of Merge, so that the channel limit
    // and not the buffer size is what this case tests.
    m = Merge(most, 16u << 20);
    ASSERT_EQ(m.result, 0);
    EXPECT_EQ(Count(m.text, kVideo + "ChannelNumber"), (size_t)kAbilityMaxChannels);
    // The answer does not fit.
    EXPECT_EQ(Merge("<AudioVideoCompressInfo/>", 200).result, 1001);
}

TEST_F(EncodeAbility, DeviceAnswersInItsOwnForm) {
    // Form "2.0": the device's chapter as it is, without the template.
    const char *v20 = "<AudioVideoCompressInfo version=\"2.0\"><Own>x</Own></AudioVideoCompressInfo>";
    // A reason of 0 goes with a device answer. The query keeps only the pointer, so the text has
    // to outlive the call to Ask.
    Query q{8, 0};
    q.device = v20;
    Answer a = Ask(Device(9), q);
    ASSERT_EQ(a.result, 0) << "no template needed";
    EXPECT_EQ(TextAt(a.text, "AudioVideoCompressInfo/Own"), "x");
    // A chapter passed through untouched gets no xmlType, whereas template and merged answers
    // carry "local", "default" or "mix".
    EXPECT_EQ(AttributeAt(a.text, "xmlType"), "<absent>");

    // Form "1.0": lifted to "2.0", the stream's frame rate and bitrate in every resolution.
    q.device =
        "<AudioVideoCompressInfo version=\"1.0\"><AudioCompressInfo><AudioEncodeType><Range>G711U</Range>"
        "</AudioEncodeType><AudioInType><Range>MicIn</Range></AudioInType><VoiceTalkEncodeType><Range>G722</Range>"
        "</VoiceTalkEncodeType></AudioCompressInfo><VideoCompressInfo><ChannelList><ChannelEntry>"
        "<ChannelNumber>1</ChannelNumber><MainChannel><VideoEncodeType><Range>H.264</Range></VideoEncodeType>"
        "<VideoResolutionList><VideoResolutionEntry><Index>1</Index></VideoResolutionEntry><VideoResolutionEntry>"
        "<Index>3</Index></VideoResolutionEntry></VideoResolutionList><VideoFrameRate><Range>1,25</Range>"
        "</VideoFrameRate><VideoBitrate><Min>32</Min><Max>2048</Max></VideoBitrate></MainChannel><SubChannelList>"
        "<SubChannelEntry><index>1</index><VideoResolutionList><VideoResolutionEntry><Index>2</Index>"
        "</VideoResolutionEntry></VideoResolutionList><VideoBitrate><Max>512</Max></VideoBitrate></SubChannelEntry>"
        "</SubChannelList></ChannelEntry></ChannelList></VideoCompressInfo></AudioVideoCompressInfo>";
    a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(AttributeAt(a.text, "version"), "2.0");
    // The first form has a single audio encoding list; lifting copies it to the main, sub and
    // event elements.
    for (const char *name : {"MainAudioEncodeType", "SubAudioEncodeType", "EventAudioEncodeType"})
        EXPECT_EQ(TextAt(a.text, kAudio + name + "/Range"), "G711U") << name;
    EXPECT_EQ(TextAt(a.text, kAudio + "AudioInType/Range"), "MicIn");
    EXPECT_EQ(TextAt(a.text, kVoice + "VoiceTalkEncodeType/Range"), "G722");
    EXPECT_EQ(Count(a.text, "AudioVideoCompressInfo/AudioCompressInfo/AudioEncodeType"), 0u);
    const std::string main = kVideo + "MainChannel/";
    EXPECT_EQ(Count(a.text, main + "VideoFrameRate"), 0u);
    EXPECT_EQ(Count(a.text, main + "VideoBitrate"), 0u);
    // Texts yields an empty string for an element whose first child is another element, so getting
    // "1,25" here also shows that the Range wrapper of form "1.0" is gone. The bitrate keeps its
    // Min and Max children.
    EXPECT_EQ(Texts(a.text, main + "VideoResolutionList/VideoResolutionEntry/VideoFrameRate"),
              (Strings{"1,25", "1,25"}));
    EXPECT_EQ(Texts(a.text, main + "VideoResolutionList/VideoResolutionEntry/VideoBitrate/Max"),
              (Strings{"2048", "2048"}));
    // The sub stream has no frame rate of its own: the main stream's stands; its own bitrate replaces the other.
    const std::string sub = kVideo + "SubChannelList/SubChannelEntry/VideoResolutionList/VideoResolutionEntry/";
    // The sub stream sent only a bitrate maximum of 512: "1,25" is inherited from the main stream,
    // while 512 takes the place of the main stream's 2048.
    EXPECT_EQ(Texts(a.text, sub + "VideoFrameRate"), Strings{"1,25"});
    EXPECT_EQ(Texts(a.text, sub + "VideoBitrate/Max"), Strings{"512"});
    // The video part follows the audio part.
    EXPECT_EQ(a.text.find("<AudioCompressInfo") < a.text.find("<VideoCompressInfo"), true);
}

// A "1.0" answer whose bitrate copies would multiply past 16 MB: the stream keeps them for itself.
TEST_F(EncodeAbility, LiftedRatesAreNotMultipliedWithoutBound) {
    std::string entries;
    for (int i = 0; i < 100; ++i) entries += "<VideoResolutionEntry><Index>" + std::to_string(i) + "</Index>"
                                             "</VideoResolutionEntry>";
    // One copy of the 200,000-character bitrate in each of 100 entries would make 20,000,000
    // characters, past the 16,777,216 of 16 MB, although the answer itself is small enough to
    // accept.
    const std::string device =
        "<AudioVideoCompressInfo version=\"1.0\"><VideoCompressInfo><ChannelList><ChannelEntry><MainChannel>"
        "<VideoResolutionList>" + entries + "</VideoResolutionList><VideoFrameRate><Range>1,25</Range>"
        "</VideoFrameRate><VideoBitrate><Range>" + std::string(200000, '9') + "</Range></VideoBitrate>"
        "</MainChannel></ChannelEntry></ChannelList></VideoCompressInfo></AudioVideoCompressInfo>";
    Query q{8, 0};
    q.device = device.c_str();
    // The default of 65,536 bytes could not hold even the single copy that remains; 1,048,576 can.
    q.size = 1 << 20;
    const Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    const std::string main = kVideo + "MainChannel/";
    EXPECT_EQ(Count(a.text, main + "VideoBitrate"), 1u);
    // The frame rate is only a few characters long, yet it stays on the stream together with the
    // bitrate: the two are not split up.
    EXPECT_EQ(Count(a.text, main + "VideoFrameRate"), 1u);
    EXPECT_EQ(Count(a.text, main + "VideoResolutionList/VideoResolutionEntry"), 100u);
    EXPECT_EQ(Count(a.text, main + "VideoResolutionList/VideoResolutionEntry/VideoBitrate"), 0u);
}

// Device types select the state of the template: 9 has none, 4 names a file that is not in the
// package, 3 has a file without this chapter, and 2 is complete.
TEST_F(EncodeAbility, ResultCodes) {
    struct Case {
        const char *what;
        uint8_t deviceType;
        uint32_t type;
        int32_t reason;
        const char *device;
        uint32_t size;
        int32_t result;
    };
    // The same gap gives different codes depending on the reason. Without a template, type 9
    // yields 1002 for reason 23 but 1006 for reason 0 with an answer to merge. Where the template
    // merely lacks the chapter, the query's own reason comes back, hence 23 as a result.
    // "<Other/>" is not the chapter, so it cannot be returned as the device's own form.
    const Case cases[] = {
        {"no template", 9, 8, 23, nullptr, 65536, 1002},
        {"unreadable template", 4, 8, 23, nullptr, 65536, 1003},
        {"template without the chapter", 3, 8, 23, nullptr, 65536, 23},
        {"first form, template without the chapter", 3, 3, 23, nullptr, 65536, 23},
        {"merge without a template", 9, 8, 0, "<Other/>", 65536, 1006},
        {"merge into a template without the chapter", 3, 8, 0, "<Other/>", 65536, 1006},
        {"output too small", 2, 8, 23, nullptr, 300, 1001},
        {"first form, output too small", 2, 3, 23, nullptr, 300, 1001},
    };
    for (const Case &c : cases) {
        // A fresh query for each case keeps a device text or a size from leaking into the next
        // one.
        Query q{c.type, c.reason};
        q.device = c.device;
        q.size = c.size;
        EXPECT_EQ(Ask(Device(c.deviceType), q).result, c.result) << c.what;
    }
}

TEST_F(EncodeAbility, FirstFormFromADeviceAnswer) {
    // A device answer in form "2.0" turned into form "1.0" keeps the device's channel numbers.
    Query q{3, 0};
    // Channel 6 has a number and no streams, so a channel without a main stream has to survive the
    // conversion, and the stream values checked below can only come from channel 5.
    const std::string device =
        "<AudioVideoCompressInfo version=\"2.0\"><VideoCompressInfo><ChannelList><ChannelEntry><ChannelNumber>5"
        "</ChannelNumber><MainChannel><VideoResolutionList>" + Resolution("1", "CIF", "1,10", "900") +
        Resolution("3", "4CIF", "1,20", "1800") + "</VideoResolutionList></MainChannel></ChannelEntry>"
        "<ChannelEntry><ChannelNumber>6</ChannelNumber></ChannelEntry></ChannelList></VideoCompressInfo>"
        "</AudioVideoCompressInfo>";
    q.device = device.c_str();
    const Answer a = Ask(Device(2), q);
    ASSERT_EQ(a.result, 0);
    EXPECT_EQ(AttributeAt(a.text, "version"), "1.0");
    // The template for type 2 does have an audio part, but it is not used to fill what the device
    // left out.
    EXPECT_EQ(Count(a.text, "AudioVideoCompressInfo/AudioCompressInfo"), 0u);
    EXPECT_EQ(Texts(a.text, kVideo + "ChannelNumber"), (Strings{"5", "6"}));
    // Taken from the first entry, Index 1; the "1,20" and 1800 of Index 3 are not used.
    EXPECT_EQ(TextAt(a.text, kVideo + "MainChannel/VideoFrameRate/Range"), "1,10");
    EXPECT_EQ(TextAt(a.text, kVideo + "MainChannel/VideoBitrate/Max"), "900");
}

}  // namespace
