// Merging a device's answer into a template: the element helpers and the
// basic capability chapter.
#include <gtest/gtest.h>
#include <string.h>

#include <string>
#include <vector>

#include "AbilityTestUtil.h"
#include "ability/AbilityMerge.h"
#include "ability/XmlDoc.h"

namespace {

using abilitytest::AttributeAt;
using abilitytest::TextAt;

// Both documents with the cursor on the first child of their root.
void Open(CXmlDoc &doc, const char *xml) {
    // The ASSERT macros return from Open alone, so after a failure here the calling test still
    // runs on. They also need a function that returns void, which is why Open hands nothing back.
    // ResetToRoot has to come before EnterElement, which goes down from the element the cursor
    // stands on.
    ASSERT_TRUE(doc.ParseChecked(xml)) << xml;
    ASSERT_TRUE(doc.ResetToRoot());
    ASSERT_TRUE(doc.EnterElement());
}

// The document printed without its layout (indentation and line ends).
std::string Root(CXmlDoc &doc) {
    // The cursor goes back to the root here, so a test calls Root only after its merges and cursor
    // checks. A forward search made afterwards would not resume where the last one stopped.
    doc.ResetToRoot();
    const std::string text = doc.ToText();
    std::string flat;
    size_t i = 0;
    while (i < text.size()) {
        // A line end is dropped together with the spaces after it, which are indentation. Spaces
        // elsewhere stay, so "<A> 0</A>" keeps its leading blank and an empty element still reads
        // "<P />" in the expected strings.
        if (text[i] == '\n') {
            ++i;
            while (i < text.size() && text[i] == ' ') ++i;
            continue;
        }
        flat += text[i++];
    }
    return flat;
}

// Each row runs one helper on freshly parsed documents and checks both its return value and the
// template it leaves. In these rows true means that the template was changed, by a copy or by a
// removal, and false that it stands as it was.
TEST(MergeHelpers, CopyAndZeroDrop) {
    struct Case {
        const char *what;
        const char *tmpl;
        const char *device;
        // Lambdas without captures convert to this plain function pointer, so a row can fix its
        // own helper and element name while the loop calls every row alike.
        bool (*merge)(CXmlDoc &, CXmlDoc &);
        bool result;
        const char *after;
    };
    // The zero rule goes by text and not by number: "0" removes A, while "00" and " 0" are copied
    // as they are. A missing device element is treated differently by each helper: CopyChildText
    // leaves the template's A and returns false, CopyTextOrRemove takes A out and returns true. An
    // element the template lacks is not added by the dropping helpers, and they return false.
    const Case cases[] = {
        {"copy", "<T><A>1</A><B>2</B></T>", "<D><B>5</B></D>",
         [](CXmlDoc &t, CXmlDoc &d) { return CopyChildText(t, d, "B"); }, true, "<T><A>1</A><B>5</B></T>"},
        {"copy, device lacks it", "<T><A>1</A></T>", "<D><B>5</B></D>",
         [](CXmlDoc &t, CXmlDoc &d) { return CopyChildText(t, d, "A"); }, false, "<T><A>1</A></T>"},
        {"zero drops", "<T><A>1</A><B>2</B></T>", "<D><A>0</A></D>",
         [](CXmlDoc &t, CXmlDoc &d) { return CopyTextOrRemoveIfZero(t, d, "A"); }, true, "<T><B>2</B></T>"},
        {"00 is a value", "<T><A>1</A></T>", "<D><A>00</A></D>",
         [](CXmlDoc &t, CXmlDoc &d) { return CopyTextOrRemoveIfZero(t, d, "A"); }, true, "<T><A>00</A></T>"},
        {"' 0' is a value", "<T><A>1</A></T>", "<D><A> 0</A></D>",
         [](CXmlDoc &t, CXmlDoc &d) { return CopyTextOrRemoveIfZero(t, d, "A"); }, true, "<T><A> 0</A></T>"},
        {"zero-drop, template lacks it", "<T><A>1</A></T>", "<D><B>0</B></D>",
         [](CXmlDoc &t, CXmlDoc &d) { return CopyTextOrRemoveIfZero(t, d, "B"); }, false, "<T><A>1</A></T>"},
        {"copy-or-drop, device has it", "<T><A>1</A></T>", "<D><A>3</A></D>",
         [](CXmlDoc &t, CXmlDoc &d) { return CopyTextOrRemove(t, d, "A"); }, true, "<T><A>3</A></T>"},
        {"copy-or-drop, device lacks it", "<T><A>1</A><B>2</B></T>", "<D><B>3</B></D>",
         [](CXmlDoc &t, CXmlDoc &d) { return CopyTextOrRemove(t, d, "A"); }, true, "<T><B>2</B></T>"},
        {"copy-or-drop, template lacks it", "<T><A>1</A></T>", "<D/>",
         [](CXmlDoc &t, CXmlDoc &d) { return CopyTextOrRemove(t, d, "B"); }, false, "<T><A>1</A></T>"},
    };
    for (const Case &c : cases) {
        CXmlDoc t, d;
        Open(t, c.tmpl);
        // The device is opened without the assertions of Open, since one row gives "<D/>", whose
        // root has no child to enter.
        d.ParseChecked(c.device);
        d.ResetToRoot();
        d.EnterElement();
        EXPECT_EQ(c.merge(t, d), c.result) << c.what;
        EXPECT_EQ(Root(t), c.after) << c.what;
    }
}

// The helpers search forward from the current element of each document. This test pins what a
// removal does to the two cursors, because a sequence of calls depends on where the last one left
// them.
TEST(MergeHelpers, AfterAZeroDropTheSearchStartsAtTheTop) {
    CXmlDoc t, d;
    Open(t, "<T><A>1</A><B>2</B><C>3</C></T>");
    Open(d, "<D><A>7</A><B>0</B><C>9</C></D>");
    // Removing B sends the template's cursor back to the first child, A, while the device's cursor
    // stays at B. The next call therefore finds C on both sides: from A in the template and from B
    // in the device.
    EXPECT_TRUE(CopyTextOrRemoveIfZero(t, d, "B"));
    EXPECT_EQ(t.GetTagName(), "A");
    EXPECT_TRUE(CopyTextOrRemoveIfZero(t, d, "C"));
    // The device does hold an A, with 7, but its search begins at C and does not wrap round. The
    // call returns false and the template keeps its 1.
    EXPECT_FALSE(CopyTextOrRemoveIfZero(t, d, "A")) << "the device's cursor has moved past A";
    EXPECT_EQ(Root(t), "<T><A>1</A><C>9</C></T>");
}

// MergeOrRemoveElement and MergeChildTexts both copy the named child texts of one block. They part
// ways when the device lacks the block: the first takes it out of the template, the second leaves
// it alone.
TEST(MergeHelpers, BlocksOfChildTexts) {
    // Min is not named in any of the calls, and X follows W, so the rows can show that unnamed
    // children and the neighbouring block keep their values. The two blocks also allow a removal
    // at either end of the level.
    const char *tmpl = "<T><W><Range>a,b</Range><Default>a</Default><Min>1</Min></W><X><Default>1</Default></X></T>";
    struct Case {
        const char *what;
        const char *device;
        bool remove;  // MergeOrRemoveElement, else MergeChildTexts
        const char *name;
        const char *after;
    };
    // The children are looked up in the order of the arguments, Range and then Default. When the
    // device gives them the other way round, finding Range carries its cursor past Default, so
    // Range becomes b and Default stays a.
    const Case cases[] = {
        {"children copied, a child the device omits keeps its value", "<D><W><Range>b</Range><Default>b</Default></W></D>",
         true, "W", "<T><W><Range>b</Range><Default>b</Default><Min>1</Min></W><X><Default>1</Default></X></T>"},
        {"the device's children are searched forward too", "<D><W><Default>b</Default><Range>b</Range></W></D>",
         true, "W", "<T><W><Range>b</Range><Default>a</Default><Min>1</Min></W><X><Default>1</Default></X></T>"},
        {"block the device lacks, first of its level", "<D><X/></D>", true, "W",
         "<T><X><Default>1</Default></X></T>"},
        {"block the device lacks, last of its level", "<D><W/></D>", true, "X",
         "<T><W><Range>a,b</Range><Default>a</Default><Min>1</Min></W></T>"},
        {"children only: nothing removed", "<D><X/></D>", false, "W",
         "<T><W><Range>a,b</Range><Default>a</Default><Min>1</Min></W><X><Default>1</Default></X></T>"},
        {"children only", "<D><W><Range>z</Range><Default>z</Default></W></D>", false, "W",
         "<T><W><Range>z</Range><Default>z</Default><Min>1</Min></W><X><Default>1</Default></X></T>"},
    };
    for (const Case &c : cases) {
        CXmlDoc t, d;
        Open(t, tmpl);
        Open(d, c.device);
        // True is expected in every row, also where the block was removed or where the device had
        // nothing to copy. The return value therefore does not tell a merge from a removal; the
        // printed template does.
        if (c.remove)
            EXPECT_TRUE(MergeOrRemoveElement(t, d, c.name, "Range", "Default")) << c.what;
        else
            EXPECT_TRUE(MergeChildTexts(t, d, c.name, "Range", "Default")) << c.what;
        EXPECT_EQ(Root(t), c.after) << c.what;
    }

    // The only element of its level: removed, the level stays empty and is left correctly.
    CXmlDoc t, d;
    // The template's P holds nothing but W, and the device's P holds only V, so removing W leaves
    // no sibling for the cursor to move to.
    Open(t, "<T><P><W><Default>1</Default></W></P><Q>2</Q></T>");
    Open(d, "<D><P><V/></P><Q>5</Q></D>");
    // Both cursors have to stand on their P before EnterElement, because the merge works on the
    // current level of each document.
    ASSERT_TRUE(t.FindElement("P") && d.FindElement("P"));
    t.EnterElement();
    d.EnterElement();
    EXPECT_TRUE(MergeOrRemoveElement(t, d, "W", "Default"));
    // Q exists one level further up, so this checks that a search at the emptied level does not
    // climb out of it.
    EXPECT_FALSE(t.FindElement("Q")) << "nothing more is found at the emptied level";
    // One LeaveElement on each side undoes the one EnterElement, even though the template's level
    // has no element left. Had the removal upset the level, the copy of Q that follows would miss
    // its target.
    t.LeaveElement();
    d.LeaveElement();
    EXPECT_TRUE(CopyChildText(t, d, "Q"));
    EXPECT_EQ(Root(t), "<T><P /><Q>5</Q></T>");
}

// The copy takes the attribute and the child along and goes to the end of the level, here behind E
// and not beside the first C. Both elements then carry id 1 until a caller changes one of them.
TEST(MergeHelpers, DuplicateGrowsAList) {
    CXmlDoc doc;
    Open(doc, "<T><C id=\"1\"><V>1</V></C><E/></T>");
    EXPECT_TRUE(DuplicateElement(doc, "C"));
    // This has to be checked before Root is called, which moves the cursor.
    EXPECT_EQ(doc.GetTagName(), "C") << "the cursor ends on the first child";
    EXPECT_EQ(Root(doc), "<T><C id=\"1\"><V>1</V></C><E /><C id=\"1\"><V>1</V></C></T>");
}

// ---- basic capability --------------------------------------------------------------------------

const char *const kTemplate =
    "<DecviceAbility version=\"2.0\"><BasicCapability>"
    "<HardwareCapability><HardwareVersion>0x1</HardwareVersion><SDNum>1</SDNum><VideoInNum>4</VideoInNum>"
    "<AudioInNum>4</AudioInNum><VideoOutNum>1</VideoOutNum><AnalogChannelNum>4</AnalogChannelNum>"
    "<RAIDType>0,1</RAIDType></HardwareCapability>"
    "<SoftwareCapability><NasSupport>1</NasSupport><MIRNVersion>2.0</MIRNVersion><MaxLoginNum>32</MaxLoginNum>"
    "<LocalVout><VoutMode opt=\"vga\">1</VoutMode></LocalVout><IPCPlug>1</IPCPlug>"
    "<NeedReboot><RestoreConfig>false</RestoreConfig><NetPortChange>false</NetPortChange></NeedReboot>"
    "</SoftwareCapability></BasicCapability></DecviceAbility>";

// The text ends at the first zero byte, so it is empty for a cleared buffer and as long as the
// buffer when no zero was written.
struct MergeOut {
    int32_t result;
    std::string text;
};

// The template's cursor is put on the root and not inside it, and the device's document is handed
// over just as Parse leaves it. The results of Parse are not checked, so that a test can pass a
// device answer that is no XML on purpose.
MergeOut Merge(const char *tmpl, const char *device, bool keepCounts, uint32_t size = 8192) {
    CXmlDoc t, d;
    t.Parse(tmpl);
    t.ResetToRoot();
    d.Parse(device);
    // The fill contains no zero byte, so an untouched buffer comes back as exactly size letters Q
    // and can be told from a cleared one.
    std::vector<char> out(size, 'Q');
    uint32_t length = 0;
    MergeOut r;
    r.result = MergeBasicCapability(t, d, out.data(), size, &length, keepCounts);
    // strnlen stops at the end of the buffer, since after a failed merge there may be no zero byte
    // to stop at.
    r.text.assign(out.data(), strnlen(out.data(), size));
    return r;
}

// One answer sets off the different rules side by side: a count of 0, a new value, an element the
// template does not know, and elements the device leaves out.
TEST(BasicCapabilityMerge, DeviceValuesAndAbsences) {
    const MergeOut r = Merge(kTemplate,
                             "<BasicCapability><HardwareCapability><SDNum>0</SDNum><VideoInNum>0</VideoInNum>"
                             "<AudioInNum>2</AudioInNum><VideoOutNum>2</VideoOutNum><Extra>1</Extra>"
                             "<RAIDType>5</RAIDType></HardwareCapability>"
                             "<SoftwareCapability><NasSupport>0</NasSupport><MIRNVersion>0</MIRNVersion>"
                             "<LocalVout><Mode which=\"hdmi\" x=\"1\"/></LocalVout><IPCPlug>3</IPCPlug>"
                             "<NeedReboot><NetPortChange>true</NetPortChange></NeedReboot></SoftwareCapability>"
                             "</BasicCapability>",
                             false);
    ASSERT_EQ(r.result, 0);
    EXPECT_EQ(AttributeAt(r.text, "xmlType"), "mix");
    struct Expect {
        const char *path;
        const char *text;
    };
    // "<absent>" is the text TextAt gives when the path leads to no element. The zero rule does
    // not hold for every element: NasSupport is removed by its 0, while MIRNVersion takes the same
    // 0 as its value. MaxLoginNum, which the answer omits, stays 32.
    const Expect expects[] = {
        {"BasicCapability/HardwareCapability/HardwareVersion", "0x1"},  // the device does not say
        {"BasicCapability/HardwareCapability/SDNum", "<absent>"},       // "0": absent
        {"BasicCapability/HardwareCapability/VideoInNum", "<absent>"},
        {"BasicCapability/HardwareCapability/AudioInNum", "2"},
        {"BasicCapability/HardwareCapability/VideoOutNum", "2"},
        {"BasicCapability/HardwareCapability/Extra", "<absent>"},       // never added
        {"BasicCapability/HardwareCapability/AnalogChannelNum", "4"},
        {"BasicCapability/HardwareCapability/RAIDType", "5"},
        {"BasicCapability/SoftwareCapability/NasSupport", "<absent>"},
        {"BasicCapability/SoftwareCapability/MIRNVersion", "0"},        // a version: copied
        {"BasicCapability/SoftwareCapability/MaxLoginNum", "32"},
        {"BasicCapability/SoftwareCapability/IPCPlug", "3"},
        {"BasicCapability/SoftwareCapability/NeedReboot/RestoreConfig", "false"},
        {"BasicCapability/SoftwareCapability/NeedReboot/NetPortChange", "true"},
    };
    for (const Expect &e : expects) EXPECT_EQ(TextAt(r.text, e.path), e.text) << e.path;
    // The device names its output in the which attribute of Mode, and the merge writes that into
    // the opt attribute of the template's VoutMode. So "vga" becomes "hdmi", while the text 1
    // stays.
    EXPECT_NE(r.text.find("<VoutMode opt=\"hdmi\">1</VoutMode>"), std::string::npos) << r.text;
    // With position 0, rfind can match only at the very start, which makes this a prefix test. It
    // pins that the chapter is printed as the root, without the DecviceAbility element around it,
    // and with four spaces of indentation.
    EXPECT_EQ(r.text.rfind("<BasicCapability xmlType=\"mix\">\n    <HardwareCapability>\n", 0), 0u) << r.text;
}

// The same answer is merged twice and only keepCounts differs. With it, the three counts stay 4.
// Without it, VideoInNum and AnalogChannelNum are removed by their 0 and AudioInNum becomes 9.
TEST(BasicCapabilityMerge, KeptCountsIgnoreTheDevice) {
    const char *device =
        "<BasicCapability><HardwareCapability><VideoInNum>0</VideoInNum><AudioInNum>9</AudioInNum>"
        "<AnalogChannelNum>0</AnalogChannelNum></HardwareCapability></BasicCapability>";
    const MergeOut kept = Merge(kTemplate, device, true);
    ASSERT_EQ(kept.result, 0);
    EXPECT_EQ(TextAt(kept.text, "BasicCapability/HardwareCapability/VideoInNum"), "4");
    EXPECT_EQ(TextAt(kept.text, "BasicCapability/HardwareCapability/AudioInNum"), "4");
    EXPECT_EQ(TextAt(kept.text, "BasicCapability/HardwareCapability/AnalogChannelNum"), "4");
    const MergeOut merged = Merge(kTemplate, device, false);
    EXPECT_EQ(TextAt(merged.text, "BasicCapability/HardwareCapability/VideoInNum"), "<absent>");
    EXPECT_EQ(TextAt(merged.text, "BasicCapability/HardwareCapability/AudioInNum"), "9");
    EXPECT_EQ(TextAt(merged.text, "BasicCapability/HardwareCapability/AnalogChannelNum"), "<absent>");
}

TEST(BasicCapabilityMerge, PartsTheDeviceDoesNotGive) {
    // Software before hardware in the answer: the forward search finds only the hardware part.
    const MergeOut swapped = Merge(kTemplate,
                                   "<BasicCapability><SoftwareCapability><MaxLoginNum>5</MaxLoginNum>"
                                   "</SoftwareCapability><HardwareCapability><SDNum>3</SDNum></HardwareCapability>"
                                   "</BasicCapability>",
                                   false);
    ASSERT_EQ(swapped.result, 0);
    EXPECT_EQ(TextAt(swapped.text, "BasicCapability/HardwareCapability/SDNum"), "3");
    // The value stays 32 and does not become 5. A software part that is not found leaves the
    // template's part as it was; it is not removed, as a block would be by MergeOrRemoveElement.
    EXPECT_EQ(TextAt(swapped.text, "BasicCapability/SoftwareCapability/MaxLoginNum"), "32");

    // A foreign root, text that is no XML and an empty answer count as answers that say nothing:
    // the result is 0 and the chapter is still marked "mix". The SDNum of 0 under Other would have
    // removed the template's element if it had been read.
    for (const char *device : {"<Other><SDNum>0</SDNum></Other>", "not xml", ""}) {
        const MergeOut r = Merge(kTemplate, device, false);
        ASSERT_EQ(r.result, 0) << device;
        EXPECT_EQ(AttributeAt(r.text, "xmlType"), "mix") << device;
        EXPECT_EQ(TextAt(r.text, "BasicCapability/HardwareCapability/SDNum"), "1") << "template unchanged";
    }
}

// Result 1006 stands for a template without the expected root as well as for one without the
// chapter, and 1001 for a buffer that is too small. The state of the buffer differs between them,
// so each case checks it too: untouched, cleared, untouched.
TEST(BasicCapabilityMerge, TemplateFaultsAndSmallBuffers) {
    const MergeOut noRoot = Merge("<Other><BasicCapability/></Other>", "<BasicCapability/>", false, 64);
    EXPECT_EQ(noRoot.result, 1006);
    EXPECT_EQ(noRoot.text, std::string(64, 'Q')) << "output untouched";
    const MergeOut noChapter = Merge("<DecviceAbility><Raid/></DecviceAbility>", "<BasicCapability/>", false, 64);
    EXPECT_EQ(noChapter.result, 1006);
    EXPECT_EQ(noChapter.text, "") << "output cleared";
    // A hundred bytes cannot hold the chapter, and the full run of fill letters shows that no
    // partial text is written.
    const MergeOut small = Merge(kTemplate, "<BasicCapability/>", false, 100);
    EXPECT_EQ(small.result, 1001);
    EXPECT_EQ(small.text, std::string(100, 'Q'));
}

}  // namespace

