/*
 * Registers the Qt environment for the test program and holds what the dialog tests share.
 * ProcessUntil turns the event loop until a condition holds, and ExpectStripPaintsSettle uses it
 * to wait for the first repaint of both strips before it counts the rest. The string source is
 * built once and shared by the tests.
 */
#include "DialogTestSupport.h"

#include "common/QtTestEnvironment.h"

#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

#include "common/PaintCounter.h"

namespace {

// Initialising this variable registers the environment before the tests run. Googletest owns the
// object.
[[maybe_unused]] ::testing::Environment *const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtTestEnvironment("test_player_dialogs"));

} // namespace

CVeyStrSrc &EnglishStrings()
{
    static CVeyStrSrc strings;
    static const bool english = [] {
        strings.fSetLangue(1033);
        return true;
    }();
    (void)english;
    return strings;
}

bool ProcessUntil(const std::function<bool()> &condition, int timeoutMs)
{
    QElapsedTimer timer;
    timer.start();
    while (!condition()) {
        // The condition is asked once more, as it may have become true since the loop last tested
        // it.
        if (timer.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

void ExpectStripPaintsSettle(QWidget &topStrip, QWidget &bottomStrip)
{
    PaintCounter top;
    PaintCounter bottom;
    topStrip.installEventFilter(&top);
    bottomStrip.installEventFilter(&bottom);
    topStrip.update();
    bottomStrip.update();
    EXPECT_TRUE(ProcessUntil([&] { return top.paints > 0 && bottom.paints > 0; }, 60000));
    for (int round = 0; round < 100; ++round)
        QCoreApplication::processEvents();
    // A few paints are allowed; a loop would add more with the 100 rounds.
    EXPECT_LE(top.paints, 3);
    EXPECT_LE(bottom.paints, 3);
    topStrip.removeEventFilter(&top);
    bottomStrip.removeEventFilter(&bottom);
}
