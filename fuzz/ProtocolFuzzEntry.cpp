/*
 * Runs one input through five checks of the command protocol's wire format. Three hand the raw
 * bytes to the library's parsers for reply headers, length prefixes and push heads, and recompute
 * the results from the same bytes. The fourth reads the input as a stream of requests with the
 * simulator's decoder, and the fifth has the library build a request header that this decoder must
 * read back. The checks share no state and each starts at the first input byte, so their order is
 * free.
 */
#include "ProtocolFuzzEntry.h"

#include "FuzzCheck.h"

#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <string>

#include "Brevant.h"
#include "DevSim.h"
#include "base/protocol/CommandProtocol.h"

namespace {

void CheckReplyHeader(const uint8_t *data, size_t size) {
    if (size < kReplyHeaderLen) return;
    for (bool hostOrder : {false, true}) {
        CommandReplyInfo info;
        const int32_t err = ParseCommandReplyHeader(data, hostOrder, &info);
        const uint32_t total = hostOrder ? LoadLE32(data) : LoadBE32(data);
        FUZZ_CHECK(info.totalLength == total);
        // Status and value stay big-endian even when the length word is read in host order, and
        // both are filled in even when the length is refused.
        FUZZ_CHECK(info.status == LoadBE32(data + 8) && info.value == LoadBE32(data + 12));
        if (err == NET_VIG_NOERROR) {
            FUZZ_CHECK(total >= kReplyHeaderLen && info.contentLength == total - kReplyHeaderLen);
        } else {
            FUZZ_CHECK(err == NET_VIG_NETWORK_ERRORDATA && total < kReplyHeaderLen && info.contentLength == 0);
        }
    }
}

void CheckLengthPrefix(const uint8_t *data, size_t size) {
    if (size < kLengthPrefixLen) return;
    for (bool hostOrder : {false, true}) {
        // No accepted prefix can yield this value, as total - 4 is at most 0xFFFFFFFB, so a parser
        // that left it unwritten would fail either branch below.
        uint32_t content = 0xFFFFFFFF;
        const int32_t err = ParseLengthPrefix(data, hostOrder, &content);
        const uint32_t total = hostOrder ? LoadLE32(data) : LoadBE32(data);
        if (err == NET_VIG_NOERROR) {
            // The length word counts itself: bytes 00 00 00 0A read big-endian give a total of 10
            // and 6 bytes of content.
            FUZZ_CHECK(total >= 4 && content == total - 4);
        } else {
            FUZZ_CHECK(err == NET_VIG_NETWORK_ERRORDATA && total < 4 && content == 0);
        }
    }
    const uint32_t total = LoadBE32(data);
    const FramedPacketCheck check = CheckFramedPacketTotal(total);
    // Stricter than the prefix parser: a total of 4 is valid there, with empty content, but
    // refused here.
    FUZZ_CHECK((check == FRAMED_PACKET_OK) == (total > 4 && total <= kFramedPacketMaxTotal));
}

void CheckPushHead(const uint8_t *data, size_t size) {
    PushHeadInfo info;
    const int32_t err = ParsePushHead(data, size, &info);
    if (err != NET_VIG_NOERROR) return;
    FUZZ_CHECK(memcmp(data, kPushMagic, 4) == 0);
    FUZZ_CHECK(info.version != 0 && info.headLength >= kPushHeadLen && info.headLength <= size);
    // Version 1 has a fixed head length. Other versions may have a longer head, so the content
    // length is looked up in the head's last four bytes, not at a fixed offset.
    FUZZ_CHECK(info.version != 1 || info.headLength == kPushHeadLen);
    FUZZ_CHECK(info.contentLength == LoadBE32(data + info.headLength - 4));
}

// Reads the input as a connection's byte stream, request after request.
void CheckSimulatorDecoder(const uint8_t *data, size_t size) {
    size_t offset = 0;
    while (offset < size) {
        devsim::Request request;
        std::string why;
        size_t needed = 0;
        const size_t left = size - offset;
        devsim::DecodeStatus status =
            devsim::DecodeRequestHeader(data + offset, left, 1u << 20, &request, &needed, &why);
        if (status == devsim::DecodeStatus::NeedMore) {
            // Asking for no more than is already there would leave a caller waiting for bytes it
            // has.
            FUZZ_CHECK(needed > left);
            return;
        }
        if (status == devsim::DecodeStatus::Malformed) {
            FUZZ_CHECK(!why.empty());
            return;
        }
        // The lower bound also makes the loop end, since every pass then advances the offset by at
        // least 20.
        FUZZ_CHECK(request.headerLength >= 20 && request.headerLength <= left);
        FUZZ_CHECK(request.header.size() == request.headerLength);
        FUZZ_CHECK(request.contentLength <= (1u << 20));
        const size_t whole = (size_t)request.headerLength + request.contentLength;
        // The header is whole but its content is cut off, so no further request can begin in what
        // is left.
        if (whole > left) return;
        offset += whole;
    }
}

// The library writes a header, the simulator reads it back field by field.
void CheckRoundTrip(const uint8_t *data, size_t size) {
    if (size < 48) return;
    CommandHeaderInput in;
    memset(&in, 0, sizeof(in));
    in.command = LoadBE32(data);
    // An arbitrary 32-bit word would rarely be a login command, so an odd byte 4 forces one: 1
    // gives the plain login, 3 the encrypted one.
    if (data[4] & 1) in.command = (data[4] & 2) ? CMD_LOGIN_ENCRYPTED : CMD_LOGIN;
    in.deviceVersion = LoadBE32(data + 5);
    in.userId = LoadBE32(data + 9);
    in.clientVersion = LoadBE32(data + 13);
    in.ipv6 = data[17] & 1;
    in.push = (data[17] & 6) == 6;
    in.clientIPv4 = LoadBE32(data + 18);
    memcpy(in.clientIPv6, data + 22, 16);
    memcpy(in.clientMac, data + 38, 6);
    // At most 65535, which keeps the content under the 1 MiB limit given to the decoder below.
    const uint32_t contentLength = LoadBE32(data + 44) & 0xFFFF;

    uint8_t header[kMaxRequestHeaderLen];
    const uint32_t length = BuildCommandRequestHeader(in, contentLength, header, sizeof(header));
    const CommandHeaderForm form = ChooseCommandHeaderForm(in.command, in.ipv6, in.push);
    FUZZ_CHECK(length == CommandHeaderLength(form));

    devsim::Request out;
    std::string why;
    size_t needed = 0;
    FUZZ_CHECK(devsim::DecodeRequestHeader(header, length, 1u << 20, &out, &needed, &why) == devsim::DecodeStatus::Ok);
    FUZZ_CHECK(out.headerLength == length && out.contentLength == contentLength && out.command == in.command);
    if (form == HEADER_FORM_PUSH) {
        FUZZ_CHECK(out.form == devsim::HeaderForm::Push && out.version == 1 && out.pushKind == 1 && out.pushFlags == 0x80);
        // The address, MAC and user fields are compared only for the other header forms.
        return;
    }
    FUZZ_CHECK(out.totalLength == length + contentLength);
    FUZZ_CHECK(out.version == (in.deviceVersion < kDeviceVersionHeaderV99 ? 90 : 99));
    FUZZ_CHECK(out.family == (in.ipv6 ? 1 : 0));
    FUZZ_CHECK(memcmp(out.clientMac.data(), in.clientMac, 6) == 0);
    if (in.ipv6) {
        FUZZ_CHECK(memcmp(out.clientIPv6.data(), in.clientIPv6, 16) == 0);
    } else {
        FUZZ_CHECK(out.clientIPv4 == in.clientIPv4);
    }
    // Login headers are checked for the client version, normal ones for the user id.
    if (IsLoginCommand(in.command)) {
        FUZZ_CHECK(out.form == (in.ipv6 ? devsim::HeaderForm::LoginV6 : devsim::HeaderForm::LoginV4));
        FUZZ_CHECK(out.clientVersion == in.clientVersion);
        FUZZ_CHECK(out.marker == (in.ipv6 ? 0 : 1));
    } else {
        FUZZ_CHECK(out.form == (in.ipv6 ? devsim::HeaderForm::NormalV6 : devsim::HeaderForm::NormalV4));
        FUZZ_CHECK(out.userId == in.userId);
    }
}

}  // namespace

int ProtocolWireFuzzOne(const uint8_t *data, size_t size) {
    CheckReplyHeader(data, size);
    CheckLengthPrefix(data, size);
    CheckPushHead(data, size);
    CheckSimulatorDecoder(data, size);
    CheckRoundTrip(data, size);
    return 0;
}
