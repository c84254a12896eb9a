/*
 * veyvistrel: the fisheye video player.
 * Usage: veyvistrel [file.mp4 | file.264]
 *        veyvistrel --live ADDRESS [--port N] [--user NAME] [--channel N]
 * Exit status 2: a command line the player does not take.
 */
#include "app/VeyVistrelApp.h"

int main(int argc, char **argv)
{
    CVeyVistrelApp app(argc, argv);
    app.InitInstance();
    return app.ExitCode();
}
