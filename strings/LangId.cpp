/*
 * Chooses a string table in two steps: a POSIX locale name becomes a Windows-style language id,
 * which is then reduced to a table language. DefaultTableLang chains both for the environment. An
 * unrecognised name passes through as 0 and ends as English.
 */
#include "LangId.h"

#include <cstdlib>
#include <cstring>
#include <string_view>

namespace lexvane {
namespace {

constexpr WORD kPrimaryChinese = 4;
constexpr WORD kPrimaryFrench = 12;
constexpr WORD kSubDefault = 1;

// The sublanguage sits above the 10 primary bits: primary 4 with sub 2 gives 2 * 1024 + 4 = 2052.
constexpr WORD MakeLangId(WORD primary, WORD sub) { return static_cast<WORD>((sub << 10) | primary); }

// Chinese sublanguages by territory; other territories and none give the neutral sublanguage 0.
struct ChineseTerritory {
    std::string_view territory;
    WORD sub;
};
constexpr ChineseTerritory kChineseTerritories[] = {
    {"TW", 1}, {"CN", 2}, {"HK", 3}, {"SG", 4}, {"MO", 5},
};

} // namespace

WORD TableLangFromSystemLangId(WORD systemLangId)
{
    const WORD primary = systemLangId & 0x3FF;
    const WORD sub = systemLangId >> 10;
    if (primary == kPrimaryChinese)
        return sub == 2 ? kLangChineseSimplified : kLangChineseTraditional;
    if (primary == kPrimaryFrench)
        return kLangFrench;
    return kLangEnglish;
}

WORD SystemLangIdFromLocaleName(const char *localeName)
{
    if (localeName == nullptr)
        return 0;
    // language[_territory][.codeset][@modifier]
    std::string_view name(localeName);
    name = name.substr(0, name.find_first_of(".@"));
    const size_t sep = name.find('_');
    const std::string_view language = name.substr(0, sep);
    // Without the npos check, sep + 1 would wrap to 0 and make the whole name the territory.
    const std::string_view territory = sep == std::string_view::npos ? std::string_view() : name.substr(sep + 1);

    if (language == "zh") {
        for (const ChineseTerritory &entry : kChineseTerritories)
            if (entry.territory == territory)
                return MakeLangId(kPrimaryChinese, entry.sub);
        // Plain "zh" gives id 4, which later selects the Traditional table.
        return MakeLangId(kPrimaryChinese, 0);
    }
    if (language == "fr")
        return MakeLangId(kPrimaryFrench, kSubDefault);
    return 0;
}

WORD DefaultTableLang()
{
    for (const char *variable : {"LC_ALL", "LC_MESSAGES", "LANG"}) {
        const char *value = std::getenv(variable);
        // The first non-empty variable decides even when unrecognised: LC_ALL=C gives English
        // despite LANG=zh_CN.
        if (value != nullptr && value[0] != '\0')
            return TableLangFromSystemLangId(SystemLangIdFromLocaleName(value));
    }
    return kLangEnglish;
}

} // namespace lexvane
