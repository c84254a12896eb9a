// Language ids of the string tables and the choice of the default language.
#ifndef LEXVANE_LANG_ID_H
#define LEXVANE_LANG_ID_H

#include "PlatformTypes.h"

namespace lexvane {

// Windows language ids of the four string tables.
constexpr WORD kLangChineseSimplified = 2052;
constexpr WORD kLangChineseTraditional = 1028;
constexpr WORD kLangEnglish = 1033;
constexpr WORD kLangFrench = 1036;

// Maps a system language id to a table: primary language (low 10 bits) 4, Chinese,
// gives 2052 for sublanguage (upper 6 bits) 2 and 1028 otherwise; 12, French,
// gives 1036; anything else 1033.
WORD TableLangFromSystemLangId(WORD systemLangId);

// Windows-style language id of a POSIX locale name such as "zh_CN.UTF-8" or
// "fr_BE@euro". Only Chinese and French are told apart; every other name,
// "C", "POSIX" and the empty name give 0 (neutral).
WORD SystemLangIdFromLocaleName(const char *localeName);

// Table language of the process environment: the first non-empty of LC_ALL,
// LC_MESSAGES and LANG, as the C library orders them for messages. Reads the
// variables only; the process locale is never changed.
WORD DefaultTableLang();

} // namespace lexvane

#endif
