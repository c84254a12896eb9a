/*
 * The player's skin images: every image number with its kind, size and art.
 * Sizes follow the rectangles the main window and the dialogs give the
 * controls, so a button image is exactly as large as its button.
 */
#ifndef VV_SKINGEN_CATALOG_H
#define VV_SKINGEN_CATALOG_H

#include <vector>

namespace skingen {

enum class Kind { Png, Bitmap };

enum class State { Normal, Hover, Pressed, Disabled };

/* What a button face carries. */
enum class Glyph {
    None,
    ArrowUpLeft, ArrowUp, ArrowUpRight, ArrowLeft, ArrowRight, ArrowDownLeft, ArrowDown, ArrowDownRight,
    ZoomOut, ZoomIn, Reset, Cruise,
    Minimise, Maximise, Restore, Close,
    SidebarClose, SidebarOpen,
    Open, Play, Pause, Stop, StepBack, Step, Tile, Flip, FullScreen,
    MountWall, MountFloor, MountCeiling,
};

/* How an image is painted. */
enum class Art {
    Button,        /* raised face with a border and a glyph, in a state */
    WindowButton,  /* flat title-bar button with a glyph, in a state */
    CloseButton,   /* like WindowButton; red when hovered or pressed */
    CaptionFace,   /* a flat face that only carries a caption */
    Band,          /* a solid band with an edge line (tiles) */
    ChannelLeft, ChannelMiddle, ChannelRight, ChannelFilled, Channel,
    ThumbRound, ThumbTall,
    ComboLeft, ComboMiddle, ComboRight,
    TextBarEnd, TextBarMiddle,
    MenuItem,
    EditFrame,
    Speaker, Ornament,
    Logo, Emblem,
};

/* Edge lines of a band: where the light line runs. */
enum Edge { EdgeNone = 0, EdgeTop = 1, EdgeBottom = 2, EdgeLeft = 4, EdgeRight = 8 };

struct Image {
    Kind kind;
    int number;
    int width;
    int height;
    Art art;
    State state = State::Normal;
    Glyph glyph = Glyph::None;
    unsigned fill = 0;   /* 0xRRGGBB: band colour, when the art has one */
    int edges = EdgeNone;
};

std::vector<Image> Catalog();

} // namespace skingen

#endif /* VV_SKINGEN_CATALOG_H */
