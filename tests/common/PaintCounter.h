// Counts the paint events a widget receives, as an event filter installed on it:
// the player tests wait for a paint instead of a moment.
#ifndef PAINT_COUNTER_H
#define PAINT_COUNTER_H

#include <QEvent>
#include <QObject>

class PaintCounter : public QObject {
public:
    int paints = 0;

protected:
    bool eventFilter(QObject *, QEvent *event) override
    {
        if (event->type() == QEvent::Paint)
            ++paints;
        return false;
    }
};

#endif
