#include "QtTestSupport.h"

#include <QApplication>
#include <QCoreApplication>

#include <gtest/gtest.h>

#include <memory>

namespace {

/* Every test of this binary runs inside one QApplication on the offscreen platform. */
class QtEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        qputenv("QT_QPA_PLATFORM", "offscreen");
        static int argc = 1;
        static char name[] = "test_player_controls";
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

int CountColour(const QImage &img, const QRect &r, COLORREF c)
{
    int n = 0;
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
