/*
 * veyvistrel: the fisheye video player.
 * Usage: veyvistrel [file.mp4 | file.264]
 */
#include "app/VeyVistrelApp.h"

int main(int argc, char **argv)
{
    CVeyVistrelApp app(argc, argv);
    app.InitInstance();
    return 0;
}
