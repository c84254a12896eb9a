/*
 * Sets up one QApplication for the whole test binary and gives the tests their window, waits and
 * recordings of what the player shows and traces. The environment registers itself during static
 * initialisation, before the tests run, and points settings and runtime files into the folder that
 * TestFolder makes on its first call. Modal boxes are caught by an event filter on the
 * application, so that filter needs the QApplication to exist. Trace lines go through a single
 * sink into one buffer under a lock, which the captures share.
 */
#include "AppTestSupport.h"

#include "app/VeyVistrelApp.h"
#include "playlayer/DebugTrace.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QTest>
#include <QTimer>

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <mutex>
#include <unistd.h>

namespace {

std::string MakeTestFolder()
{
    // mkdtemp writes the final name over the X characters, so this must be a writable array; the
    // result points into it and is copied before the array goes away.
    char pattern[] = "/tmp/vv-player-app.XXXXXX";
    const char *dir = mkdtemp(pattern);
    return dir != nullptr ? std::string(dir) : std::string("/tmp");
}

/* Every test of this binary runs inside one QApplication on the private X server,
 * with its own settings and runtime folders and the silent sound device. */
class AppEnvironment : public ::testing::Environment {
public:
    void SetUp() override
    {
        // The variables must be in place before the QApplication is built and before a test starts
        // a program, which inherits them.
        setenv("XDG_CONFIG_HOME", (TestFolder() + "/config").c_str(), 1);
        setenv("XDG_RUNTIME_DIR", TestFolder().c_str(), 1);
        setenv("VIDMO_SOUND_DEVICE", "null", 1);
        // QApplication keeps references to argc and argv for its whole life, so they are static
        // and not locals of SetUp.
        static int argc = 1;
        static char name[] = "test_player_app";
        static char *argv[] = {name, nullptr};
        m_app = std::make_unique<QApplication>(argc, argv);
        // Tests close their main windows one after another; the last one closing must not quit the
        // application for the next test.
        QApplication::setQuitOnLastWindowClosed(false);
    }
    void TearDown() override
    {
        // Objects given to deleteLater are still waiting in the event queue; they are deleted
        // here, while the application still exists.
        QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
        m_app.reset();
        std::string cmd = "rm -rf '" + TestFolder() + "'";
        if (std::system(cmd.c_str()) != 0)
            std::fprintf(stderr, "cannot remove %s\n", TestFolder().c_str());
    }

private:
    std::unique_ptr<QApplication> m_app;
};

// googletest takes ownership of the environment and deletes it, hence the bare new.
[[maybe_unused]] ::testing::Environment *const kAppEnvironment =
    ::testing::AddGlobalTestEnvironment(new AppEnvironment);

std::mutex g_traceLock;
std::vector<std::string> g_trace;

void TraceSink(void *, const char *text)
{
    std::lock_guard<std::mutex> lock(g_traceLock);
    g_trace.emplace_back(text);
}

// The build folder is given relative to the test's working folder; the programs these tests start run in
// other folders and the player names its files by full paths, so the tests use full paths too.
std::string InBuildFolder(const std::string &path)
{
    // weakly_canonical accepts a path whose last parts do not exist, so a file that was not built
    // still gives a full path to report.
    return std::filesystem::weakly_canonical(std::string(VV_BINARY_DIR) + "/" + path).string();
}

} // namespace

const std::string &TestFolder()
{
    static const std::string folder = MakeTestFolder();
    return folder;
}

std::string SampleMedia(const char *name) { return InBuildFolder(std::string("media/") + name); }

std::string PlayerProgram() { return InBuildFolder("player/veyvistrel"); }

bool WaitFor(const std::function<bool()> &condition, int timeoutMs)
{
    return QTest::qWaitFor(condition, timeoutMs);
}

ModalCatcher::ModalCatcher() { qApp->installEventFilter(this); }

ModalCatcher::~ModalCatcher() { qApp->removeEventFilter(this); }

bool ModalCatcher::eventFilter(QObject *watched, QEvent *event)
{
    if (event->type() == QEvent::Show) {
        auto *dialog = qobject_cast<QDialog *>(watched);
        if (dialog != nullptr && dialog->isModal() && !(ignore && ignore(dialog))) {
            auto *box = qobject_cast<QMessageBox *>(dialog);
            texts.push_back(box != nullptr ? box->text() : dialog->windowTitle());
            details.push_back(box != nullptr ? box->informativeText() : QString());
            // The Show event comes while the dialog is still opening, so the reject waits for the
            // next pass of the event loop. With the dialog as context, the call is dropped if the
            // dialog is deleted first.
            QTimer::singleShot(0, dialog, [dialog] { dialog->reject(); });
        }
    }
    return false;
}

TraceCapture::TraceCapture()
{
    // Starting a capture empties the shared buffer, and ending one removes the sink, so only one
    // capture can be alive at a time.
    std::lock_guard<std::mutex> lock(g_traceLock);
    g_trace.clear();
    SetDebugTraceSink(&TraceSink, nullptr);
}

TraceCapture::~TraceCapture() { SetDebugTraceSink(nullptr, nullptr); }

int TraceCapture::Count(const std::string &line) const
{
    std::lock_guard<std::mutex> lock(g_traceLock);
    int n = 0;
    // Whole lines are compared, including the newline at the end, so callers must pass it too.
    for (const std::string &l : g_trace)
        n += l == line ? 1 : 0;
    return n;
}

std::vector<std::string> TraceCapture::Lines() const
{
    std::lock_guard<std::mutex> lock(g_traceLock);
    return g_trace;
}

std::unique_ptr<CVeyVistrelDlg> MakeMainWindow(const std::string &openFile)
{
    auto dlg = std::make_unique<CVeyVistrelDlg>();
    // The file has to be named before Create. If Create fails, the window is still returned, not
    // shown, so callers never get null.
    dlg->SetOpenFile(openFile);
    dlg->move(0, 0);
    if (dlg->Create()) {
        dlg->show();
        if (!QTest::qWaitForWindowExposed(dlg.get()))
            ADD_FAILURE() << "the main window was not shown";
    }
    return dlg;
}

QString Text(DWORD number) { return PlayerText(number); }
