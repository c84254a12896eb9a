/*
 * Picks a pixel program by frame format and view kind and assembles its GLSL from shared pieces.
 * ChooseProgram scans the rule table for a ProgramId, which then indexes the program table for the
 * cache key and for the parts of the text. Each view body calls SampleFrame, directly or through
 * SampleInside, so the same body works whatever the plane layout. The tables are constant and
 * nothing here touches GL.
 */
#include "ShaderSource.h"

#include <cstring>
#include <initializer_list>

namespace glimra {
namespace {

constexpr int kAnyKind = -1;

// A format's kAnyKind row must stand after its rows for single kinds, or it would hide them.
// Format 1 with kind 5 gives Panorama5, format 1 with kind 0 falls through to PlainPlanar, and
// format 2 gives PlainNv12 for any kind.
struct ProgramRule {
    std::initializer_list<uint32_t> formats;
    int kind;  // kAnyKind matches every kind
    ProgramId program;
};

// First matching row wins.
const ProgramRule kRules[] = {
    {{1, 3, 9}, 1, ProgramId::PtzA},
    {{1, 3, 9}, 2, ProgramId::PtzAReversed},
    {{1, 3, 9}, 3, ProgramId::PtzB},
    {{1, 3, 9}, 4, ProgramId::Panorama4},
    {{1, 3, 9}, 5, ProgramId::Panorama5},
    {{1, 3, 9}, 6, ProgramId::Panorama6},
    {{1, 3, 9}, 7, ProgramId::Panorama7},
    {{1, 3, 9}, 8, ProgramId::Stretch8},
    {{1, 3, 9}, kAnyKind, ProgramId::PlainPlanar},
    {{2}, kAnyKind, ProgramId::PlainNv12},
    {{14}, kAnyKind, ProgramId::Rgb16First},
    {{15}, kAnyKind, ProgramId::Rgb16Second},
};

enum class Source { Planar, Nv12, Rgb16 };

// Each bit makes ProgramText declare the uniforms listed beside it. kCircle also brings in
// CircleMap and SampleInside, so a body that calls either needs that bit.
enum Constants : unsigned {
    kDirection = 1u << 0,  // fHAngleCos, fHAngleSin, fVAngleCos, fVAngleSin, fZoom
    kAngle = 1u << 1,      // fAngle
    kCircle = 1u << 2,     // fRX1, fRX2, fRY1, fRY2
};

struct ProgramDef {
    const char *key;
    Source source;
    unsigned constants;
    const char *body;  // computes Out.Color from In.uvCoords0
};

// Bodies, one per view: each turns the screen coordinate into the point of the
// frame to sample. Programs of kinds 1 to 7 black out points outside the frame.
const char *const kPlainBody =
    "    Out.Color.rgb = SampleFrame(In.uvCoords0);\n";

// Puts the screen point on a plane at distance fZoom, tilts it by the V angle, scales it to length
// 0.5 and drops the depth, then turns it by the H angle. A larger fZoom narrows the view. At fZoom
// 4.5 the screen centre with no tilt gives (0.5, 0.5), the circle's centre; with a 90 degree tilt
// and no turn p becomes (0, 0.5) and the result is (0.5, 0), on the rim.
const char *const kPtzABody =
    "    vec2 o = vec2(In.uvCoords0.x - 0.5, 0.5 - In.uvCoords0.y);\n"
    "    float z = fZoom;\n"
    "    vec2 p = vec2(o.x, o.y * fVAngleCos + z * fVAngleSin);\n"
    "    float z2 = z * fVAngleCos - o.y * fVAngleSin;\n"
    "    float d = sqrt(p.x * p.x + p.y * p.y + z2 * z2);\n"
    "    p = 0.5 * p / d;\n"
    "    float a = (p.x * fHAngleCos - p.y * fHAngleSin) + 0.5;\n"
    "    float b = 0.5 - (p.x * fHAngleSin + p.y * fHAngleCos);\n"
    "    Out.Color.rgb = SampleInside(CircleMap(vec2(a, b)));\n";

// Same projection with both y flips left out, so screen and circle are mirrored vertically: the 90
// degree tilt above now gives (0.5, 1).
const char *const kPtzAReversedBody =
    "    vec2 o = vec2(In.uvCoords0.x - 0.5, In.uvCoords0.y - 0.5);\n"
    "    float z = fZoom;\n"
    "    vec2 p = vec2(o.x, o.y * fVAngleCos + z * fVAngleSin);\n"
    "    float z2 = z * fVAngleCos - o.y * fVAngleSin;\n"
    "    float d = sqrt(p.x * p.x + p.y * p.y + z2 * z2);\n"
    "    p = 0.5 * p / d;\n"
    "    float a = (p.x * fHAngleCos - p.y * fHAngleSin) + 0.5;\n"
    "    float b = (p.x * fHAngleSin + p.y * fHAngleCos) + 0.5;\n"
    "    Out.Color.rgb = SampleInside(CircleMap(vec2(a, b)));\n";

// Here the H angle turns about the vertical axis after the tilt, and adding z3 to the length makes
// the projection stereographic. A direction 90 degrees off the axis has z3 = 0 and lands on the
// rim: with no tilt and H at 90 degrees the screen centre gives q = (4.5, 0), d = 4.5 and the
// point (1, 0.5).
const char *const kPtzBBody =
    "    vec2 o = vec2(In.uvCoords0.x - 0.5, In.uvCoords0.y - 0.5);\n"
    "    float z = fZoom;\n"
    "    vec2 p = vec2(o.x, o.y * fVAngleCos + z * fVAngleSin);\n"
    "    float z2 = z * fVAngleCos - o.y * fVAngleSin;\n"
    "    vec2 q = vec2(p.x * fHAngleCos + z2 * fHAngleSin, p.y);\n"
    "    float z3 = z2 * fHAngleCos - p.x * fHAngleSin;\n"
    "    float d = sqrt(q.x * q.x + q.y * q.y + z3 * z3) + z3;\n"
    "    float a = 0.5 * q.x / d + 0.5;\n"
    "    float b = 0.5 * q.y / d + 0.5;\n"
    "    Out.Color.rgb = SampleInside(CircleMap(vec2(a, b)));\n";

// Panoramas: a row value s, an angle theta and a radius r give the circle point
// (r cos theta + 0.5, r sin theta + 0.5).
const char *const kPanorama4Body =
    "    float s = In.uvCoords0.y;\n"
    "    float theta = 1.57 - 6.28 * In.uvCoords0.x + fAngle;\n"
    "    float r = 0.5 - s / 2.0;\n"
    "    Out.Color.rgb = SampleInside(CircleMap(vec2(r * cos(theta) + 0.5, r * sin(theta) + 0.5)));\n";

// In the lower half s runs from 1 down to 0.5, so r runs from -0.5 to 0. The negative radius
// points the opposite way, which shows the other 180 degrees without changing theta.
const char *const kPanorama5Body =
    "    float s = In.uvCoords0.y > 0.5 ? 1.5 - In.uvCoords0.y : In.uvCoords0.y;\n"
    "    float theta = 1.57 - 3.14 * In.uvCoords0.x + fAngle;\n"
    "    float r = 0.5 - s;\n"
    "    Out.Color.rgb = SampleInside(CircleMap(vec2(r * cos(theta) + 0.5, r * sin(theta) + 0.5)));\n";

const char *const kPanorama6Body =
    "    float s = 1.0 - In.uvCoords0.y;\n"
    "    float theta = 1.57 - 6.28 * In.uvCoords0.x + fAngle;\n"
    "    float r = 0.5 - s / 2.0;\n"
    "    Out.Color.rgb = SampleInside(CircleMap(vec2(r * cos(theta) + 0.5, r * sin(theta) + 0.5)));\n";

// The upper half takes r from 0 to 0.5, the lower half from 0 to -0.5, again using the sign to
// reach the opposite side.
const char *const kPanorama7Body =
    "    float s = In.uvCoords0.y < 0.5 ? 0.5 - In.uvCoords0.y : In.uvCoords0.y;\n"
    "    float theta = 1.57 - 3.14 * In.uvCoords0.x + fAngle;\n"
    "    float r = 0.5 - s / 1.0;\n"
    "    Out.Color.rgb = SampleInside(CircleMap(vec2(r * cos(theta) + 0.5, r * sin(theta) + 0.5)));\n";

// Widens each row's chord of the circle to the full width; d is half the chord. At v = 0.5, d is
// 0.5 and x is unchanged; at v = 0.1, d is 0.3 and u from 0 to 1 samples 0.2 to 0.8.
const char *const kStretch8Body =
    "    float g = 1.0;\n"
    "    float beta = 1.0;\n"
    "    float u = In.uvCoords0.x;\n"
    "    float v = In.uvCoords0.y;\n"
    "    float e = v / g - 0.5;\n"
    "    float d = sqrt(0.25 - e * e * beta * beta);\n"
    "    float w = (0.5 - u / g) * d / 0.5 * beta;\n"
    "    vec2 t = vec2(fRX1 + (fRX2 - fRX1) * (0.5 - w), fRY1 + (fRY2 - fRY1) * (0.5 - (0.5 - v / g) * beta));\n"
    "    Out.Color.rgb = SampleFrame(t);\n";

// Rows must stay in ProgramId order, because the id is the index; a swapped row still compiles but
// draws the wrong view. Keys must differ, since the cache finds programs by them.
const ProgramDef kPrograms[kProgramCount] = {
    {"glimra.plain.planar", Source::Planar, 0, kPlainBody},
    {"glimra.plain.nv12", Source::Nv12, 0, kPlainBody},
    {"glimra.rgb16.first", Source::Rgb16, 0, kPlainBody},
    {"glimra.rgb16.second", Source::Rgb16, 0, kPlainBody},
    {"glimra.ptz.a", Source::Planar, kDirection | kCircle, kPtzABody},
    {"glimra.ptz.a.reversed", Source::Planar, kDirection | kCircle, kPtzAReversedBody},
    {"glimra.ptz.b", Source::Planar, kDirection | kCircle, kPtzBBody},
    {"glimra.panorama.4", Source::Planar, kAngle | kCircle, kPanorama4Body},
    {"glimra.panorama.5", Source::Planar, kAngle | kCircle, kPanorama5Body},
    {"glimra.panorama.6", Source::Planar, kAngle | kCircle, kPanorama6Body},
    {"glimra.panorama.7", Source::Planar, kAngle | kCircle, kPanorama7Body},
    {"glimra.stretch.8", Source::Planar, kCircle, kStretch8Body},
};

// Expects video-range YUV: Y = 0.0625 with U = V = 0.5 gives black, and Y near 0.92 gives white.
const char *const kYuvToRgb =
    "vec3 YuvToRgb(float Y, float U, float V) {\n"
    "    float y = 1.1643 * (Y - 0.0625);\n"
    "    float u = U - 0.5;\n"
    "    float v = V - 0.5;\n"
    "    return vec3(y + 1.5958 * v, y - 0.39173 * u - 0.81290 * v, y + 2.017 * u);\n"
    "}\n";

const char *SamplerText(Source source) {
    switch (source) {
        case Source::Planar:
            return "vec3 SampleFrame(vec2 t) {\n"
                   "    return YuvToRgb(texture(Samp0, t).r, texture(Samp1, t).r, texture(Samp2, t).r);\n"
                   "}\n";
        // V is read from alpha, as a luminance-alpha texture delivers it; a two-channel red-green
        // texture would need uv.g.
        case Source::Nv12:
            return "vec3 SampleFrame(vec2 t) {\n"
                   "    vec4 uv = texture(Samp1, t);\n"
                   "    return YuvToRgb(texture(Samp0, t).r, uv.r, uv.a);\n"
                   "}\n";
        case Source::Rgb16:
            return "vec3 SampleFrame(vec2 t) {\n"
                   "    return texture(Samp0, t).rgb;\n"
                   "}\n";
    }
    return "";
}

// Must cover every Samp number that SamplerText uses for the source, as the declarations come from
// this count.
int PlaneCount(Source source) { return source == Source::Planar ? 3 : source == Source::Nv12 ? 2 : 1; }

}  // namespace

ProgramId ChooseProgram(uint32_t frameFormat, int32_t viewKind) {
    for (const auto &rule : kRules) {
        if (rule.kind != kAnyKind && rule.kind != viewKind) continue;
        for (uint32_t f : rule.formats)
            if (f == frameFormat) return rule.program;
    }
    return ProgramId::None;
}

const char *ProgramKey(ProgramId id) {
    const int i = static_cast<int>(id);
    return i >= 0 && i < kProgramCount ? kPrograms[i].key : "";
}

// GLSL needs a function declared before its use, so the conversion precedes SampleFrame, the
// circle helpers follow it and the body comes last.
std::string ProgramText(ProgramId id) {
    const int i = static_cast<int>(id);
    if (i < 0 || i >= kProgramCount) return {};
    const ProgramDef &def = kPrograms[i];
    // The version line must come first, and GLSL ES fragment programs have no default float
    // precision.
    std::string text =
        "#version 300 es\n"
        "precision highp float;\n";
    if (def.constants & kDirection)
        text += "uniform float fHAngleCos;\nuniform float fHAngleSin;\nuniform float fVAngleCos;\n"
                "uniform float fVAngleSin;\nuniform float fZoom;\n";
    if (def.constants & kAngle) text += "uniform float fAngle;\n";
    if (def.constants & kCircle) text += "uniform float fRX1;\nuniform float fRX2;\nuniform float fRY1;\nuniform float fRY2;\n";
    // One sampler per plane (texture TexN bound to sampler SampN), linear filtering.
    for (int p = 0; p < PlaneCount(def.source); ++p) text += "uniform sampler2D Samp" + std::to_string(p) + ";\n";
    text +=
        "in vec2 uvCoords0;\n"
        "layout(location = 0) out vec4 Color;\n"
        "struct PS_INPUT { vec2 uvCoords0; };\n"
        "struct PS_OUTPUT { vec4 Color; };\n";
    if (def.source != Source::Rgb16) text += kYuvToRgb;
    text += SamplerText(def.source);
    // CircleMap scales the unit square to the circle's rectangle in the frame: with fRX1 = 0.2 and
    // fRX2 = 0.8, c.x = 0.25 becomes 0.35. SampleInside tests the mapped point, so the limits are
    // the frame's edges, not the circle's.
    if (def.constants & kCircle)
        text +=
            "vec2 CircleMap(vec2 c) {\n"
            "    return vec2(fRX1 + (fRX2 - fRX1) * c.x, fRY1 + (fRY2 - fRY1) * c.y);\n"
            "}\n"
            "vec3 SampleInside(vec2 t) {\n"
            "    if (t.x < 0.0 || t.x > 1.0 || t.y < 0.0 || t.y > 1.0) return vec3(0.0);\n"
            "    return SampleFrame(t);\n"
            "}\n";
    // Bodies write only rgb, so the output alpha stays 0.
    text += "PS_OUTPUT ps_main(PS_INPUT In) {\n"
            "    PS_OUTPUT Out;\n"
            "    Out.Color = vec4(0.0);\n";
    text += def.body;
    text += "    return Out;\n"
            "}\n"
            "void main() {\n"
            "    PS_INPUT In;\n"
            "    In.uvCoords0 = uvCoords0;\n"
            "    Color = ps_main(In).Color;\n"
            "}\n";
    return text;
}

// The terminator needs room too: a text of 1000 characters takes a buffer of at least 1001 bytes.
// On a 0 result the buffer is left untouched.
size_t SelectShaderSource(char *buffer, size_t bufferSize, uint32_t frameFormat, int32_t viewKind) {
    const std::string text = ProgramText(ChooseProgram(frameFormat, viewKind));
    if (text.empty() || !buffer || bufferSize <= text.size()) return 0;
    std::memcpy(buffer, text.c_str(), text.size() + 1);
    return text.size();
}

}  // namespace glimra
