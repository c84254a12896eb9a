// Ability types answered from the device's template alone (user management,
// video pictures, JPEG capture, serial ports, decoders): one chapter of the
// template, marked by where it came from. The video-picture answer carries
// the asked channel; the decoder answer can be one named part of its chapter.
#include <string>

#include "ability/AbilityAnalyze.h"
#include "ability/AbilityBuild.h"
#include "ability/AbilityBuilders.h"
#include "ability/AbilityPackage.h"

namespace {

// The template's chapter under DecviceAbility with the cursor on it: 0, or
// 1002 / 1003 for a missing or unreadable template, or the reason when the
// template lacks the root or the chapter.
int32_t OpenChapter(const DeviceConfigRecord &record, const char *logWord, const char *chapter, int32_t reason,
                    CXmlDoc &doc, std::string *path) {
    const int32_t loaded = LoadDeviceTemplate(record, logWord, doc, path);
    if (loaded != kAbilityOk) return loaded;
    if (!doc.FindElement("DecviceAbility") || !doc.EnterElement() || !doc.FindElement(chapter)) return reason;
    return kAbilityOk;
}

int32_t PlainChapter(const DeviceConfigRecord &record, int32_t reason, const char *logWord, const char *chapter,
                     char *output, uint32_t outputSize) {
    CXmlDoc doc;
    std::string path;
    const int32_t opened = OpenChapter(record, logWord, chapter, reason, doc, &path);
    if (opened != kAbilityOk) return opened;
    doc.SetAttribute("xmlType", TemplateXmlType(path));
    AbilityLog(3, "%s--device not support, return local xml immediately", logWord);
    uint32_t length = 0;
    return doc.WriteToBuffer(output, outputSize, &length);
}

// The condition parsed, with the cursor inside its `root` element; false when
// there is none, it does not parse or it has another root.
bool EnterCondition(CXmlDoc &doc, const char *condition, const char *root) {
    if (!condition || !doc.ParseChecked(condition)) return false;
    if (!doc.ResetToRoot() || !doc.FindElement(root)) return false;
    doc.EnterElement();
    return true;
}

}  // namespace

int32_t BuildUserAbility(const DeviceConfigRecord &record, int32_t reason, const char *, char *output,
                         uint32_t outputSize) {
    return PlainChapter(record, reason, "UserManager", "UserAbility", output, outputSize);
}

int32_t BuildJpegCaptureAbility(const DeviceConfigRecord &record, int32_t reason, const char *, char *output,
                                uint32_t outputSize) {
    return PlainChapter(record, reason, "JpegCap", "JpegCaptureAbility", output, outputSize);
}

int32_t BuildSerialAbility(const DeviceConfigRecord &record, int32_t reason, const char *, char *output,
                           uint32_t outputSize) {
    return PlainChapter(record, reason, "Serial", "SerialAbility", output, outputSize);
}

int32_t BuildVideoPicAbility(const DeviceConfigRecord &record, int32_t reason, const char *condition, char *output,
                             uint32_t outputSize) {
    std::string channel;
    CXmlDoc asked;
    if (EnterCondition(asked, condition, "VideoPicAbility") && asked.FindElement("channelNO"))
        channel = asked.GetText();
    CXmlDoc doc;
    std::string path;
    const int32_t opened = OpenChapter(record, "VideoPic", "VideoPicAbility", reason, doc, &path);
    if (opened != kAbilityOk) return opened;
    doc.EnterElement();
    if (channel.empty()) {
        AbilityLog(1, "VideoPic--channel is null");
        return kAbilityParameterError;
    }
    if (!doc.SetChildText("channelNO", channel.c_str())) return reason;
    doc.LeaveElement();
    doc.SetAttribute("xmlType", TemplateXmlType(path));
    AbilityLog(3, "VideoPic--return the special channel[%s] ability", channel.c_str());
    uint32_t length = 0;
    return doc.WriteToBuffer(output, outputSize, &length);
}

int32_t BuildDecoderAbility(const DeviceConfigRecord &record, int32_t reason, const char *condition, char *output,
                            uint32_t outputSize) {
    std::string node;
    CXmlDoc asked;
    // A DecoderAbility without children asks for the whole chapter.
    if (EnterCondition(asked, condition, "DecoderAbility") && asked.HasCursor()) node = asked.GetTagName();
    CXmlDoc doc;
    std::string path;
    const int32_t opened = OpenChapter(record, "Decoder", "DecoderAbility", reason, doc, &path);
    if (opened != kAbilityOk) return opened;
    uint32_t length = 0;
    if (node.empty()) {
        doc.SetAttribute("xmlType", TemplateXmlType(path));
        AbilityLog(3, "Decoder--return local xml immediately");
        return doc.WriteToBuffer(output, outputSize, &length);
    }
    if (!doc.EnterElement() || !doc.FindElement(node.c_str())) return reason;
    doc.SetAttribute("xmlType", TemplateXmlType(path));
    AbilityLog(3, "Decoder--return the special node[%s] ability", node.c_str());
    return doc.WriteToBuffer(output, outputSize, &length);
}
