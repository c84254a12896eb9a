// The synthetic scene of the sample media: a box-shaped room whose floor, walls
// and ceiling carry a grid of numbered, coloured cells, seen through an
// equidistant fisheye lens (180 degrees across the circle) mounted on the
// ceiling (looking down), on a wall (looking into the room) or on the floor
// (looking up). Tests use the same description to know which colour a view
// aimed at a cell must show.
#pragma once

#include <cstdint>
#include <vector>

namespace mediagen {

enum class Mount { Ceiling, Wall, Floor };

struct Rgb {
    uint8_t r = 0, g = 0, b = 0;
};

// Surfaces of the room: 0 floor, 1 north wall (y = +W), 2 east wall (x = +W),
// 3 south wall (y = -W), 4 west wall (x = -W), 5 ceiling.
// Floor and ceiling have 8 x 8 cells, each wall 8 columns x 3 rows. Every
// surface is laid out as a person in the room sees it: columns run left to
// right and rows top to bottom, so the numbers read upright and increase to
// the right. Walls are seen facing them; the floor looking down with north
// ahead (row 0 at the north end); the ceiling looking up with north ahead
// (row 0 at the south end).
struct Cell {
    int surface = 0;
    int col = 0;
    int row = 0;
};

constexpr double kHalfWidth = 4.0;  // metres from the room's centre to each wall
constexpr double kHeight = 3.0;     // floor to ceiling

// The solid colour of a cell (the cell number is drawn in black in its top-left corner;
// the middle of the cell is plain).
Rgb CellColour(const Cell &cell);
int CellColumns(int surface);
int CellRows(int surface);

// Where the middle of the cell appears in the fisheye picture, as fractions of the
// picture (0..1); false when the lens does not see it.
bool CellCentreInPicture(Mount mount, const Cell &cell, double *x, double *y);

// The still fisheye picture (size x size, the circle inscribed), RGB, rows top first.
std::vector<Rgb> RenderFisheye(Mount mount, int size);

// A frame number is stamped into the top-left corner (outside the circle) as 10
// bits, most significant first, each a block of light or dark luma.
int FrameStampBlock(int size);  // block edge in pixels
void StampFrameNumber(std::vector<Rgb> &picture, int size, int number);
// Reads the stamp back from a luma plane; -1 when it cannot be read.
int ReadFrameNumber(const uint8_t *luma, int stride, int size);

}  // namespace mediagen
