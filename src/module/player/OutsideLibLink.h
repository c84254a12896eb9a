// One outside library bound by name into a table of typed function pointers,
// for the process: loaded and bound on the first reference, its table
// cleared and the library freed when the last reference goes. The play-control
// and the decode-card bindings are two instances.
#ifndef OUTSIDE_LIB_LINK_H
#define OUTSIDE_LIB_LINK_H

#include <stddef.h>
#include <stdint.h>

#include <cstring>

#include "QprLibrary.h"
#include "QprBase.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/sdklog/SdkLog.h"

static_assert(sizeof(void *) == sizeof(void (*)()), "symbols are stored as function pointers");

// `Binding` rows have the exported `name` and the `offset` of its pointer in `Table`.
template <typename Table, typename Binding>
class OutsideLibLink {
public:
    // `logName` names the library in the load-failure log line.
    OutsideLibLink(int32_t libIndex, const char *logName, const Binding *rows, size_t rowCount)
        : m_libIndex(libIndex), m_logName(logName), m_rows(rows), m_rowCount(rowCount) {}

    // Fills the table from `module` (names it lacks stay null); -1 without a module.
    int32_t Bind(QPR_HANDLE module) {
        if (!module) return -1;
        CQprLockGuard guard(&m_lock);
        for (size_t i = 0; i < m_rowCount; ++i) {
            void *symbol = QPR_GetLibrarySymbol(module, m_rows[i].name);
            std::memcpy(reinterpret_cast<char *>(&m_table) + m_rows[i].offset, &symbol, sizeof symbol);
        }
        return 0;
    }

    // 0 with a reference taken; -1 when the library cannot be loaded.
    int32_t Load() {
        CQprLockGuard guard(&m_lock);
        if (m_refCount == 0) {
            m_module = GetGlobalCtrl()->LoadOutsideLib(m_libIndex);
            if (m_module) {
                Bind(m_module);
            } else {
                SDK_ERROR("Load %s failed[syserr: %d]", m_logName, (int)QPR_GetSystemLastError());
            }
        }
        if (!m_module) return -1;
        QPR_AtomicInc(&m_refCount);
        return 0;
    }

    // Drops one reference; the last one clears the table and frees the library.
    int32_t Unload() {
        CQprLockGuard guard(&m_lock);
        if (m_refCount > 0 && QPR_AtomicDec(&m_refCount) == 0) {
            m_table = {};
            if (m_module) QPR_FreeLibrary(m_module);
            m_module = nullptr;
        }
        return 0;
    }

    Table *Functions() { return &m_table; }

    int32_t RefCount() {
        CQprLockGuard guard(&m_lock);
        return m_refCount;
    }

    void Lock() { m_lock.Lock(); }
    void Unlock() { m_lock.Unlock(); }

private:
    const int32_t m_libIndex;
    const char *const m_logName;
    const Binding *const m_rows;
    const size_t m_rowCount;
    CQprMutex m_lock;
    volatile int32_t m_refCount = 0;
    QPR_HANDLE m_module = nullptr;
    Table m_table = {};
};

#endif  // OUTSIDE_LIB_LINK_H
