// Holds of a session by callers that work on it without its slot mutex (a
// control, a GetNext): a stop closes the gate, so that no new hold is taken,
// and waits until the last hold is given back before it frees what they use.
#ifndef BASE_HOLD_GATE_H
#define BASE_HOLD_GATE_H

#include <stdint.h>

#include <condition_variable>
#include <mutex>

class CHoldGate {
public:
    // False once the gate is closed (nothing held).
    bool Take() {
        std::lock_guard<std::mutex> guard(m_lock);
        if (m_closed) return false;
        ++m_holds;
        return true;
    }
    // Given back under the lock: once it is, the stop may free the session.
    void Release() {
        std::lock_guard<std::mutex> guard(m_lock);
        if (--m_holds == 0) m_released.notify_all();
    }
    void Close() {
        std::lock_guard<std::mutex> guard(m_lock);
        m_closed = true;
    }
    bool Closed() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_closed;
    }
    bool Held() {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_holds != 0;
    }
    void WaitReleased() {
        std::unique_lock<std::mutex> guard(m_lock);
        m_released.wait(guard, [this] { return m_holds == 0; });
    }

private:
    std::mutex m_lock;
    std::condition_variable m_released;
    uint32_t m_holds = 0;
    bool m_closed = false;
};

#endif  // BASE_HOLD_GATE_H
