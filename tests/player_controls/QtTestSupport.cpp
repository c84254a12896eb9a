/*
 * Registers the Qt environment for the test program and implements the shared pixel counters and
 * message helpers.
 */
#include "QtTestSupport.h"

#include "common/QtTestEnvironment.h"

#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

// This initialiser runs before main, so the environment is registered in time for RUN_ALL_TESTS;
// googletest then owns and deletes it.
[[maybe_unused]] ::testing::Environment *const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment("test_player_controls",
                                                                QtTestEnvironment::Platform::Offscreen));

} // namespace

int CountColour(const QImage &img, const QRect &r, COLORREF c)
{
    int n = 0;
    // Clipping keeps pixel reads inside the image; a rectangle wholly outside it counts as 0.
    const QRect area = r.intersected(img.rect());
    for (int y = area.top(); y <= area.bottom(); ++y)
        for (int x = area.left(); x <= area.right(); ++x)
            n += Px(img, x, y) == c ? 1 : 0;
    return n;
}

int CountOther(const QImage &img, const QRect &r, COLORREF c)
{
    const QRect area = r.intersected(img.rect());
    return area.width() * area.height() - CountColour(img, area, c);
}

bool MessageRecorder::event(QEvent *e)
{
    // Messages are recorded and end here, while other events still need the normal widget
    // handling.
    if (const VvMessageEvent *m = VvMessageEvent::From(e)) {
        received.push_back(Msg{m->Msg(), m->WParam(), m->LParam()});
        return true;
    }
    return QWidget::event(e);
}

void DeliverPosted()
{
    QCoreApplication::sendPostedEvents();
    QCoreApplication::processEvents();
}
