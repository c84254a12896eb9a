// Encodes the synthetic fisheye scene as a short H.264 recording and writes it
// as MP4, as a raw Annex B .264 stream and as an MPEG program stream, with an
// optional sine tone (AAC in MP4, MPEG-1 layer II in the program stream).
#pragma once

#include "Scene.h"

#include <string>

namespace mediagen {

struct MediaSpec {
    Mount mount = Mount::Ceiling;
    int size = 512;          // width and height in pixels
    int fps = 25;
    int frames = 75;
    int gop = 25;            // key frame distance
    bool audio = false;      // 440 Hz tone, 48 kHz mono
    bool mp4 = true, raw264 = true, ps = true;
    std::string basePath;    // output without extension: <base>.mp4, <base>.264, <base>.ps
};

// Writes the files; false with a message on failure.
bool WriteMedia(const MediaSpec &spec, std::string *error);

// The creation time written into the MP4 files (UTC): 2021-06-15 10:20:30.
constexpr const char *kCreationTime = "2021-06-15T10:20:30.000000Z";

}  // namespace mediagen
