// The compiled-in tables: the English texts, completeness of every language, unknown numbers.
#include "StringTestSupport.h"

#include <gtest/gtest.h>

#include <map>
#include <memory>
#include <set>

using lexvane_test::AllNumbers;
using lexvane_test::kLangIds;
using lexvane_test::Signature;

namespace {

// The English texts as the player must show them (120, the copyright line, is free text).
const std::map<DWORD, std::string> kExpectedEnglish = {
    {1, "Min"},
    {2, "Max"},
    {3, "Exit"},
    {4, "Original Image"},
    {5, "Center Correction "},
    {6, "Panorama Correction"},
    {7, "PTZ"},
    {8, "Left Up"},
    {9, "Up"},
    {10, "Right Up"},
    {11, "Left"},
    {12, "Auto"},
    {13, "Right"},
    {14, "Left Down"},
    {15, "Down"},
    {16, "Right Down"},
    {17, "Zoom Out"},
    {18, "Zoom In"},
    {19, " "},
    {20, "Normal Speed"},
    {21, "Double Speed"},
    {22, "Quad Speed"},
    {23, "Close Sidebar"},
    {24, "Open"},
    {25, "Play"},
    {26, "Stop"},
    {27, "Step Back"},
    {28, "Step"},
    {29, "Tile"},
    {30, "Flip Image "},
    {31, "Full Screen"},
    {32, "Restore Down"},
    {33, "Speed"},
    {34, "Open Sidebar"},
    {35, "Menu"},
    {36, "Orbiscan Player"},
    {37, "Open Real Stream"},
    {38, "IP Address"},
    {39, "User Name"},
    {40, "Password"},
    {41, "Port"},
    {42, "OK"},
    {43, "Cancel"},
    {44, "Real Stream"},
    {45, "Local File"},
    {46, "Help"},
    {47, "Pause"},
    {50, "About VeyVistrel(&A)..."},
    {51, "About VeyVistrel"},
    {52, "VeyVistrel  V1.1.0"},
    {53, "Panorama"},
    {54, "Username or Password Error !"},
    {55, "Net error or DVR is busy !"},
    {56, "Unsupport Media Type !"},
    {57, "Channel Error !"},
    {58, "Help File Not Found!"},
    {59, "There is no application associated with Help File!"},
    {60, "Orbiscan Player"},
    {61, "About Vistrel(&A)..."},
    {62, "About Vistrel"},
    {63, "Vistrel V1.1.0"},
    {64, "Configure"},
    {65, "User Manual"},
    {66, "About"},
    {67, "180 degrees correction "},
    {68, "360 degrees correction "},
    {69, "Wall Mounting"},
    {70, "Floor Mounting"},
    {71, "Top Mounting"},
    {72, "Fallback"},
    {73, "Original Picture"},
    {74, "Virtual Platform (four pictures) "},
    {75, "Virtual Platform (nine pictures) "},
    {76, "Zoom"},
    {77, "Patrol"},
    {78, "The system has not opened Direct3D, please Open it! "},
    {79, "The minimum resolution player support for 1024X768, please reset desktop resolution! "},
    {80, "Initialization failure "},
    {81, "The minimum resolution player support for 1024X768, please reset desktop resolution! "},
    {82, "Preview failed"},
    {83, "Please open Direct3D acceleration in DirectX diagnostic tools!"},
    {84, "IP address"},
    {85, "Port"},
    {86, "Channel"},
    {87, "Center parameter configuration "},
    {88, "Apply"},
    {89, "Local appwizard-generated applications "},
    {90, "IP Error"},
    {91, "Port Error"},
    {92, "Device name is empty or contains invalid characters "},
    {93, "Equipment name cannot exceed 32 characters"},
    {94, "Device password contains invalid characters "},
    {95, "Device password cannot exceed 16 characters"},
    {96, "Channel error!"},
    {121, "Mounting Type:"},
    {122, "View Mode:"},
    {123, "PTZ Control:"},
    {124, "Patrol Speed"},
    {125, "Pan Speed"},
    {126, "Pilt Speed"},
    {127, "Zooming Speed"},
    {128, "Please adjust the red circle size and position, make it to fit "},
};

bool IsValidUtf8(const std::string &text)
{
    size_t i = 0;
    while (i < text.size()) {
        const unsigned char lead = static_cast<unsigned char>(text[i]);
        size_t extra;
        unsigned minimum;
        if (lead < 0x80) {
            ++i;
            continue;
        } else if ((lead & 0xE0) == 0xC0) {
            // The minimum is the smallest code that needs this many bytes. C0 80 would decode to
            // 0, below 0x80, and is refused further down.
            extra = 1, minimum = 0x80;
        } else if ((lead & 0xF0) == 0xE0) {
            extra = 2, minimum = 0x800;
        } else if ((lead & 0xF8) == 0xF0) {
            extra = 3, minimum = 0x10000;
        } else {
            // Reached by a continuation byte without a lead, 0x80 to 0xBF, and by 0xF8 and above,
            // which start no UTF-8 sequence.
            return false;
        }
        // i + extra is the index of the sequence's last byte. For a text that is just E4 B8, 0 + 2
        // >= 2 holds, so the cut-off sequence is refused before the loop reads past the end.
        if (i + extra >= text.size())
            return false;
        // The shift leaves just the payload bits of the lead: 0x1F, 0x0F or 0x07 for one, two or
        // three following bytes.
        unsigned code = lead & (0x3F >> extra);
        for (size_t k = 1; k <= extra; ++k) {
            const unsigned char next = static_cast<unsigned char>(text[i + k]);
            if ((next & 0xC0) != 0x80)
                return false;
            // Each following byte adds six bits. E4 B8 AD starts as 4, becomes 0x138 and ends as
            // 0x4E2D.
            code = (code << 6) | (next & 0x3F);
        }
        // Refuses overlong forms, codes beyond the Unicode range such as F4 90 80 80 (0x110000),
        // and surrogates such as ED A0 80 (0xD800).
        if (code < minimum || code > 0x10FFFF || (code >= 0xD800 && code <= 0xDFFF))
            return false;
        i += extra + 1;
    }
    return true;
}

} // namespace

