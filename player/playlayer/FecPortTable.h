/*
 * The tables the fisheye view controller interprets: where each placing
 * type's sub-ports sit among the 29 kept sub-ports and blocks, the order in
 * which they are created, and which sub-ports each view mode shows.
 */
#ifndef VV_PLAYER_FEC_PORT_TABLE_H
#define VV_PLAYER_FEC_PORT_TABLE_H

#include "Vidmoctl.h"

namespace fectable {

/* Slots of one placing type among the kept sub-ports (floor, ceiling, wall in memory order). */
struct PlacingSlots {
    int placeType;
    int slot180;  // -1: the placing has no 180-degree view
    int slot360;  // the 360-degree panorama, or the wall panorama
    int slotPTZ;  // PTZ view 0; views 1-7 follow
};

/* In the order the sub-ports are hidden: wall, floor, ceiling. */
inline constexpr PlacingSlots kPlacings[] = {
    {VIDMO_FEC_PLACE_WALL, -1, 20, 21},
    {VIDMO_FEC_PLACE_FLOOR, 0, 1, 2},
    {VIDMO_FEC_PLACE_CEILING, 10, 11, 12},
};

/* The placing's slots, null for an unknown placing type. */
inline const PlacingSlots *FindPlacing(int placeType)
{
    for (const PlacingSlots &p : kPlacings)
        if (p.placeType == placeType) return &p;
    return nullptr;
}

enum class ViewKind { Panorama360, Panorama180, PTZ };

/* One creation step: a panorama sub-port, or the eight PTZ sub-ports, of a placing type. */
struct CreateStep {
    int placeType;
    ViewKind kind;
};

inline constexpr CreateStep kCreateOrder[] = {
    {VIDMO_FEC_PLACE_CEILING, ViewKind::Panorama360}, {VIDMO_FEC_PLACE_CEILING, ViewKind::Panorama180},
    {VIDMO_FEC_PLACE_CEILING, ViewKind::PTZ},         {VIDMO_FEC_PLACE_WALL, ViewKind::Panorama360},
    {VIDMO_FEC_PLACE_WALL, ViewKind::PTZ},            {VIDMO_FEC_PLACE_FLOOR, ViewKind::Panorama360},
    {VIDMO_FEC_PLACE_FLOOR, ViewKind::Panorama180},   {VIDMO_FEC_PLACE_FLOOR, ViewKind::PTZ},
};

/* What a view mode shows: the panorama in its pane, or PTZ views 0 .. count-1 in PTZ panes 0 .. count-1. */
struct ViewBinding {
    int viewMode;
    ViewKind kind;
    int count;
};

inline constexpr ViewBinding kViewBindings[] = {
    {1, ViewKind::Panorama360, 1},
    {2, ViewKind::Panorama180, 1},
    {3, ViewKind::PTZ, 3},
    {4, ViewKind::PTZ, 8},
};

/* The binding of a view mode, null for a mode that shows no sub-port (0, unknown). */
inline const ViewBinding *FindBinding(int viewMode)
{
    for (const ViewBinding &b : kViewBindings)
        if (b.viewMode == viewMode) return &b;
    return nullptr;
}

/* Number of PTZ views a view mode shows (and cruises): 3, 8, or 0. */
inline int PTZViewCount(int viewMode)
{
    const ViewBinding *b = FindBinding(viewMode);
    return b && b->kind == ViewKind::PTZ ? b->count : 0;
}

/* Initial PTZ positions, the same for every placing type. */
struct InitialPosition {
    float x;
    float y;
};
inline constexpr InitialPosition kInitialPTZ[8] = {
    {0.51f, 0.3f}, {0.72f, 0.3f}, {0.72f, 0.51f}, {0.72f, 0.72f},
    {0.51f, 0.72f}, {0.3f, 0.72f}, {0.3f, 0.51f}, {0.3f, 0.3f},
};

} // namespace fectable

#endif
