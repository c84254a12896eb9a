/*
 * Fixed-width integer and handle types shared by the public headers of
 * libbrevant, libglimra, liblexvane and the outside libraries.
 *
 * The integer names keep their historical widths on every platform:
 * LONG is always 32 bits (never `long`). Handles are opaque and pointer-sized.
 */
#ifndef VV_PLATFORM_TYPES_H
#define VV_PLATFORM_TYPES_H

#include <stdint.h>
#include <stddef.h>

typedef int32_t  BOOL;
typedef uint8_t  BYTE;
typedef uint16_t WORD;
typedef uint32_t DWORD;
typedef int32_t  LONG;
typedef uint32_t ULONG;
typedef int32_t  INT;
typedef uint32_t UINT;
typedef int16_t  SHORT;
typedef uint16_t USHORT;
typedef char     CHAR;
typedef uint8_t  UCHAR;
typedef int64_t  INT64;
typedef uint64_t UINT64;
typedef int64_t  LONGLONG;
typedef float    FLOAT;
typedef void    *LPVOID;
typedef void    *HANDLE;

/* Message arguments are pointer-sized, as are user values handed to callbacks. */
typedef uintptr_t WPARAM;
typedef intptr_t  LPARAM;
typedef intptr_t  LRESULT;

#ifndef TRUE
#define TRUE 1
#endif
#ifndef FALSE
#define FALSE 0
#endif

/* A window handle: registered with the window layer by a toolkit or a test. */
typedef struct VV_WINDOW *HWND;

/*
 * A drawing context handed to draw callbacks: a BGRA image the receiver may
 * paint on. Rows are `pitch` bytes apart; pixels are 4 bytes, B, G, R, A.
 */
typedef struct VV_DC {
    uint8_t *pixels;
    int32_t  pitch;
    int32_t  width;
    int32_t  height;
} VV_DC;
typedef VV_DC *HDC;

typedef struct VV_RECT {
    LONG left;
    LONG top;
    LONG right;
    LONG bottom;
} RECT;

typedef struct VV_POINT {
    LONG x;
    LONG y;
} POINT;

#if defined(__GNUC__)
#define VV_EXPORT __attribute__((visibility("default")))
#else
#define VV_EXPORT
#endif

/* Calling-convention marker kept for readability of the public headers. */
#define CALLBACK
#define WINAPI

#endif /* VV_PLATFORM_TYPES_H */
