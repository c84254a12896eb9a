// The RTSP side of a live view: the RTSP port and URL, the standard header of
// the start reply, dispatch of RTP packets to the standard-data callback and
// through the stream converter to the data callbacks, and recording through
// the RTSP save converter.
#include <errno.h>
#include <stdio.h>
#include <string.h>

#include <functional>
#include <new>

#include "Convexo.h"
#include "base/codec/StreamConvertStdToVey.h"
#include "base/common/SessionLifetime.h"
#include "base/globalcontrol/GlobalCtrl.h"
#include "base/protocol/CommandArray.h"
#include "base/sdklog/SdkLog.h"
#include "base/usercontrol/CommandWithUser.h"
#include "base/usercontrol/UserCtrl.h"
#include "base/usercontrol/UserLogon.h"
#include "module/preview/NetPreviewSession.h"
#include "module/preview/PreviewStartReply.h"

namespace {

enum : SdkErrorCode { kErrAlloc = 41 };

constexpr uint32_t kCmdGetRtspPort = 0x20C04;
constexpr uint32_t kHeaderSize = 40;
constexpr uint16_t kDefaultRtspPort = 554;
constexpr uint16_t kDefaultHttpPort = 80;
// Conversion target of the data callbacks' stream.
constexpr uint32_t kConvertTarget = 2;

// Creation of converters is serialised library-wide.
std::mutex g_convertCreateLock;

}  // namespace

bool CNetPreviewSession::DeviceStreamsRtsp() const {
    const uint32_t protocol = GetUserCtrl()->GetDevProtocol(m_param.userId);
    return (m_param.streamType == 0 && (protocol & 0xF000) != 0) ||
           (m_param.streamType == 1 && (protocol & 0x00F0) != 0);
}

uint16_t CNetPreviewSession::QueryRtspPort() {
    const bool http = m_param.linkMode == 8;
    uint8_t request[16] = {0};
    request[3] = 16;
    request[4] = 1;
    uint8_t reply[60] = {0};
    uint32_t got = 0;
    if (SimpleCommandToDvr(m_param.userId, kCmdGetRtspPort, request, sizeof(request), 0, reply, sizeof(reply), &got) != 0)
        return http ? kDefaultHttpPort : kDefaultRtspPort;
    QPR_ADDR_T device;
    GetUserCtrl()->GetUserAddress(m_param.userId, &device);
    char login[128] = {0};
    QPR_GetAddrStringEx(&device, login, sizeof(login));
    return ChoosePreviewRtspPort(reply, login, http);
}

void CNetPreviewSession::BuildRtspUrl(char *url, size_t size) {
    char path[32];
    if (m_param.zeroChannel) snprintf(path, sizeof(path), "mpeg4/ch00/zero%02d", m_param.channel);
    else snprintf(path, sizeof(path), "mpeg4/ch%02d", m_param.channel);
    QPR_ADDR_T device;
    GetUserCtrl()->GetUserAddress(m_param.userId, &device);
    char address[128] = {0};
    QPR_GetAddrStringEx(&device, address, sizeof(address));
    const int32_t port = QueryRtspPort();
    const bool v6 = device.family != QPR_AF_INET;
    const int32_t s = m_param.streamType;
    if (s == 0 || s == 1)
        snprintf(url, size, v6 ? "rtsp://[%s]:%d/%s/%s/av_stream" : "rtsp://%s:%d/%s/%s/av_stream", address, port,
                 path, s == 0 ? "main" : "sub");
    else
        snprintf(url, size, v6 ? "rtsp://[%s]:%d/%s/stream%d/av_stream" : "rtsp://%s:%d/%s/stream%d/av_stream",
                 address, port, path, s + 1);
}

void CNetPreviewSession::ParseRtspReply(const uint8_t *content, uint32_t length) {
    if (length != kHeaderSize) SDK_LOG(SDK_LOG_ERROR, "[%d] stdheadlen %d", m_handle, (int32_t)length);
    memset(m_stdHeader, 0, sizeof(m_stdHeader));
    memcpy(m_stdHeader, content, kHeaderSize);
    m_stdHeaderLen = kHeaderSize;
    SDK_LOG(SDK_LOG_DEBUG, "[%d] Head[%x%x%x%x]", m_handle, (int32_t)(int8_t)content[0], (int32_t)(int8_t)content[1],
            (int32_t)(int8_t)content[2], (int32_t)(int8_t)content[3]);
}

