// The compiled-in string tables of the four languages.
#ifndef LEXVANE_STRING_TABLES_H
#define LEXVANE_STRING_TABLES_H

#include "PlatformTypes.h"

namespace lexvane {

// Text of string number `number` in language `langId`, UTF-8; a language
// without a table reads the English one. nullptr when no table holds the number.
const char *LookupString(WORD langId, DWORD number);

} // namespace lexvane

#endif
