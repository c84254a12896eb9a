/* Shared helpers of the control-kit tests: an offscreen application and pixel helpers. */
#ifndef VV_TESTS_PLAYER_CONTROLS_SUPPORT_H
#define VV_TESTS_PLAYER_CONTROLS_SUPPORT_H

#include "gdi/VvGdi.h"
#include "msg/VvMessage.h"

#include <QImage>
#include <QObject>
#include <QWidget>

#include <vector>

/* The pixel colour at (x, y) as a COLORREF. */
inline COLORREF Px(const QImage &img, int x, int y) { return FromQRgb(img.pixel(x, y)); }

/* A solid bitmap. */
inline QImage Solid(int w, int h, COLORREF c)
{
    QImage img = CreateBitmap(w, h);
    img.fill(ToQRgb(c));
    return img;
}

/* Counts pixels of one colour inside a rectangle. */
int CountColour(const QImage &img, const QRect &r, COLORREF c);
/* Counts pixels inside a rectangle that differ from a colour. */
int CountOther(const QImage &img, const QRect &r, COLORREF c);

/* Records the posted messages it receives. */
class MessageRecorder : public QWidget {
public:
    struct Msg {
        UINT msg;
        WPARAM wParam;
        LPARAM lParam;
    };
    std::vector<Msg> received;

protected:
    bool event(QEvent *e) override;
};

/* Delivers every posted event that is waiting. */
void DeliverPosted();

#endif
