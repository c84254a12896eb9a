#include "SkinCatalog.h"

namespace skingen {
namespace {

/* Colours of the dark look (0xRRGGBB). None of them is the key colour 0x2F2F2F. */
constexpr unsigned kTitle = 0x1C1C1C;
constexpr unsigned kSidebar = 0x2A2A2A;
constexpr unsigned kSidebarTop = 0x242424;
constexpr unsigned kColumn = 0x222222;
constexpr unsigned kTransport = 0x262626;
constexpr unsigned kPicture = 0x101010;
constexpr unsigned kDialogStrip = 0x1C1C1C;
constexpr unsigned kDialogSide = 0x2B2B2B;
constexpr unsigned kMenuItem = 0x2B2B2B;
constexpr unsigned kMenuSelected = 0x1F4E79;

/* A button with images for up to four states; 0 = no image of that state. */
struct ButtonSet {
    Art art;
    Glyph glyph;
    int width;
    int height;
    int normal;
    int hover;
    int pressed;
    int disabled;
};

/*
 * Button images by number. Transport buttons 1028-1036 use normal id - 838,
 * hover id - 794, pressed id - 750, disabled id - 707; PTZ buttons 1012-1022
 * use the same first three and disabled id - 701. Image 321 is the disabled
 * zoom-in image (the open button, whose disabled number it also is, is never
 * disabled); image 329 does not exist.
 */
const ButtonSet kButtons[] = {
    /* title bar: hide, maximise, restore, close; menu */
    {Art::WindowButton, Glyph::Minimise, 21, 20, 167, 211, 255, 0},
    {Art::WindowButton, Glyph::Maximise, 21, 20, 168, 212, 256, 0},
    {Art::WindowButton, Glyph::Restore, 21, 20, 199, 243, 287, 0},
    {Art::CloseButton, Glyph::Close, 21, 20, 169, 213, 257, 0},
    {Art::Button, Glyph::None, 53, 20, 304, 303, 0, 0},
    /* sidebar button: open sidebar shows "close", closed shows "open" */
    {Art::Button, Glyph::SidebarClose, 12, 60, 189, 233, 277, 0},
    {Art::Button, Glyph::SidebarOpen, 12, 60, 200, 244, 288, 0},
    /* PTZ panel */
    {Art::Button, Glyph::ArrowUpLeft, 65, 50, 174, 218, 262, 311},
    {Art::Button, Glyph::ArrowUp, 63, 50, 175, 219, 263, 312},
    {Art::Button, Glyph::ArrowUpRight, 65, 50, 176, 220, 264, 313},
    {Art::Button, Glyph::ArrowLeft, 65, 49, 177, 221, 265, 314},
    {Art::Button, Glyph::Cruise, 76, 33, 178, 222, 266, 315},
    {Art::Button, Glyph::ArrowRight, 65, 49, 179, 223, 267, 316},
    {Art::Button, Glyph::ArrowDownLeft, 65, 52, 180, 224, 268, 317},
    {Art::Button, Glyph::ArrowDown, 63, 52, 181, 225, 269, 318},
    {Art::Button, Glyph::ArrowDownRight, 65, 52, 182, 226, 270, 319},
    {Art::Button, Glyph::ZoomOut, 34, 33, 183, 227, 271, 320},
    {Art::Button, Glyph::ZoomIn, 34, 33, 184, 228, 272, 321},
    {Art::Button, Glyph::Reset, 63, 49, 404, 406, 407, 405},
    /* transport band */
    {Art::Button, Glyph::Open, 50, 45, 190, 234, 278, 0},
    {Art::Button, Glyph::Play, 48, 45, 191, 235, 279, 322},
    {Art::Button, Glyph::Stop, 46, 45, 192, 236, 280, 323},
    {Art::Button, Glyph::StepBack, 46, 45, 193, 237, 281, 324},
    {Art::Button, Glyph::Step, 48, 45, 194, 238, 282, 325},
    {Art::Button, Glyph::Tile, 47, 45, 195, 239, 283, 326},
    {Art::Button, Glyph::Flip, 47, 45, 196, 240, 284, 327},
    {Art::Button, Glyph::FullScreen, 50, 45, 197, 241, 285, 328},
    {Art::Button, Glyph::Pause, 48, 45, 198, 242, 286, 0},
    /* mounting types: normal id - 686, hover id - 683, pressed (and latched) id - 680 */
    {Art::Button, Glyph::MountWall, 67, 52, 393, 396, 399, 0},
    {Art::Button, Glyph::MountFloor, 67, 52, 394, 397, 400, 0},
    {Art::Button, Glyph::MountCeiling, 67, 52, 395, 398, 401, 0},
    /* dialogs: OK / Cancel / Apply face, close button */
    {Art::Button, Glyph::None, 82, 30, 379, 380, 381, 0},
    {Art::CloseButton, Glyph::Close, 21, 20, 382, 383, 385, 0},
};

void AddButtons(std::vector<Image> &out)
{
    for (const ButtonSet &b : kButtons) {
        const int numbers[4] = {b.normal, b.hover, b.pressed, b.disabled};
        const State states[4] = {State::Normal, State::Hover, State::Pressed, State::Disabled};
        for (int i = 0; i < 4; ++i) {
            if (numbers[i] != 0)
                out.push_back(Image{Kind::Png, numbers[i], b.width, b.height, b.art, states[i], b.glyph});
        }
    }
    /* "Zoom" (1023) is a caption only: one face for every state. */
    out.push_back(Image{Kind::Png, 403, 52, 33, Art::CaptionFace, State::Normal, Glyph::None, kSidebar});
}

void AddBands(std::vector<Image> &out)
{
    auto band = [&](Kind k, int n, int w, int h, unsigned fill, int edges) {
        out.push_back(Image{k, n, w, h, Art::Band, State::Normal, Glyph::None, fill, edges});
    };
    /* title bar pieces (bitmaps 138 left, 139 middle, 140 right) */
    band(Kind::Bitmap, 138, 10, 31, kTitle, EdgeBottom | EdgeLeft);
    band(Kind::Bitmap, 139, 10, 31, kTitle, EdgeBottom);
    band(Kind::Bitmap, 140, 10, 31, kTitle, EdgeBottom | EdgeRight);
    /* background areas of the main window */
    band(Kind::Png, 308, 16, 16, kPicture, EdgeNone);
    band(Kind::Png, 353, 16, 16, kSidebar, EdgeNone);
    band(Kind::Png, 354, 16, 31, kSidebarTop, EdgeBottom);
    band(Kind::Png, 356, 12, 16, kColumn, EdgeLeft | EdgeRight);
    band(Kind::Png, 339, 16, 19, kTransport, EdgeTop);
    band(Kind::Png, 309, 16, 55, kTransport, EdgeNone);
    /* dialogs: top strip 371 left, 373 middle, 372 right; bottom strip 375, 374, 376; side borders */
    band(Kind::Png, 371, 8, 33, kDialogStrip, EdgeBottom | EdgeLeft);
    band(Kind::Png, 373, 16, 33, kDialogStrip, EdgeBottom);
    band(Kind::Png, 372, 8, 33, kDialogStrip, EdgeBottom | EdgeRight);
    band(Kind::Png, 375, 8, 55, kTransport, EdgeTop | EdgeLeft);
    band(Kind::Png, 374, 16, 55, kTransport, EdgeTop);
    band(Kind::Png, 376, 8, 55, kTransport, EdgeTop | EdgeRight);
    band(Kind::Png, 377, 50, 16, kDialogSide, EdgeLeft);
    band(Kind::Png, 378, 48, 16, kDialogSide, EdgeRight);
}

void AddPieces(std::vector<Image> &out)
{
    auto piece = [&](Kind k, int n, int w, int h, Art art, State st = State::Normal, unsigned fill = 0) {
        out.push_back(Image{k, n, w, h, art, st, Glyph::None, fill});
    };
    /* progress slider: channel pieces 9 x 13, thumbs */
    piece(Kind::Png, 340, 9, 13, Art::ChannelLeft);
    piece(Kind::Png, 343, 9, 13, Art::ChannelMiddle);
    piece(Kind::Png, 346, 9, 13, Art::ChannelRight);
    piece(Kind::Png, 345, 9, 13, Art::ChannelFilled);
    piece(Kind::Png, 350, 11, 11, Art::ThumbRound, State::Normal);
    piece(Kind::Png, 352, 11, 11, Art::ThumbRound, State::Pressed);
    /* volume slider: channel the size of the control, thumbs */
    piece(Kind::Png, 358, 82, 13, Art::Channel);
    piece(Kind::Png, 359, 9, 13, Art::ThumbTall, State::Normal);
    piece(Kind::Png, 361, 9, 13, Art::ThumbTall, State::Pressed);
    /* combo box face (bitmaps): left 2 x 28, middle 15 x 28, right with the arrow 20 x 28 */
    piece(Kind::Bitmap, 417, 2, 28, Art::ComboLeft);
    piece(Kind::Bitmap, 409, 15, 28, Art::ComboMiddle);
    piece(Kind::Bitmap, 408, 20, 28, Art::ComboRight);
    /* source text bar (bitmaps 419 at both ends, 418 tiled) */
    piece(Kind::Bitmap, 419, 4, 19, Art::TextBarEnd);
    piece(Kind::Bitmap, 418, 8, 19, Art::TextBarMiddle);
    /* menu item backgrounds 84 x 21 */
    piece(Kind::Png, 365, 84, 21, Art::MenuItem, State::Normal, kMenuItem);
    piece(Kind::Png, 367, 84, 21, Art::MenuItem, State::Pressed, kMenuSelected);
    /* edit-field frame of the login dialog: 252 x 18 grown by 4 left and right, 7 up and down */
    piece(Kind::Png, 386, 260, 32, Art::EditFrame);
    /* transport band details; 364 is also the title bar's icon bitmap */
    piece(Kind::Png, 364, 25, 20, Art::Speaker, State::Normal, kTransport);
    piece(Kind::Bitmap, 364, 25, 20, Art::Speaker, State::Normal, kTitle);
    piece(Kind::Png, 362, 14, 20, Art::Ornament, State::Normal, kTransport);
    /* start-up images: the logo and two emblems */
    piece(Kind::Png, 363, 360, 120, Art::Logo);
    piece(Kind::Png, 305, 64, 64, Art::Emblem, State::Normal);
    piece(Kind::Png, 307, 64, 64, Art::Emblem, State::Hover);
}

} // namespace

std::vector<Image> Catalog()
{
    std::vector<Image> out;
    AddButtons(out);
    AddBands(out);
    AddPieces(out);
    return out;
}

} // namespace skingen
