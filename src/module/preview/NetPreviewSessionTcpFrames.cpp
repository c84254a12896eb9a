#include "module/preview/NetPreviewSessionTcpFrames.h"

bool CNetPreviewTcpFrames::Init() { return m_frames.Init(); }

void CNetPreviewTcpFrames::Push(const uint8_t *data, uint32_t length, FrameFn fn, void *user) {
    if (!m_frames.HasBuffer()) return;
    // After each piece at most one incomplete frame (under 64 KB) stays
    // buffered, so every piece has room and none is refused.
    while (length > 0) {
        const uint32_t room = kBufferSize - 1 - m_frames.Buffered();
        const uint32_t piece = length < room ? length : room;
        m_frames.Push(data, piece, fn, nullptr, user);
        data += piece;
        length -= piece;
    }
}
