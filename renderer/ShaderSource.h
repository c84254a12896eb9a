// The twelve pixel programs as GLSL ES text, and the table that picks one by
// frame format and view kind.
#pragma once

#include <cstddef>
#include <cstdint>
#include <string>

namespace glimra {

enum class ProgramId {
    None = -1,
    PlainPlanar,      // planar YUV, unchanged picture
    PlainNv12,        // Y plane + interleaved U,V plane, unchanged picture
    Rgb16First,       // 16-bit RGB copy
    Rgb16Second,      // 16-bit RGB copy (second entry, same text)
    PtzA,             // view kind 1
    PtzAReversed,     // view kind 2
    PtzB,             // view kind 3
    Panorama4,        // 360 degrees, circle edge along the top
    Panorama5,        // two 180-degree halves, circle edge along their tops
    Panorama6,        // 360 degrees, centre along the top
    Panorama7,        // two 180-degree halves, centre along their tops
    Stretch8,         // circle stretched row by row
};
constexpr int kProgramCount = 12;

// The program for a frame format and view kind (None when no program fits).
ProgramId ChooseProgram(uint32_t frameFormat, int32_t viewKind);
// Key of the program in the process-wide cache.
const char *ProgramKey(ProgramId id);
// The program's full text; empty for None.
std::string ProgramText(ProgramId id);

// Writes the text of the program chosen for the format and kind into the
// buffer and gives its length; 0 when no program fits or the buffer is too small.
size_t SelectShaderSource(char *buffer, size_t bufferSize, uint32_t frameFormat, int32_t viewKind);

}  // namespace glimra
