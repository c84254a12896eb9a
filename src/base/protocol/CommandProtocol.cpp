// Builders and parsers of the device command wire records.
#include "base/protocol/CommandProtocol.h"

#include <stdlib.h>
#include <string.h>

#include "Brevant.h"

bool IsLoginCommand(uint32_t command) { return command == CMD_LOGIN || command == CMD_LOGIN_ENCRYPTED; }

// Builds no bytes itself; CommandHeaderLength turns the result into a size, and Assemble and
// BuildCommandRequestHeader both call it with the same inputs, so they agree on where the content
// starts.
CommandHeaderForm ChooseCommandHeaderForm(uint32_t command, bool ipv6, bool push) {
    // Push is tested first, so even a login command on a push link gets the 20-byte push head, and
    // `ipv6` has no influence there.
    if (push) return HEADER_FORM_PUSH;
    if (IsLoginCommand(command)) return ipv6 ? HEADER_FORM_LOGIN_V6 : HEADER_FORM_LOGIN_V4;
    return ipv6 ? HEADER_FORM_NORMAL_V6 : HEADER_FORM_NORMAL_V4;
}

uint32_t CommandHeaderLength(CommandHeaderForm form) {
    switch (form) {
        case HEADER_FORM_NORMAL_V4: return kNormalHeaderLenV4;
        case HEADER_FORM_NORMAL_V6: return kNormalHeaderLenV6;
        case HEADER_FORM_LOGIN_V4: return kLoginHeaderLenV4;
        case HEADER_FORM_LOGIN_V6: return kLoginHeaderLenV6;
        case HEADER_FORM_PUSH: return kPushHeadLen;
    }
    // Reached only for a value outside the enum; ChooseCommandHeaderForm returns none.
    return 0;
}

uint8_t RequestHeaderVersionByte(uint32_t deviceVersion) {
    return deviceVersion < kDeviceVersionHeaderV99 ? kRequestHeaderVersionOld : kRequestHeaderVersionNew;
}

// `out` must hold 20 bytes and is not checked here; BuildCommandRequestHeader checks pointer and
// capacity before it calls.
void BuildPushHead(uint32_t command, uint32_t contentLength, uint8_t out[kPushHeadLen]) {
    // Bytes 12 to 15 are reserved and written by no store below, so this is what makes them zero.
    memset(out, 0, kPushHeadLen);
    memcpy(out, kPushMagic, sizeof(kPushMagic));
    out[4] = kPushVersion;
    out[5] = (uint8_t)kPushHeadLen;
    out[6] = kPushKind;
    out[7] = kPushFlags;
    StoreBE32(out + 8, command);
    // Unlike the length word of the other forms, this counts the content alone: 100 content bytes
    // store 100, not 120.
    StoreBE32(out + 16, contentLength);
}

