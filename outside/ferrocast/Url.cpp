/*
 * Takes an RTSP URL apart into host, port and path, rebuilds the request URI that goes on the
 * wire, and derives the URIs of later requests from a base and a control attribute. ParseRtspUrl
 * fills its output after the whole text has been accepted, so a refused URL leaves the caller's
 * struct unchanged. ResolveControl joins strings without checking them; the functions after it add
 * the IsSafeHeaderText check before a resolved string may be used in a request.
 */
#include "Url.h"

#include <strings.h>

namespace ferrocast {

// Bytes are compared as unsigned, so UTF-8 bytes from 0x80 up pass instead of looking negative. A
// space passes here, while ParseRtspUrl refuses it.
bool IsSafeHeaderText(const std::string &text) {
    for (unsigned char c : text)
        if (c < 0x20 || c == 0x7f) return false;
    return true;
}

bool ParseRtspUrl(const std::string &text, RtspUrl &out) {
    static const char kScheme[] = "rtsp://";
    const size_t schemeLen = sizeof kScheme - 1;
    if (text.size() <= schemeLen || strncasecmp(text.c_str(), kScheme, schemeLen) != 0) return false;
    for (unsigned char c : text)
        if (c <= 0x20 || c == 0x7f) return false;
    size_t authorityEnd = text.find('/', schemeLen);
    if (authorityEnd == std::string::npos) authorityEnd = text.size();
    std::string authority = text.substr(schemeLen, authorityEnd - schemeLen);
    std::string path = authorityEnd < text.size() ? text.substr(authorityEnd) : "/";
    // The last '@' ends the user information, so "u:p@ss@cam" leaves "cam". It is cut before the
    // port is looked for, because the user information may hold a ':' of its own.
    size_t at = authority.rfind('@');
    if (at != std::string::npos) authority.erase(0, at + 1);
    if (authority.empty()) return false;

    std::string host;
    std::string portText;
    if (authority[0] == '[') {
        // "[::1]:8554" gives the host "::1" and the port text "8554"; "[]" is refused because
        // close is then 1.
        size_t close = authority.find(']');
        if (close == std::string::npos || close == 1) return false;
        host = authority.substr(1, close - 1);
        std::string rest = authority.substr(close + 1);
        if (!rest.empty()) {
            if (rest[0] != ':') return false;
            portText = rest.substr(1);
        }
    } else {
        size_t colon = authority.find(':');
        host = authority.substr(0, colon);
        if (colon != std::string::npos) portText = authority.substr(colon + 1);
        if (host.empty()) return false;
    }
    uint16_t port = 554;
    if (!portText.empty()) {
        // Five digits keep the value below 100000, so it cannot overflow before the range check.
        if (portText.size() > 5) return false;
        unsigned value = 0;
        for (char c : portText) {
            if (c < '0' || c > '9') return false;
            value = value * 10 + unsigned(c - '0');
        }
        if (value == 0 || value > 65535) return false;
        port = uint16_t(value);
    }
    out.host = host;
    out.port = port;
    out.path = path;
    // A host with a colon came from brackets and gets them back. The port is printed from its
    // number, so ":0554" is sent as ":554", and a bare "cam:" is sent without a port.
    std::string hostPart = host.find(':') != std::string::npos ? "[" + host + "]" : host;
    out.requestUri = "rtsp://" + hostPart + (portText.empty() ? "" : ":" + std::to_string(port)) + path;
    return true;
}

std::string ResolveControl(const std::string &base, const std::string &control) {
    if (control.empty() || control == "*") return base;
    if (strncasecmp(control.c_str(), "rtsp://", 7) == 0) return control;
    if (!base.empty() && base.back() == '/') return base + control;
    return base + "/" + control;
}

std::string DescriptionBase(const std::string *contentBase, const std::string *contentLocation,
                            const std::string &requestUri) {
    const std::string *named = contentBase ? contentBase : contentLocation;
    // A Content-Base that is present but unfit leads straight to the request URI; Content-Location
    // is not tried then.
    if (!named || !IsSafeHeaderText(*named) || strncasecmp(named->c_str(), "rtsp://", 7) != 0) return requestUri;
    return *named;
}

bool MediaControlUri(const std::string &base, const std::string &control, std::string &uri) {
    // The uri is written even when the result is false.
    uri = ResolveControl(base, control);
    return IsSafeHeaderText(uri);
}

std::string SessionControlUri(const std::string &base, const std::string &control) {
    std::string uri = ResolveControl(base, control);
    return IsSafeHeaderText(uri) ? uri : base;
}

} // namespace ferrocast
