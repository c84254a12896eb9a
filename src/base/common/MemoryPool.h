// A fixed-size block pool: memory comes in chunks of consecutive blocks and
// is kept until the pool is destroyed, so command links and sessions get their
// objects without heap traffic after warm-up, and their number is bounded.
#ifndef MEMORY_POOL_H
#define MEMORY_POOL_H

#include <stddef.h>
#include <stdint.h>

#include "QprBase.h"

class CMemoryPool {
public:
    enum { POOL_ERROR_NO_MEMORY = 1, POOL_ERROR_FULL = 3 };

    CMemoryPool(size_t blockSize, uint32_t blocksPerChunk, uint32_t mostBlocks);
    ~CMemoryPool();
    CMemoryPool(const CMemoryPool &) = delete;
    CMemoryPool &operator=(const CMemoryPool &) = delete;

    // A block of the pool's block size, or (for other sizes) heap memory; null
    // on failure with the reason in GetError(). Blocks are not cleared.
    void *Alloc(size_t size);
    void Free(void *block, size_t size);

    int32_t GetError() const { return m_error; }
    uint32_t GetAllocatedBlocks() const { return m_allocated; }

private:
    struct Entry {
        uint8_t *block;
        uint8_t used;
    };

    int32_t m_error = 0;
    QPR_MUTEX_T m_lock;
    Entry *m_entries = nullptr;
    uint32_t m_mostBlocks;
    uint32_t m_allocated = 0;
    size_t m_blockSize;
    size_t m_chunkSize;
    uint32_t m_blocksPerChunk;
};

#endif  // MEMORY_POOL_H
