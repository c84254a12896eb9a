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

// Base URL that the controls of a description resolve against: the Content-Base header of the
// DESCRIBE reply, else its Content-Location, else the request URI (null: no such header). The
// request URI also when the header's value is not an rtsp:// URL fit for a request line.
std::string DescriptionBase(const std::string *contentBase, const std::string *contentLocation,
                            const std::string &requestUri);

// Request URI of a media's SETUP: its control resolved against the base. False when that would
// not fit in a request line.
bool MediaControlUri(const std::string &base, const std::string &control, std::string &uri);

// Request URI of PLAY and the requests after it: the session-level control resolved against the
// base, or the base itself when that would not fit in a request line.
std::string SessionControlUri(const std::string &base, const std::string &control);

} // namespace ferrocast
