/*
 * Hands out equal blocks from a table of entries that grows by one chunk at a time, under one
 * mutex. Alloc reuses the first free entry and adds a chunk only when none is left; Free finds the
 * entry by address and marks it unused without returning memory to the heap. Requests of another
 * size bypass the table, so Free must get the same size as Alloc did.
 */
#include "base/common/MemoryPool.h"

#include <stdlib.h>

#include <new>

#if defined(__SANITIZE_ADDRESS__)
#include <sanitizer/asan_interface.h>
#endif

namespace {

// Under the address sanitizer a block that is not handed out is poisoned, so
// that a use after its Free is reported like a use after any other free.
void HideBlock(void *block, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_POISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

void ShowBlock(void *block, size_t size) {
#if defined(__SANITIZE_ADDRESS__)
    ASAN_UNPOISON_MEMORY_REGION(block, size);
#else
    (void)block;
    (void)size;
#endif
}

}  // namespace

CMemoryPool::CMemoryPool(size_t blockSize, uint32_t blocksPerChunk, uint32_t mostBlocks)
    : m_mostBlocks(blocksPerChunk == 0 ? 0 : mostBlocks),
      m_blockSize(blockSize),
      m_chunkSize(blockSize * blocksPerChunk),
      m_blocksPerChunk(blocksPerChunk) {
    QPR_MutexCreate(&m_lock, -1);
    if (m_mostBlocks > 0) {
        m_entries = new (std::nothrow) Entry[m_mostBlocks]();
        // Without a table the limit becomes 0, so pool-sized requests fail as full instead of
        // touching a null array.
        if (!m_entries) m_mostBlocks = 0;
    }
}

CMemoryPool::~CMemoryPool() {
    // Steps by whole chunks, since only the first entry of each holds an address that malloc
    // returned.
    for (uint32_t i = 0; i < m_allocated; i += m_blocksPerChunk) {
        ShowBlock(m_entries[i].block, m_chunkSize);
        free(m_entries[i].block);
    }
    delete[] m_entries;
    QPR_MutexDestroy(&m_lock);
}

void *CMemoryPool::Alloc(size_t size) {
    if (size != m_blockSize) {
        void *p = malloc(size ? size : 1);
        if (!p) m_error = POOL_ERROR_NO_MEMORY;
        return p;
    }
    CQprMutexGuard guard(&m_lock);
    for (uint32_t i = 0; i < m_allocated; ++i) {
        if (!m_entries[i].used) {
            m_entries[i].used = 1;
            ShowBlock(m_entries[i].block, m_blockSize);
            return m_entries[i].block;
        }
    }
    // A chunk is added whole or not at all: with 4 blocks a chunk and a limit of 10, the third
    // chunk would make 12, so the pool stops at 8.
    if (m_allocated + m_blocksPerChunk > m_mostBlocks || m_blocksPerChunk == 0) {
        m_error = POOL_ERROR_FULL;
        return nullptr;
    }
    uint8_t *chunk = static_cast<uint8_t *>(malloc(m_chunkSize ? m_chunkSize : 1));
    if (!chunk) {
        m_error = POOL_ERROR_NO_MEMORY;
        return nullptr;
    }
    uint32_t first = m_allocated;
    for (uint32_t i = 0; i < m_blocksPerChunk; ++i) {
        // Addresses rise with the index inside a chunk, which the binary search in Free relies on.
        m_entries[first + i].block = chunk + (size_t)i * m_blockSize;
        m_entries[first + i].used = 0;
    }
    m_allocated += m_blocksPerChunk;
    HideBlock(chunk + m_blockSize, m_chunkSize - m_blockSize);  // the blocks not handed out yet
    m_entries[first].used = 1;
    return m_entries[first].block;
}

void CMemoryPool::Free(void *block, size_t size) {
    if (!block) return;
    if (size != m_blockSize) {
        free(block);
        return;
    }
    uint8_t *p = static_cast<uint8_t *>(block);
    CQprMutexGuard guard(&m_lock);
    for (uint32_t first = 0; first < m_allocated; first += m_blocksPerChunk) {
        uint8_t *start = m_entries[first].block;
        // Chunks lie anywhere in the heap, so the owning one is found by address range.
        if (p < start || p >= start + m_chunkSize) continue;
        uint32_t lo = first, hi = first + m_blocksPerChunk;  // binary search in the chunk
        while (lo < hi) {
            uint32_t mid = lo + (hi - lo) / 2;
            if (m_entries[mid].block < p)
                lo = mid + 1;
            else
                hi = mid;
        }
        // The search ends at the first block not below p; a pointer into the middle of a block
        // matches no entry and changes nothing.
        if (lo < first + m_blocksPerChunk && m_entries[lo].block == p) {
            m_entries[lo].used = 0;
            HideBlock(p, m_blockSize);
        }
        return;
    }
}
