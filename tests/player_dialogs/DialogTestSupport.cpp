#include "DialogTestSupport.h"

#include <QApplication>
#include <QCoreApplication>
#include <QElapsedTimer>
#include <QThread>

#include <gtest/gtest.h>

#include <memory>

namespace {

// Every test of this binary runs inside one QApplication on the private virtual X server.
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        static int argc = 1;
        static char name[] = "test_player_dialogs";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
    }
    void TearDown() override { m_app.reset(); }

private:
    std::unique_ptr<QApplication> m_app;
};

[[maybe_unused]] ::testing::Environment *const kQtEnvironment =
    ::testing::AddGlobalTestEnvironment(new QtEnvironment);

} // namespace

// The session-bus library that the X platform plugin loads keeps one buffer until the process ends.
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }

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
        if (timer.elapsed() > timeoutMs)
            return condition();
        QCoreApplication::processEvents(QEventLoop::AllEvents, 20);
        QThread::msleep(2);
    }
    return true;
}

namespace {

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

} // namespace

void ExpectStripPaintsSettle(QWidget &topStrip, QWidget &bottomStrip)
{
    PaintCounter top;
    PaintCounter bottom;
    topStrip.installEventFilter(&top);
    bottomStrip.installEventFilter(&bottom);
    topStrip.update();
    bottomStrip.update();
    EXPECT_TRUE(ProcessUntil([&] { return top.paints > 0 && bottom.paints > 0; }, 10000));
    for (int round = 0; round < 100; ++round)
        QCoreApplication::processEvents();
    EXPECT_LE(top.paints, 3);
    EXPECT_LE(bottom.paints, 3);
    topStrip.removeEventFilter(&top);
    bottomStrip.removeEventFilter(&bottom);
}
