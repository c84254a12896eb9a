/*
 * Checks the message layer that runs on top of Qt events: posting, removing waiting messages, the
 * thread queue, the pre-translate filter and timers with ids. A posted message waits until events
 * are processed, so the tests post first, call DeliverPosted and only then look at what was
 * recorded. Timers need a running event loop, which their test imitates by calling processEvents
 * repeatedly.
 */
#include "QtTestSupport.h"

#include <QApplication>
#include <QElapsedTimer>
#include <QKeyEvent>
#include <QLineEdit>

#include <gtest/gtest.h>

namespace {

TEST(Messages, PostedMessagesArriveLaterWithTheirArguments)
{
    MessageRecorder w;
    ASSERT_TRUE(VvPostMessage(&w, 0x28D1, 1046, 1234));
    EXPECT_TRUE(w.received.empty());
    DeliverPosted();
    ASSERT_EQ(w.received.size(), 1u);
    EXPECT_EQ(w.received[0].msg, 0x28D1u);
    EXPECT_EQ(w.received[0].wParam, 1046u);
    EXPECT_EQ(w.received[0].lParam, 1234);
}

TEST(Messages, DrainRemovesOnlyThatMessageForThatReceiver)
{
    MessageRecorder a;
    MessageRecorder b;
    VvPostMessage(&a, 0x28D1, 1, 10);
    VvPostMessage(&a, 0x28D1, 1, 11);
    VvPostMessage(&a, 0x28D2, 1, 12);
    VvPostMessage(&b, 0x28D1, 2, 13);
    // Both 0x28D1 messages for a go, whatever their arguments; its 0x28D2 and the 0x28D1 for b
    // must survive.
    VvRemovePostedMessages(&a, 0x28D1);
    DeliverPosted();
    ASSERT_EQ(a.received.size(), 1u);
    EXPECT_EQ(a.received[0].msg, 0x28D2u);
    ASSERT_EQ(b.received.size(), 1u);
    EXPECT_EQ(b.received[0].lParam, 13);
}

TEST(Messages, WithoutReceiverTheThreadQueueGetsTheMessage)
{
    std::vector<UINT> got;
    QObject::connect(VvThreadQueue::Current(), &VvThreadQueue::Message,
                     [&](UINT msg, WPARAM, LPARAM) { got.push_back(msg); });
    EXPECT_TRUE(VvPostMessage(nullptr, 0x65B, 0, 0));
    // An id above kMaxPostedMessage is refused, so the handler sees just the one message.
    EXPECT_FALSE(VvPostMessage(nullptr, kMaxPostedMessage + 1, 0, 0));
    DeliverPosted();
    ASSERT_EQ(got.size(), 1u);
    EXPECT_EQ(got[0], 0x65Bu);
}

TEST(Messages, PreTranslateSeesInputOfTheOwnerAndItsChildrenOnly)
{
    QWidget owner;
    QLineEdit child(&owner);
    QLineEdit stranger;
    int seen = 0;
    VvPreTranslateFilter filter(&owner, [&](QObject *, QEvent *e) {
        ++seen;
        // Returning true stops the event before it reaches the line edit, which is why the child's
        // text stays empty.
        return e->type() == QEvent::KeyPress; /* consume key presses */
    });
    QKeyEvent press(QEvent::KeyPress, Qt::Key_A, Qt::NoModifier, "a");
    QApplication::sendEvent(&child, &press);
    EXPECT_EQ(seen, 1);
    EXPECT_TRUE(child.text().isEmpty());
    QKeyEvent press2(QEvent::KeyPress, Qt::Key_B, Qt::NoModifier, "b");
    QApplication::sendEvent(&stranger, &press2);
    EXPECT_EQ(seen, 1);
    EXPECT_EQ(stranger.text(), QStringLiteral("b"));
}

TEST(Messages, TimersFireByIdUntilKilled)
{
    std::vector<UINT> fired;
    VvTimerSet timers([&](UINT id) { fired.push_back(id); });
    EXPECT_FALSE(timers.KillTimer(1));
    ASSERT_TRUE(timers.SetTimer(1, 5));
    QElapsedTimer clock;
    clock.start();
    // The time limit ends the loop if the timer never fires, so the test fails instead of hanging.
    while (fired.size() < 2 && clock.elapsed() < 5000)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    ASSERT_GE(fired.size(), 2u);
    EXPECT_EQ(fired[0], 1u);
    EXPECT_TRUE(timers.KillTimer(1));
    EXPECT_FALSE(timers.IsRunning(1));
    const size_t count = fired.size();
    QElapsedTimer pause;
    pause.start();
    // 50 ms is ten periods of the 5 ms timer, enough for a timer that survived KillTimer to show
    // itself.
    while (pause.elapsed() < 50)
        QApplication::processEvents(QEventLoop::AllEvents, 10);
    EXPECT_EQ(fired.size(), count);
}

} // namespace
