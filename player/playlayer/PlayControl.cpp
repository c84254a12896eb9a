/*
 * Defines the virtual destructor that lets sources be deleted as CPlayControl.
 */
#include "playlayer/PlayControl.h"

CPlayControl::~CPlayControl() = default;
