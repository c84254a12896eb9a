// RTSP URL: rtsp://[userinfo@]host[:port][/path]. The user information is dropped (the
// credentials of Ferrocast_Start count) and never sent or logged.
#pragma once

#include <cstdint>
#include <string>

namespace ferrocast {

struct RtspUrl {
    std::string host;       // without brackets
    uint16_t port = 554;
    std::string requestUri; // rtsp://host[:port]/path as sent in request lines
    std::string path;       // "/path" (at least "/")
};

// False for anything that is not a plain rtsp:// URL, or that holds control characters or
// spaces (they would let the URL add lines to a request).
bool ParseRtspUrl(const std::string &text, RtspUrl &out);

// Resolves an SDP control attribute against a base URL: absolute URLs as they are, "*" or
// empty -> the base, otherwise base + "/" + control.
std::string ResolveControl(const std::string &base, const std::string &control);

// True when the text may go into a request line or header (no control characters).
bool IsSafeHeaderText(const std::string &text);

} // namespace ferrocast