// ---- dispatch ---------------------------------------------------------------------------

void CNetPreviewSession::RtspDispatch(uint32_t type, uint8_t *buffer, uint32_t length) {
    StandardDispatch(type, buffer, length, true);
}

void CNetPreviewSession::ConvertBlock(const uint8_t *buffer, uint32_t length) {
    std::unique_lock<std::mutex> lock(m_convertLock);
    CCallbackScope scope(this);
    // Marks this thread as the converter lock's holder while the converter's
    // output calls the application.
    CCallbackScope converting(ConvertingKey());
    if (m_streamConvert) m_streamConvert->Convert(buffer, length);
    // Stopped from inside the conversion's output: the stop gave the lock back
    // (TakeStreamConvert) and the session is gone.
    if (scope.Stopped()) lock.release();
}

void CNetPreviewSession::ConvxDataCallBack(void *output, void *user) {
    if (CCallbackScope::StoppedInside(user)) return;  // the session is gone
    CNetPreviewSession *self = static_cast<CNetPreviewSession *>(user);
    const CONVX_OUTPUT_DATA *record = static_cast<const CONVX_OUTPUT_DATA *>(output);
    if (!record->pData) return;
    const uint8_t *d = record->pData;
    if (self->m_headerLen == 0)
        SDK_LOG(SDK_LOG_DEBUG, "[%d] ConvxDataCallBack type %d len %d [%x%x%x%x]", self->m_handle,
                (int32_t)record->dwDataType, (int32_t)record->dwDataLen, record->dwDataLen > 0 ? d[0] : 0,
                record->dwDataLen > 1 ? d[1] : 0, record->dwDataLen > 2 ? d[2] : 0, record->dwDataLen > 3 ? d[3] : 0);
    if (record->dwDataType == CONVX_DATA_HEADER) {
        const uint32_t n = record->dwDataLen < kHeaderSize ? record->dwDataLen : kHeaderSize;
        memset(self->m_header, 0, sizeof(self->m_header));
        memcpy(self->m_header, d, n);
        self->m_headerLen = n;
        self->CallDataCallBacks(1, self->m_header, n);
        return;
    }
    if (!self->CallDataCallBacks(2, const_cast<uint8_t *>(d), record->dwDataLen)) return;
    // A standard stream the device sent is recorded in the converted form.
    if (self->m_deviceInitiated && self->m_streamKind == 4) self->WriteSaveFile(d, record->dwDataLen);
}

// ---- the stream converter ------------------------------------------------------------------

