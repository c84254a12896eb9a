/*
 * Keeps log lines in one fixed block and hands them out in arrival order. Push places a line
 * behind the newest one, TakeFirst lends out the oldest, and FinishWrite must follow before
 * another can be taken. Push fails until Allocate has succeeded.
 */
#include "SdkLogRing.h"

#include <string.h>

#include <new>

bool SdkLogRing::Allocate() {
    if (!m_buffer) {
        m_buffer = new (std::nothrow) char[m_size];
        if (!m_buffer) return false;
    }
    m_writePos = 0;
    m_free = m_size;
    m_queue.clear();
    m_writing = false;
    return true;
}

void SdkLogRing::Release() {
    delete[] m_buffer;
    m_buffer = nullptr;
    m_writePos = 0;
    m_free = 0;
    m_queue.clear();
    m_writing = false;
}

bool SdkLogRing::OldestInUse(uint32_t *offset) const {
    // The line being written left the queue first, so it is older than everything still queued.
    if (m_writing) {
        *offset = m_current.offset;
        return true;
    }
    if (!m_queue.empty()) {
        *offset = m_queue.front().offset;
        return true;
    }
    return false;
}

int32_t SdkLogRing::Push(const char *line, uint32_t length) {
    // m_free is a total, not one contiguous piece, so a line passing this test may still not fit
    // below.
    if (!m_buffer || length == 0 || length > m_size || m_free < length) return -4;
    uint32_t oldest = 0;
    uint32_t position = 0;
    if (!OldestInUse(&oldest)) {
        position = 0;  // nothing in use: start again at the beginning
    } else if (m_writePos > oldest) {
        // In-use region [oldest, writePos) does not wrap.
        if (m_size - m_writePos >= length) {
            position = m_writePos;
        } else if (oldest >= length) {
            // With size 100, oldest 30, m_writePos 90 and length 30, the line goes to 0 and
            // m_writePos becomes 30; equal positions then mean full.
            position = 0;  // the tail is too short: continue at the start
        } else {
            return -4;
        }
    } else {
        // In-use region wraps: free space is [writePos, oldest).
        if (oldest - m_writePos < length) return -4;
        position = m_writePos;
    }
    try {
        m_queue.push_back(Record{position, length});
    } catch (const std::bad_alloc &) {
        return -1;
    }
    memcpy(m_buffer + position, line, length);
    m_writePos = position + length;
    m_free -= length;
    return 0;
}

bool SdkLogRing::TakeFirst(Line *line) {
    if (m_writing || m_queue.empty()) return false;
    m_current = m_queue.front();
    m_queue.pop_front();
    m_writing = true;
    line->text = m_buffer + m_current.offset;
    line->length = m_current.length;
    return true;
}

void SdkLogRing::FinishWrite() {
    if (!m_writing) return;
    m_writing = false;
    m_free += m_current.length;
}
