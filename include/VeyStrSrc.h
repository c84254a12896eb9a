/*
 * liblexvane: the player's user-interface texts by number, in four languages.
 *
 * Languages are selected by their Windows language id:
 *   2052 simplified Chinese, 1028 traditional Chinese, 1033 English, 1036 French.
 * Texts are UTF-8. Each language holds the string numbers 1-47, 50-96 and 120-128.
 *
 * fGetString hands out texts through a ring of kRingSize slots: a returned
 * pointer stays valid and unchanged during the next kRingSize - 1 calls on the
 * same object; the call after that reuses its slot. Callers copy a text they
 * keep longer. Unknown numbers give the constant text "???".
 */
#ifndef VV_VEY_STR_SRC_H
#define VV_VEY_STR_SRC_H

#include "PlatformTypes.h"

#include <atomic>
#include <mutex>

class VV_EXPORT CVeyStrSrc {
public:
    static constexpr int kRingSize = 500;
    /* Bytes of one ring slot; every text of every language fits with its terminator. */
    static constexpr size_t kSlotBytes = 256;

    /* Picks the default language from the environment (LC_ALL, LC_MESSAGES, LANG). */
    CVeyStrSrc();
    ~CVeyStrSrc();
    CVeyStrSrc(const CVeyStrSrc &) = delete;
    CVeyStrSrc &operator=(const CVeyStrSrc &) = delete;

    /* Stores the language id as given; ids without a table read English texts. */
    void fSetLangue(WORD wLangue);

    /* Text of string number dwStrNum in the selected language, or "???". Thread-safe. */
    const char *fGetString(DWORD dwStrNum);

private:
    LONG m_nRingIndex;                       /* last slot handed out; guarded by m_mutex */
    std::atomic<WORD> m_wLangue;             /* selected language id */
    char m_szRing[kRingSize][kSlotBytes];    /* texts handed out */
    std::mutex m_mutex;                      /* guards m_nRingIndex and the slot writes */
};

#endif /* VV_VEY_STR_SRC_H */
