/*
 * Whether the renderer can create a device: asks the play-control library
 * (libvidmoctl.so, loaded by name) for its display capability.
 */
#ifndef VV_PLAYER_RENDERER_PROBE_H
#define VV_PLAYER_RENDERER_PROBE_H

/* False when the library cannot be loaded or reports no usable display device. */
bool RendererCanCreateDevice();

#endif /* VV_PLAYER_RENDERER_PROBE_H */