// Clears the header and then writes fields at fixed offsets, which must stay in step with the
// packed COMMAND_REQUEST_HEADER structs. Bytes 0 to 15 are common to the four non-push forms; the
// switch fills the rest.
uint32_t BuildCommandRequestHeader(const CommandHeaderInput &input, uint32_t contentLength, uint8_t *out,
                                   uint32_t capacity) {
    const CommandHeaderForm form = ChooseCommandHeaderForm(input.command, input.ipv6, input.push);
    const uint32_t headerLength = CommandHeaderLength(form);
    if (out == nullptr || capacity < headerLength) return 0;
    if (form == HEADER_FORM_PUSH) {
        BuildPushHead(input.command, contentLength, out);
        return headerLength;
    }
    // Written as a subtraction because the sum itself could wrap. With a 32-byte header the
    // largest content accepted is 4294967263 bytes.
    if (contentLength > UINT32_MAX - headerLength) return 0;

    // Reserved fields and fields that a form does not carry go out as zero because of this.
    memset(out, 0, headerLength);
    StoreBE32(out, headerLength + contentLength);
    out[4] = RequestHeaderVersionByte(input.deviceVersion);
    out[5] = input.ipv6 ? 1 : 0;
    StoreBE32(out + 12, input.command);
    switch (form) {
        case HEADER_FORM_NORMAL_V4:
            StoreLE32(out + 16, input.clientIPv4);
            StoreBE32(out + 20, input.userId);
            memcpy(out + 24, input.clientMac, 6);
            break;
        case HEADER_FORM_NORMAL_V6:
            // Bytes 16 to 19, the client address in the IPv4 form, stay zero here; the IPv6
            // address follows at 32.
            StoreBE32(out + 20, input.userId);
            memcpy(out + 24, input.clientMac, 6);
            memcpy(out + 32, input.clientIPv6, 16);
            break;
        case HEADER_FORM_LOGIN_V4:
            // Login forms carry the client version where the normal IPv4 form has its address, and
            // no user id is sent.
            StoreBE32(out + 16, input.clientVersion);
            StoreLE32(out + 24, input.clientIPv4);
            memcpy(out + 28, input.clientMac, 6);
            // Only the IPv4 login form sets this marker; the IPv6 one leaves byte 34 zero.
            out[34] = 1;
            break;
        case HEADER_FORM_LOGIN_V6:
            StoreBE32(out + 16, input.clientVersion);
            memcpy(out + 28, input.clientMac, 6);
            memcpy(out + 36, input.clientIPv6, 16);
            break;
        // Already returned above; the case only completes the enum.
        case HEADER_FORM_PUSH:
            break;
    }
    return headerLength;
}

CommandRequestBuffer::~CommandRequestBuffer() { Release(); }

// Frees only the heap buffer; the area belongs to the caller. Clearing the pointers makes a
// repeated call harmless.
void CommandRequestBuffer::Release() {
    free(m_heap);
    m_heap = nullptr;
    m_data = nullptr;
    m_size = 0;
}

int32_t CommandRequestBuffer::Assemble(const CommandHeaderInput &input, const uint8_t *content,
                                       uint32_t contentLength) {
    // Ends the previous request first, so pointers from an earlier Data() must no longer be used.
    // Every failure below leaves Data() null and Size() 0.
    Release();
    if (content == nullptr) contentLength = 0;
    const uint32_t headerLength = CommandHeaderLength(ChooseCommandHeaderForm(input.command, input.ipv6, input.push));
    // Without this check `total` could wrap, and the buffer would be smaller than the content
    // copied into it.
    if (contentLength > UINT32_MAX - headerLength) return NET_VIG_PARAMETER_ERROR;
    const uint32_t total = headerLength + contentLength;

    uint8_t *target = m_area;
    // With a 1024-byte area and a 32-byte header, 992 content bytes still fit and 993 go to the
    // heap.
    if (m_area == nullptr || total > m_areaSize) {
        m_heap = (uint8_t *)malloc(total);
        if (m_heap == nullptr) return NET_VIG_ALLOC_RESOURCE_ERROR;
        target = m_heap;
    }
    // The builder returns 0 on refusal, which never equals a real header length. Releasing here
    // also frees a heap buffer just allocated.
    if (BuildCommandRequestHeader(input, contentLength, target, total) != headerLength) {
        Release();
        return NET_VIG_PARAMETER_ERROR;
    }
    if (contentLength > 0) memcpy(target + headerLength, content, contentLength);
    // Published only once header and content are complete.
    m_data = target;
    m_size = total;
    return NET_VIG_NOERROR;
}