TEST(StringTables, EnglishTextsAreExact)
{
    auto source = std::make_unique<CVeyStrSrc>();
    source->fSetLangue(1033);
    for (const auto &[number, text] : kExpectedEnglish)
        EXPECT_EQ(std::string(source->fGetString(number)), text) << "string " << number;
    // The wording of 120 is left open, so the test only asks that the number is known.
    EXPECT_STRNE(source->fGetString(120), "???");
}

TEST(StringTables, EveryNumberHasValidTextInEveryLanguage)
{
    auto source = std::make_unique<CVeyStrSrc>();
    for (WORD lang : kLangIds) {
        source->fSetLangue(lang);
        for (DWORD number : AllNumbers()) {
            // The copy keeps the text independent of the ring slot, which later calls overwrite.
            const std::string text = source->fGetString(number);
            EXPECT_FALSE(text.empty()) << "language " << lang << " string " << number;
            EXPECT_NE(text, "???") << "language " << lang << " string " << number;
            EXPECT_TRUE(IsValidUtf8(text)) << "language " << lang << " string " << number;
        }
    }
}

TEST(StringTables, LanguagesHaveTheirOwnTexts)
{
    auto source = std::make_unique<CVeyStrSrc>();
    std::set<std::string> signatures;
    for (WORD lang : kLangIds) {
        source->fSetLangue(lang);
        signatures.insert(Signature(*source));
    }
    // The set drops duplicates, so two languages with identical texts would leave three entries. A
    // single differing text is enough to keep two signatures apart.
    EXPECT_EQ(signatures.size(), std::size(kLangIds));
}

TEST(StringTables, LanguageWithoutTableReadsEnglish)
{
    auto source = std::make_unique<CVeyStrSrc>();
    source->fSetLangue(1033);
    const std::string english = Signature(*source);
    // 2057 and 3084 share their low ten bits with 1033 and 1036, yet both must read English. A
    // French sublanguage id passed to fSetLangue therefore does not select French, although the
    // locale fr_CA does.
    for (WORD lang : {WORD{0}, WORD{1031}, WORD{2057}, WORD{3084}, WORD{0xFFFF}}) {
        source->fSetLangue(lang);
        EXPECT_EQ(Signature(*source), english) << "language " << lang;
    }
}

TEST(StringTables, UnknownNumbersGiveQuestionMarks)
{
    const std::vector<DWORD> all = AllNumbers();
    const std::set<DWORD> known(all.begin(), all.end());
    // 0x10000 + 1 has the known number 1 in its low 16 bits, so a lookup that cut the number to a
    // WORD would return "Min". The two largest values would turn negative if treated as signed.
    std::vector<DWORD> unknown = {0x8000, 0x10000 + 1, 0x7FFFFFFF, 0x80000000, 0xFFFFFFFF};
    // Adds the gaps between and around the tables: 0, 48, 49, 97 to 119 and 129 to 200.
    for (DWORD n = 0; n <= 200; ++n)
        if (known.count(n) == 0)
            unknown.push_back(n);

    auto source = std::make_unique<CVeyStrSrc>();
    for (WORD lang : kLangIds) {
        source->fSetLangue(lang);
        for (DWORD number : unknown)
            EXPECT_STREQ(source->fGetString(number), "???") << "language " << lang << " string " << number;
    }
}
