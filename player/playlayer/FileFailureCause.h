/*
 * What the user learns about a local file that cannot be played beyond "Unsupport Media Type !":
 * the file's name and why the play-control library refused it: not found, empty, no index (an
 * MP4 recording cut short before its index was written) or not a video stream.
 */
#ifndef VV_PLAYER_FILE_FAILURE_CAUSE_H
#define VV_PLAYER_FILE_FAILURE_CAUSE_H

#include "PlatformTypes.h"

#include <string>

/* The cause of a failed test-open of `path` with play-control error `error` (Vidmo_GetLastError),
 * one English sentence that names the file. */
std::string FileFailureCause(const std::string &path, DWORD error);

/* The cause for a file refused before any test-open: a name without the .mp4 or .264 extension, or
 * (tooLong) a dropped name longer than the player takes; one English sentence that names the file. */
std::string FileTypeFailureCause(const std::string &path, bool tooLong);

#endif