// Fills total, status and value before judging the length, so they are available even when the
// reply is refused; the content length is then 0.
int32_t ParseCommandReplyHeader(const uint8_t bytes[kReplyHeaderLen], bool hostOrder, CommandReplyInfo *out) {
    if (bytes == nullptr || out == nullptr) return NET_VIG_PARAMETER_ERROR;
    // Only this word follows `hostOrder`: bytes 18 00 00 00 read in host order give 24, hence 8
    // content bytes.
    const uint32_t total = hostOrder ? LoadLE32(bytes) : LoadBE32(bytes);
    out->totalLength = total;
    out->status = LoadBE32(bytes + 8);
    out->value = LoadBE32(bytes + 12);
    out->contentLength = 0;
    // A shorter total would wrap the content length into a huge number.
    if (total < kReplyHeaderLen) return NET_VIG_NETWORK_ERRORDATA;
    out->contentLength = total - kReplyHeaderLen;
    return NET_VIG_NOERROR;
}

int32_t ParseLengthPrefix(const uint8_t bytes[kLengthPrefixLen], bool hostOrder, uint32_t *contentLength) {
    if (bytes == nullptr || contentLength == nullptr) return NET_VIG_PARAMETER_ERROR;
    const uint32_t total = hostOrder ? LoadLE32(bytes) : LoadBE32(bytes);
    *contentLength = 0;
    // A total of exactly 4 passes and means no content, whereas CheckFramedPacketTotal refuses it.
    if (total < kLengthPrefixLen) return NET_VIG_NETWORK_ERRORDATA;
    *contentLength = total - kLengthPrefixLen;
    return NET_VIG_NOERROR;
}

uint32_t CommandReplyContentLimit(uint32_t command) {
    return (command == CMD_GET_CONFIG_FILE || command == CMD_GET_VIDEOWALL_SCENE_CFG) ? kReplyContentLargeLimit
                                                                                      : kReplyContentLimit;
}

FramedPacketCheck CheckFramedPacketTotal(uint32_t total) {
    if (total > kFramedPacketMaxTotal) return FRAMED_PACKET_TOO_LARGE;
    if (total <= kLengthPrefixLen) return FRAMED_PACKET_TOO_SHORT;
    return FRAMED_PACKET_OK;
}

int32_t ParsePushHeadPrefix(const uint8_t bytes[kPushHeadPrefixLen], uint32_t *headLength) {
    if (bytes == nullptr || headLength == nullptr) return NET_VIG_PARAMETER_ERROR;
    *headLength = 0;
    if (memcmp(bytes, kPushMagic, sizeof(kPushMagic)) != 0) return NET_VIG_VERSIONNOMATCH;
    const uint8_t version = bytes[4];
    const uint8_t length = bytes[5];
    if (version == 0) return NET_VIG_VERSIONNOMATCH;
    // Version 1 fixes the length at 20. A version 2 header of 28 bytes passes both length checks,
    // while one of 16 fails the next.
    if (version == kPushVersion && length != kPushHeadLen) return NET_VIG_VERSIONNOMATCH;
    // A longer header of a later version still ends in the content length.
    if (length < kPushHeadLen) return NET_VIG_VERSIONNOMATCH;
    *headLength = length;
    return NET_VIG_NOERROR;
}

int32_t ParsePushHead(const uint8_t *bytes, size_t length, PushHeadInfo *out) {
    if (bytes == nullptr || out == nullptr) return NET_VIG_PARAMETER_ERROR;
    // The prefix check reads the buffer without knowing its length, so the 8 bytes must be there
    // first.
    if (length < kPushHeadPrefixLen) return NET_VIG_NETWORK_ERRORDATA;
    uint32_t headLength = 0;
    const int32_t err = ParsePushHeadPrefix(bytes, &headLength);
    if (err != NET_VIG_NOERROR) return err;
    // Needed before the reads below, since the last one is placed by the header's own length byte.
    // `out` is untouched until all checks have passed.
    if (length < headLength) return NET_VIG_NETWORK_ERRORDATA;
    out->version = bytes[4];
    out->headLength = headLength;
    out->command = LoadBE32(bytes + 8);
    // Offset 16 for a 20-byte header, 24 for a 28-byte one.
    out->contentLength = LoadBE32(bytes + headLength - 4);
    return NET_VIG_NOERROR;
}
