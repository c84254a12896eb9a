#include "VeyStrSrc.h"

#include "LangId.h"
#include "StringTables.h"

#include <algorithm>
#include <cstring>

namespace {
// Returned for numbers that no table holds; never a ring slot.
constexpr char kUnknownText[] = "???";
} // namespace

CVeyStrSrc::CVeyStrSrc()
    : m_nRingIndex(0), m_wLangue(lexvane::DefaultTableLang()), m_szRing{}
{
}

CVeyStrSrc::~CVeyStrSrc() = default;

void CVeyStrSrc::fSetLangue(WORD wLangue)
{
    m_wLangue.store(wLangue, std::memory_order_relaxed);
}

const char *CVeyStrSrc::fGetString(DWORD dwStrNum)
{
    const char *text = lexvane::LookupString(m_wLangue.load(std::memory_order_relaxed), dwStrNum);

    // Every call takes the next slot, also for an unknown number, so that a
    // returned text lasts exactly kRingSize - 1 further calls. The copy is made
    // under the lock as well: two calls kRingSize apart that run at the same
    // time then never write into the same slot at once.
    std::lock_guard<std::mutex> lock(m_mutex);
    if (++m_nRingIndex >= kRingSize)
        m_nRingIndex = 0;
    if (text == nullptr)
        return kUnknownText;   // the slot keeps its old text
    char *slot = m_szRing[m_nRingIndex];
    const size_t length = std::min(std::strlen(text), kSlotBytes - 1);   // every text fits; see the tables
    std::memcpy(slot, text, length);
    slot[length] = '\0';
    return slot;
}
