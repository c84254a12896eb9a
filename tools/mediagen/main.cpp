// mediagen: writes the sample fisheye recordings.
//   mediagen <base path> [ceiling|wall|floor] [size] [frames] [audio]
// writes <base>.mp4, <base>.264 and <base>.ps (25 frames per second, a key frame every second).
#include "MediaWriter.h"

#include <cstdio>
#include <cstdlib>
#include <cstring>

int main(int argc, char **argv) {
    if (argc < 2) {
        std::fprintf(stderr, "usage: mediagen <base path> [ceiling|wall|floor] [size] [frames] [audio]\n");
        return 2;
    }
    mediagen::MediaSpec spec;
    spec.basePath = argv[1];
    if (argc > 2) {
        if (std::strcmp(argv[2], "ceiling") == 0) {
            spec.mount = mediagen::Mount::Ceiling;
        } else if (std::strcmp(argv[2], "wall") == 0) {
            spec.mount = mediagen::Mount::Wall;
        } else if (std::strcmp(argv[2], "floor") == 0) {
            spec.mount = mediagen::Mount::Floor;
        } else {
            std::fprintf(stderr, "mediagen: unknown mounting \"%s\" (ceiling, wall or floor)\n", argv[2]);
            return 2;
        }
    }
    if (argc > 3) spec.size = std::atoi(argv[3]);
    if (argc > 4) spec.frames = std::atoi(argv[4]);
    if (argc > 5) spec.audio = std::strcmp(argv[5], "audio") == 0;
    std::string error;
    if (!mediagen::WriteMedia(spec, &error)) {
        std::fprintf(stderr, "mediagen: %s\n", error.c_str());
        return 1;
    }
    return 0;
}
