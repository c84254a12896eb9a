// One input for the device side of the ability merges: as XML text it is the
// device's network, compression, current encoding and camera answer merged
// into small templates, and the device's own "1.0" answers lifted to "2.0"
// (and "2.0" answers turned into "1.0"); as bytes it fills a binary
// compression-ability record. Merges may grow a template's channel lists
// only up to the channel limit, answer only the template's chapter marked
// "mix", and stay inside the output buffer; the records never read outside
// their bytes and give at most 256 resolutions of at most 48 characters.
#include "FuzzCheck.h"

#include <string.h>

#include <memory>
#include <string>
#include <vector>

#include <tinyxml.h>

#include "ability/AbilityBuilders.h"
#include "ability/DeviceMerge.h"
#include "ability/XmlDoc.h"

namespace {

const char kNetwork[] =
    "<DecviceAbility><NetworkSetting><WirelessSetting><InterfaceMode><Range>a</Range></InterfaceMode>"
    "<NetworkMode><Range>m</Range></NetworkMode><SecurityMode><NONE/><WEP><WEPKeyLength><Range>64</Range>"
    "</WEPKeyLength></WEP><WPA_PSK><WPAKeyLength><Min>8</Min><Max>64</Max></WPAKeyLength><WPAEncryptType>"
    "<Range>AES</Range></WPAEncryptType></WPA_PSK><WPA2_PSK><WPAKeyLength><Min>8</Min></WPAKeyLength></WPA2_PSK>"
    "<WPA_enterprise><AuthType><Range>x</Range></AuthType><EAP_TTLS><EapolVersion><Range>1</Range></EapolVersion>"
    "<Certificate><Certtype><Range>CA</Range></Certtype></Certificate></EAP_TTLS><EAP_PEAP><PeapLabel><Range>0"
    "</Range></PeapLabel></EAP_PEAP><EAP_TLS><IdentityLength><Max>3</Max></IdentityLength></EAP_TLS>"
    "</WPA_enterprise></SecurityMode></WirelessSetting><WPS><Enabled><Range>1</Range></Enabled><WPSConnect>"
    "<Range>PBC</Range></WPSConnect></WPS></NetworkSetting></DecviceAbility>";

const char kCompress[] =
    "<DecviceAbility><AudioVideoCompressInfo><AudioCompressInfo><Audio><ChannelList><ChannelEntry><ChannelNumber>1"
    "</ChannelNumber><MainAudioEncodeType><Range>G711</Range></MainAudioEncodeType><AudioInVolume><Min>0</Min>"
    "</AudioInVolume></ChannelEntry></ChannelList></Audio><VoiceTalk><ChannelList><ChannelEntry><ChannelNumber>1"
    "</ChannelNumber><VoiceTalkInType><Range>Mic</Range></VoiceTalkInType></ChannelEntry></ChannelList></VoiceTalk>"
    "</AudioCompressInfo><VideoCompressInfo><ChannelList><ChannelEntry><ChannelNumber>1</ChannelNumber>"
    "<MainChannel><VideoEncodeType><Range>H</Range></VideoEncodeType><VideoCabac>1</VideoCabac>"
    "<VideoResolutionList><VideoResolutionEntry><Index>1</Index><Name>CIF</Name><VideoFrameRate>25"
    "</VideoFrameRate></VideoResolutionEntry><VideoResolutionEntry><Index>3</Index></VideoResolutionEntry>"
    "</VideoResolutionList><Eframe>1</Eframe></MainChannel><SubChannelList><SubChannelEntry><index>1</index>"
    "<VideoResolutionList><VideoResolutionEntry><Index>2</Index></VideoResolutionEntry></VideoResolutionList>"
    "</SubChannelEntry></SubChannelList><EventChannel><VideoResolutionList/></EventChannel></ChannelEntry>"
    "</ChannelList></VideoCompressInfo></AudioVideoCompressInfo>"
    "<CurrentCompressInfo><ChannelNumber>1</ChannelNumber><VideoFrameRate><Range>1</Range></VideoFrameRate>"
    "<SubChannelList><SubChannelEntry><index>1</index><VideoResolutionList><VideoResolutionEntry><Index>1</Index>"
    "<VideoFrameRate><Range>1</Range></VideoFrameRate></VideoResolutionEntry></VideoResolutionList>"
    "</SubChannelEntry></SubChannelList></CurrentCompressInfo></DecviceAbility>";

const char kCamera[] =
    "<DecviceAbility><CAMERAPARA><ChannelList><ChannelEntry><ChannelNumber>1</ChannelNumber>"
    "<PowerLineFrequencyMode><Range>50</Range></PowerLineFrequencyMode><WhiteBalance><WhiteBalanceMode><Range>a"
    "</Range></WhiteBalanceMode></WhiteBalance><GainLevel><Max>9</Max></GainLevel><DayNightFilter>"
    "<DayNightFilterType><Range>a</Range></DayNightFilterType></DayNightFilter><Mirror><Range>n</Range></Mirror>"
    "<OnepushFocus>1</OnepushFocus><LightInhibit><LightInhibitEnable opt=\"0\">0</LightInhibitEnable>"
    "<level min=\"0\" max=\"1\">1</level></LightInhibit><ZoomPara><ZoomLimit><Min>1</Min></ZoomLimit></ZoomPara>"
    "</ChannelEntry></ChannelList></CAMERAPARA></DecviceAbility>";

FUZZ_REFERENCE size_t CountNamed(const TiXmlNode *node, const char *name) {
    size_t n = node->ToElement() && (!name || strcmp(node->Value(), name) == 0) ? 1 : 0;
    for (const TiXmlNode *c = node->FirstChild(); c; c = c->NextSibling()) n += CountNamed(c, name);
    return n;
}

// Runs one merge over a fresh template; checks the output buffer and the
// answer, and returns the answer's element count of `counted` (0 when not written).
template <typename Merge>
size_t CheckMerge(const char *templateText, const std::string &deviceText, Merge merge, const char *chapter,
                  const char *counted, uint32_t outputSize) {
    CXmlDoc tmpl;
    FUZZ_CHECK(tmpl.ParseChecked(templateText) && tmpl.ResetToRoot());
    CXmlDoc device;
    device.Parse(deviceText.c_str());
    device.ResetToRoot();
    // Only the guard behind the buffer is filled: the writer clears the buffer itself.
    std::unique_ptr<char[]> out(new char[outputSize + 16]);
    memset(out.get() + outputSize, 'Q', 16);
    uint32_t length = 0;
    const int32_t result = merge(tmpl, device, out.get(), outputSize, &length);
    for (size_t i = outputSize; i < outputSize + 16; ++i) FUZZ_CHECK(out[i] == 'Q');
    FUZZ_CHECK(result == kXmlWriteOk || result == kXmlWriteNoBuffer || result == 1004);
    if (result != kXmlWriteOk) return 0;
    FUZZ_CHECK(length < outputSize && strlen(out.get()) == length);
    TiXmlDocument answer;
    answer.Parse(out.get());
    FUZZ_CHECK(!answer.Error() && answer.RootElement());
    FUZZ_CHECK(strcmp(answer.RootElement()->Value(), chapter) == 0);
    const char *type = answer.RootElement()->Attribute("xmlType");
    FUZZ_CHECK(type && strcmp(type, "mix") == 0);
    return CountNamed(answer.RootElement(), counted);
}

FUZZ_REFERENCE size_t TemplateCount(const char *text, const char *counted) {
    TiXmlDocument doc;
    doc.Parse(text);
    return CountNamed(doc.RootElement(), counted);
}

void CheckMerges(const std::string &text) {
    // The network and current encoding merges never grow the template.
    size_t n = CheckMerge(kNetwork, text, MergeNetworkSetting, "NetworkSetting", nullptr, 1 << 16);
    FUZZ_CHECK(n <= TemplateCount(kNetwork, nullptr));
    n = CheckMerge(kCompress, text, MergeCurrentCompressInfo, "CurrentCompressInfo", nullptr, 1 << 16);
    FUZZ_CHECK(n <= TemplateCount(kCompress, nullptr));
    // The channel lists grow to at most the channel limit each.
    n = CheckMerge(kCompress, text, MergeAudioVideoCompressInfo, "AudioVideoCompressInfo", "ChannelEntry", 1 << 16);
    FUZZ_CHECK(n <= 3 * kAbilityMaxChannels);
    n = CheckMerge(kCamera, text, MergeCameraPara, "CAMERAPARA", "ChannelEntry", 1 << 16);
    FUZZ_CHECK(n <= kAbilityMaxChannels);
    CheckMerge(kNetwork, text, MergeNetworkSetting, "NetworkSetting", nullptr, 300);
}

// The device's own answers in the other form: the lifts keep every element
// and add only the channel structure; the cursor ends where the builders expect it.
void CheckConversions(const std::string &text) {
    CXmlDoc camera;
    if (camera.ParseChecked(text.c_str()) && camera.ResetToRoot()) {
        const size_t before = TemplateCount(camera.ToText().c_str(), nullptr);
        const bool isCamera = camera.GetTagName() == "CAMERAPARA";
        ConvertCameraParaV10ToV20(camera);
        camera.ResetToRoot();
        const size_t after = TemplateCount(camera.ToText().c_str(), nullptr);
        FUZZ_CHECK(after == before + (isCamera ? 2 : 0));
    }
    CXmlDoc compress;
    compress.Parse(text.c_str());
    ConvertAudioCompressV10ToV20(compress);
    ConvertVideoCompressV10ToV20(compress);
    compress.ResetToRoot();
    const std::string lifted = compress.ToText();
    CXmlDoc source;
    source.Parse(lifted.c_str());
    CXmlDoc target;
    FUZZ_CHECK(target.AddRoot("AudioVideoCompressInfo"));
    if (source.ResetToRoot() && source.FindElement("AudioVideoCompressInfo") && source.EnterElement()) {
        ConvertAudioCompressV20ToV10(source, target);
        ConvertVideoCompressV20ToV10(source, target, 0);
    }
    FUZZ_CHECK(target.ResetToRoot() && target.GetTagName() == "AudioVideoCompressInfo");
}

// The bytes as the items of one compression-ability record.
void CheckRecords(const uint8_t *data, size_t size) {
    constexpr size_t kRecord = 160232;
    constexpr size_t kItem = 13352;
    constexpr size_t kPiece = 40 + 8 * 52;
    // One zeroed record kept between inputs; each input's pieces are cleared again afterwards.
    static std::vector<uint8_t> record(kRecord, 0);
    struct Clear {
        ~Clear() {
            for (size_t slot = 0; slot < 12; ++slot) memset(&record[8 + slot * kItem], 0, kPiece);
        }
    } clearAfterwards;
    size_t at = 0;
    for (size_t slot = 0; slot < 12 && at < size; ++slot) {
        const size_t n = size - at < kPiece ? size - at : kPiece;
        memcpy(&record[8 + slot * kItem], data + at, n);
        at += n;
    }
    DeviceConfigRecord device;
    memset(&device, 0, sizeof device);
    device.bytes[kDevRecChannelCount] = 1;
    device.bytes[kDevRecFirstChannel] = 1;
    CXmlDoc doc;
    FUZZ_CHECK(ConvertCompressAbilityRecords(doc, record.data(), record.size(), nullptr, device, nullptr, 0));
    TiXmlDocument answer;
    answer.Parse(doc.ToText().c_str());
    FUZZ_CHECK(!answer.Error() && answer.RootElement());
    FUZZ_CHECK(CountNamed(answer.RootElement(), "ChannelEntry") == 1);
    FUZZ_CHECK(CountNamed(answer.RootElement(), "VideoResolutionEntry") <= 3 * 256);
    for (const TiXmlElement *e = answer.RootElement(); e;) {
        if (strcmp(e->Value(), "Name") == 0) FUZZ_CHECK(!e->GetText() || strlen(e->GetText()) <= 48);
        // Depth-first walk.
        if (e->FirstChildElement()) {
            e = e->FirstChildElement();
            continue;
        }
        while (e && !e->NextSiblingElement()) e = e->Parent() ? e->Parent()->ToElement() : nullptr;
        if (e) e = e->NextSiblingElement();
    }
    // Two channels asked of one record: refused, nothing built.
    CXmlDoc refused;
    FUZZ_CHECK(!ConvertCompressAbilityRecords(
        refused, record.data(), record.size(),
        "<AudioVideoCompressInfo><VideoChannelNumber>1,2</VideoChannelNumber></AudioVideoCompressInfo>", device,
        nullptr, 0));
    FUZZ_CHECK(!refused.ResetToRoot());
    FUZZ_CHECK(!ConvertCompressAbilityRecords(refused, record.data(), record.size() - 1, nullptr, device, nullptr, 0));
}

}  // namespace

int AbilityDeviceFuzzOne(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);  // ends at the first zero byte
    CheckMerges(text);
    CheckConversions(text);
    CheckRecords(data, size);
    return 0;
}
