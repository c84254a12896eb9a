// One input for a device's XML ability answer: parsed into a document, walked
// with the cursor, and merged into a basic capability template as the soft-
// and hardware query does, and into a level of camera parameter blocks. The merge may only keep, change or drop the
// template's elements, never add any, and its answer must be the template's
// chapter marked "mix", inside the output buffer and ended by a zero.
#include "FuzzCheck.h"

#include <string.h>

#include <string>
#include <vector>

#include <tinyxml.h>

#include "ability/AbilityMerge.h"
#include "ability/XmlDoc.h"

namespace {

const char kTemplate[] =
    "<DecviceAbility version=\"2.0\"><BasicCapability>"
    "<HardwareCapability><HardwareVersion>0x1</HardwareVersion><AlarmInPortNum>4</AlarmInPortNum>"
    "<SDNum>1</SDNum><HardDiskNum>2</HardDiskNum><VideoInNum>4</VideoInNum><AudioInNum>4</AudioInNum>"
    "<VideoOutNum>1</VideoOutNum><AnalogChannelNum>4</AnalogChannelNum><IPChannelNum>8</IPChannelNum>"
    "<RAIDType>0,1</RAIDType></HardwareCapability>"
    "<SoftwareCapability><NasSupport>1</NasSupport><EmailSupport>1</EmailSupport><MIRNVersion>2.0</MIRNVersion>"
    "<MaxLoginNum>32</MaxLoginNum><LocalVout><VoutMode opt=\"vga\">1</VoutMode></LocalVout><IPCPlug>1</IPCPlug>"
    "<NeedReboot><RestoreConfig>false</RestoreConfig><NetPortChange>false</NetPortChange></NeedReboot>"
    "</SoftwareCapability></BasicCapability></DecviceAbility>";

FUZZ_REFERENCE size_t CountElements(const TiXmlNode *node) {
    size_t n = node->ToElement() ? 1 : 0;
    for (const TiXmlNode *c = node->FirstChild(); c; c = c->NextSibling()) n += CountElements(c);
    return n;
}

// Walks every element of the document depth first with the cursor; the
// walk must come back to the root and visit no more elements than the text
// has '<' characters.
void Walk(CXmlDoc &doc, size_t textSize) {
    if (!doc.ResetToRoot()) return;
    size_t visited = 1;
    int depth = 0;
    for (;;) {
        FUZZ_CHECK(visited <= textSize);
        if (doc.EnterElement()) {
            ++depth;
            ++visited;
            FUZZ_CHECK(depth <= kXmlDocMaxDepth);
            continue;
        }
        FUZZ_CHECK(doc.LeaveElement());  // the empty level inside a leaf
        while (!doc.NextElement()) {
            if (depth == 0) return;
            FUZZ_CHECK(doc.LeaveElement());
            --depth;
        }
        ++visited;
    }
}

void CheckMerge(const std::string &text, bool keepCounts, uint32_t outputSize) {
    CXmlDoc tmpl;
    FUZZ_CHECK(tmpl.ParseChecked(kTemplate));
    FUZZ_CHECK(tmpl.ResetToRoot());
    CXmlDoc device;
    device.Parse(text.c_str());
    std::vector<char> out(outputSize + 16, 'Q');
    uint32_t length = 0;
    const int32_t result = MergeBasicCapability(tmpl, device, out.data(), outputSize, &length, keepCounts);
    for (size_t i = outputSize; i < out.size(); ++i) FUZZ_CHECK(out[i] == 'Q');
    FUZZ_CHECK(result == kXmlWriteOk || result == kXmlWriteNoBuffer);
    if (result != kXmlWriteOk) {
        for (uint32_t i = 0; i < outputSize; ++i) FUZZ_CHECK(out[i] == 'Q');
        return;
    }
    FUZZ_CHECK(length < outputSize);
    FUZZ_CHECK(strlen(out.data()) == length);
    TiXmlDocument answer;
    answer.Parse(out.data());
    FUZZ_CHECK(!answer.Error());
    const TiXmlElement *root = answer.RootElement();
    FUZZ_CHECK(root && strcmp(root->Value(), "BasicCapability") == 0);
    FUZZ_CHECK(root->Attribute("xmlType") && strcmp(root->Attribute("xmlType"), "mix") == 0);
    TiXmlDocument original;
    original.Parse(kTemplate);
    FUZZ_CHECK(CountElements(root) <= CountElements(original.RootElement()->FirstChildElement()));
}

const char kCameraTemplate[] =
    "<L><WhiteBalance><WhiteBalanceMode><Range>auto</Range><Default>auto</Default></WhiteBalanceMode></WhiteBalance>"
    "<GammaCorrection><GammaCorrectionLevel><Min>0</Min><Max>100</Max><Default>50</Default></GammaCorrectionLevel>"
    "</GammaCorrection><DayNightFilter><DayNightFilterType><Range>auto</Range><Default>auto</Default>"
    "</DayNightFilterType><SwitchSchedule><SwitchScheduleEnabled><Range>0,1</Range></SwitchScheduleEnabled>"
    "<TimeSchedule><BeginTime>07:00</BeginTime><EndTime>19:00</EndTime></TimeSchedule></SwitchSchedule>"
    "<AlarmInTrigType><Range>open</Range></AlarmInTrigType></DayNightFilter><Backlight><BacklightMode>"
    "<Range>0,1</Range></BacklightMode></Backlight><ZoomPara><ZoomLimit><Min>1</Min></ZoomLimit></ZoomPara>"
    "<DynamicContrast><DynamicContrastLevel><Max>100</Max></DynamicContrastLevel></DynamicContrast></L>";

// The device's first level merged block by block: the template never grows
// and both cursors end on the level they started on.
void CheckCameraBlocks(const std::string &text) {
    CXmlDoc tmpl;
    FUZZ_CHECK(tmpl.ParseChecked(kCameraTemplate));
    FUZZ_CHECK(tmpl.ResetToRoot() && tmpl.EnterElement());
    CXmlDoc device;
    device.Parse(text.c_str());
    if (!device.ResetToRoot()) return;
    const std::string root = device.GetTagName();
    device.EnterElement();
    for (void (*merge)(CXmlDoc &, CXmlDoc &) :
         {MergeWhiteBalance, MergeExposure, MergeGammaCorrection, MergeWdr, MergeDayNightFilter, MergeBacklight,
          MergeLowLightLimit, MergeImageStabilize, MergeDigitalNoiseReduction, MergeAutoFocusMode,
          MergeAutoExposureMode, MergeZoomPara, MergeSnapExposure, MergeDynamicContrast})
        merge(tmpl, device);
    FUZZ_CHECK(tmpl.LeaveElement() && tmpl.GetTagName() == "L");
    FUZZ_CHECK(device.LeaveElement() && device.GetTagName() == root);
    TiXmlDocument merged, original;
    merged.Parse(tmpl.ToText().c_str());
    original.Parse(kCameraTemplate);
    FUZZ_CHECK(!merged.Error() && merged.RootElement());
    FUZZ_CHECK(CountElements(merged.RootElement()) <= CountElements(original.RootElement()));
}

}  // namespace

int AbilityXmlFuzzOne(const uint8_t *data, size_t size) {
    const std::string text(reinterpret_cast<const char *>(data), size);  // ends at the first zero byte
    CXmlDoc doc;
    doc.Parse(text.c_str());
    Walk(doc, size);
    CXmlDoc copy(doc);
    Walk(copy, size);
    CheckMerge(text, false, 8192);
    CheckMerge(text, true, 8192);
    CheckMerge(text, false, 600);  // too small for most answers: 1001 and the buffer untouched
    CheckCameraBlocks(text);
    return 0;
}