int32_t CNetPreviewSession::CreateStreamConvert() {
    // Asked from inside the converter's own output (a data callback set from
    // a data callback), whose feeder holds the converter lock, which comes
    // after the creation lock: the converter exists and keeps its conversion.
    if (CCallbackScope::Inside(ConvertingKey())) return 0;
    std::lock_guard<std::mutex> create(g_convertCreateLock);
    const bool headerKnown = m_stdHeaderLen != 0 && m_stdHeader[0] != 0;
    {
        std::lock_guard<std::mutex> guard(m_convertLock);
        if (m_streamConvert) {
            if (headerKnown) m_streamConvert->GreateHead(nullptr, m_stdHeader, kConvertTarget, 0);
            return 0;
        }
    }
    if (!CStreamConvert::LoadConvertLib()) return -1;
    CStreamConvert *convert = new (std::nothrow) CStreamConvert();
    if (!convert) {
        CStreamConvert::UnloadConvertLib();
        SDK_LOG(SDK_LOG_ERROR, "[%d] preview create stream convert failed[syserr: %d]", m_handle, errno);
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    convert->SetOutputCallBack(
        [](CONVX_OUTPUT_DATA *output, void *user) { CNetPreviewSession::ConvxDataCallBack(output, user); }, this);
    if (headerKnown) convert->GreateHead(nullptr, m_stdHeader, kConvertTarget, 0);
    std::lock_guard<std::mutex> guard(m_convertLock);
    m_streamConvert = convert;
    return 0;
}

void CNetPreviewSession::DeleteStreamConvert() {
    std::lock_guard<std::mutex> guard(m_convertLock);
    if (!m_streamConvert) return;
    SDK_LOG(SDK_LOG_DEBUG, "[%d] DeleteStreamConvert", m_handle);
    m_streamConvert->CONVX_Stop();
    delete m_streamConvert;
    m_streamConvert = nullptr;
    CStreamConvert::UnloadConvertLib();
}

std::function<void()> CNetPreviewSession::TakeStreamConvert() {
    // This thread may be inside the converter, holding the converter lock
    // (ConvertBlock): the converter is taken without taking the lock again,
    // and the lock is given back here, before the session and its lock go
    // away; the rest of the conversion runs on a converter only this thread
    // still reaches.
    CStreamConvert *convert = m_streamConvert;
    m_streamConvert = nullptr;
    if (CCallbackScope::Inside(ConvertingKey())) m_convertLock.unlock();
    if (!convert) return nullptr;
    SDK_LOG(SDK_LOG_DEBUG, "[%d] DeleteStreamConvert", m_handle);
    return [convert] {
        convert->CONVX_Stop();
        delete convert;
        CStreamConvert::UnloadConvertLib();
    };
}

// ---- recording -----------------------------------------------------------------------------

int32_t CNetPreviewSession::OpenRtspRecording() {
    StopRtspRecording(m_saveConvert);
    m_saveConvert = nullptr;
    CStreamConvert *convert = new (std::nothrow) CStreamConvert();
    if (!convert) {
        SDK_LOG(SDK_LOG_ERROR, "[%d] preview create stream convert failed[syserr: %d]", m_handle, errno);
        SetSdkLastError(kErrAlloc);
        return -1;
    }
    if (!CStreamConvert::LoadConvertLib()) {
        delete convert;
        return -1;
    }
    SDK_LOG(SDK_LOG_INFO, "[%d] rtsp CreateHead %d", m_handle, m_saveType);
    if (convert->GreateHead(m_savePath, m_stdHeader, (uint32_t)m_saveType, 1) != 0) {
        // The recording cannot be written: nothing is kept.
        delete convert;
        CStreamConvert::UnloadConvertLib();
        return -1;
    }
    m_saveConvert = convert;
    return 0;
}

void CNetPreviewSession::StopRtspRecording(CStreamConvert *convert) {
    if (!convert) return;
    convert->CONVX_Stop();
    CStreamConvert::UnloadConvertLib();
    delete convert;
}

// ---- start ---------------------------------------------------------------------------------

int32_t CNetPreviewSession::RtspStart(uint32_t command, int32_t *relogons) {
    char url[320];
    BuildRtspUrl(url, sizeof(url));
    SDK_LOG(SDK_LOG_DEBUG, "[%d]rtsp [0x%x] url:%s", m_handle, m_mainLink.load(), url);
    // The link takes "user:password" from the reply buffer and overwrites it
    // with the header; the credentials are passed on and never logged.
    UserCtrl *users = GetUserCtrl();
    const char *name = users->GetUserName(m_param.userId);
    const char *password = users->GetPassword(m_param.userId);
    uint8_t reply[512] = {0};
    const int written = snprintf(reinterpret_cast<char *>(reply), sizeof(reply), "%s:%s", name ? name : "",
                                 password ? password : "");
    COMMAND_SEND_BUF send = {url, static_cast<uint32_t>(strlen(url))};
    COMMAND_RECV_BUF recv;
    memset(&recv, 0, sizeof(recv));
    recv.pBuf = reply;
    recv.len = written < 0 ? 0u : static_cast<uint32_t>(written) < sizeof(reply) ? (uint32_t)written : sizeof(reply) - 1;
    const int32_t result = SendCommandWithRecv(m_mainLink, command, &send, &recv);
    if (result == 0) {
        SDK_LOG(SDK_LOG_DEBUG, "[%d]preview [0x%x]SendCommandWithRecv out", m_handle, m_mainLink.load());
        ParseRtspReply(reply, recv.nActualRecvBytes);
        return 0;
    }
    memset(reply, 0, sizeof(reply));
    SDK_LOG(SDK_LOG_ERROR, "[%d]preview SendCommand failed with status[%u]2", m_handle, recv.nDvrStatus);
    // Closing the link must not replace the start's own error.
    SdkErrorCode cause = 0;
    GetGlobalCtrl()->GetLastError(&cause);
    DestroyLinks();
    SetSdkLastError(cause);
    if (RelogonForStart(recv.nDvrStatus, relogons)) {
        SDK_LOG(SDK_LOG_ERROR, "[%d]preview ReLogonDevice success!", m_handle);
        return Stopping() ? -1 : 1;
    }
    SDK_LOG(SDK_LOG_ERROR, "[%d]preview SendCommand failed with status[%u]3", m_handle, recv.nDvrStatus);
    return -1;
}