// ---- camera parameter blocks -------------------------------------------------------------------

namespace {

// The blocks stand in the order in which MergeCamera merges them. GammaCorrection is first and WDR
// last, so the rows can remove a block at either end. SwitchSchedule lies inside DayNightFilter
// and before AlarmInTrigType, wherever a device puts its own.
const char *const kCameraTemplate =
    "<L>"
    "<GammaCorrection><GammaCorrectionEnabled><Range>0,1</Range><Default>0</Default></GammaCorrectionEnabled>"
    "<GammaCorrectionLevel><Min>0</Min><Max>100</Max><Default>50</Default></GammaCorrectionLevel></GammaCorrection>"
    "<DayNightFilter><DayNightFilterType><Range>day,night,auto</Range><Default>auto</Default></DayNightFilterType>"
    "<SwitchSchedule><SwitchScheduleEnabled><Range>0,1</Range><Default>0</Default></SwitchScheduleEnabled>"
    "<DayNightFilterTime><Min>5</Min><Max>120</Max><Default>10</Default></DayNightFilterTime>"
    "<TimeSchedule><BeginTime>07:00</BeginTime><EndTime>19:00</EndTime></TimeSchedule></SwitchSchedule>"
    "<AlarmInTrigType><Range>open,close</Range></AlarmInTrigType></DayNightFilter>"
    "<WDR><WDREnabled><Range>0,1</Range><Default>0</Default></WDREnabled></WDR>"
    "</L>";

std::string MergeCamera(const char *device) {
    CXmlDoc t, d;
    Open(t, kCameraTemplate);
    Open(d, device);
    // The three merges share the two cursors, each starting where the one before left them, so
    // they follow the order of the template. A merge that returned at the wrong level would make
    // the next one miss its block.
    MergeGammaCorrection(t, d);
    MergeDayNightFilter(t, d);
    MergeWdr(t, d);
    t.ResetToRoot();
    return t.ToText();
}

// Each row merges a whole answer but looks at one path only, so similar answers come up more than
// once to check different parts of the result.
TEST(CameraBlocks, MergedRemovedOrLeft) {
    struct Case {
        const char *what;
        const char *device;
        const char *path;
        const char *text;
    };
    // A device may give SwitchSchedule inside DayNightFilter or after it. Inside, TimeSchedule is
    // merged too and BeginTime becomes 06:00. After it, the enabled value is merged but BeginTime
    // stays 07:00, and the trigger type comes from within the schedule: close, although the filter
    // says open. With no schedule in either place, the template's is removed and the filter's own
    // trigger type, open, is taken.
    const Case cases[] = {
        {"sub-element merged", "<D><GammaCorrection><GammaCorrectionEnabled><Default>1</Default></GammaCorrectionEnabled>"
                               "</GammaCorrection></D>",
         "L/GammaCorrection/GammaCorrectionEnabled/Default", "1"},
        {"sub-element the device lacks", "<D><GammaCorrection><GammaCorrectionEnabled/></GammaCorrection></D>",
         "L/GammaCorrection/GammaCorrectionLevel", "<absent>"},
        {"block the device lacks, first of its level", "<D><WDR/></D>", "L/GammaCorrection", "<absent>"},
        {"block the device lacks, last of its level", "<D><GammaCorrection/></D>", "L/WDR", "<absent>"},
        {"schedule inside the filter",
         "<D><DayNightFilter><DayNightFilterType><Default>day</Default></DayNightFilterType><SwitchSchedule>"
         "<SwitchScheduleEnabled><Default>1</Default></SwitchScheduleEnabled><DayNightFilterTime><Max>60</Max>"
         "</DayNightFilterTime><TimeSchedule><BeginTime>06:00</BeginTime></TimeSchedule></SwitchSchedule>"
         "<AlarmInTrigType><Range>open</Range></AlarmInTrigType></DayNightFilter></D>",
         "L/DayNightFilter/SwitchSchedule/TimeSchedule/BeginTime", "06:00"},
        {"schedule inside: its values", "<D><DayNightFilter><SwitchSchedule><SwitchScheduleEnabled><Default>1</Default>"
                                        "</SwitchScheduleEnabled></SwitchSchedule></DayNightFilter></D>",
         "L/DayNightFilter/SwitchSchedule/SwitchScheduleEnabled/Default", "1"},
        {"schedule after the filter: values merged",
         "<D><DayNightFilter><DayNightFilterType><Default>day</Default></DayNightFilterType></DayNightFilter>"
         "<SwitchSchedule><SwitchScheduleEnabled><Default>1</Default></SwitchScheduleEnabled><TimeSchedule>"
         "<BeginTime>06:00</BeginTime></TimeSchedule><AlarmInTrigType><Range>close</Range></AlarmInTrigType>"
         "</SwitchSchedule></D>",
         "L/DayNightFilter/SwitchSchedule/SwitchScheduleEnabled/Default", "1"},
        {"schedule after the filter: no time schedule",
         "<D><DayNightFilter><DayNightFilterType/></DayNightFilter><SwitchSchedule><TimeSchedule>"
         "<BeginTime>06:00</BeginTime></TimeSchedule></SwitchSchedule></D>",
         "L/DayNightFilter/SwitchSchedule/TimeSchedule/BeginTime", "07:00"},
        {"schedule after the filter: trigger type from inside it",
         "<D><DayNightFilter><DayNightFilterType/><AlarmInTrigType><Range>open</Range></AlarmInTrigType>"
         "</DayNightFilter><SwitchSchedule><AlarmInTrigType><Range>close</Range></AlarmInTrigType></SwitchSchedule></D>",
         "L/DayNightFilter/AlarmInTrigType/Range", "close"},
        {"no schedule anywhere", "<D><DayNightFilter><DayNightFilterType/><AlarmInTrigType><Range>open</Range>"
                                 "</AlarmInTrigType></DayNightFilter><WDR/></D>",
         "L/DayNightFilter/SwitchSchedule", "<absent>"},
        {"no schedule anywhere: trigger type", "<D><DayNightFilter><DayNightFilterType/><AlarmInTrigType>"
                                               "<Range>open</Range></AlarmInTrigType></DayNightFilter><WDR/></D>",
         "L/DayNightFilter/AlarmInTrigType/Range", "open"},
        {"the levels are left in step", "<D><DayNightFilter><DayNightFilterType/></DayNightFilter><SwitchSchedule/>"
                                        "<WDR><WDREnabled><Default>1</Default></WDREnabled></WDR></D>",
         "L/WDR/WDREnabled/Default", "1"},
    };
    // MergeCamera parses the template anew on each call, so no row sees the changes of another.
    for (const Case &c : cases) EXPECT_EQ(TextAt(MergeCamera(c.device), c.path), c.text) << c.what;
}

}  // namespace
