/* Single instance: the lock, the user-only hand-over socket and a second start of the program. */
#include "app/SingleInstance.h"

#include "AppTestSupport.h"
#include "app/HandOverQueue.h"
#include "app/VeyVistrelApp.h"
#include "playlayer/FecViewController.h"

#include <QApplication>
#include <QDialog>
#include <QMessageBox>
#include <QProcess>
#include <QProcessEnvironment>
#include <QPushButton>
#include <QTest>
#include <QTimer>

#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <thread>
#include <vector>

#include <gtest/gtest.h>

namespace {

std::string Folder(const char *name)
{
    const std::string folder = TestFolder() + "/" + name;
    mkdir(folder.c_str(), 0700);
    return folder;
}

TEST(SingleInstanceTest, OnlyOneHolderOfTheLock)
{
    const std::string folder = Folder("lock");
    auto first = std::make_unique<CSingleInstance>(folder, "veyvistrel");
    EXPECT_EQ(first->TryLock(), CSingleInstance::LockResult::Acquired);
    CSingleInstance second(folder, "veyvistrel");
    EXPECT_EQ(second.TryLock(), CSingleInstance::LockResult::HeldByOther);
    first.reset();
    EXPECT_EQ(second.TryLock(), CSingleInstance::LockResult::Acquired);
}

TEST(SingleInstanceTest, FolderOthersCanReachIsNotUsed)
{
    const std::string folder = Folder("open");
    chmod(folder.c_str(), 0755);
    CSingleInstance instance(folder, "veyvistrel");
    EXPECT_EQ(instance.TryLock(), CSingleInstance::LockResult::Unavailable);
    EXPECT_FALSE(instance.HandOver("/x.mp4", nullptr));
}

TEST(SingleInstanceTest, HandOverCarriesThePathAndTheAnswer)
{
    const std::string folder = Folder("handover");
    CSingleInstance first(folder, "veyvistrel");
    ASSERT_EQ(first.TryLock(), CSingleInstance::LockResult::Acquired);
    CSingleInstance second(folder, "veyvistrel");
    EXPECT_FALSE(second.HandOver("/nobody/listens.mp4", nullptr));

    QByteArray received;
    int requests = 0;
    ASSERT_TRUE(first.Listen([&](const QByteArray &path, const CSingleInstance::Reply &reply) {
        received = path;
        ++requests;
        reply(7);
        reply(8); // only the first answer is sent
    }));
    struct stat st{};
    ASSERT_EQ(stat(first.SocketPath().c_str(), &st), 0);
    EXPECT_EQ(st.st_mode & 0777, 0600u);

    // A path with a blank and non-ASCII characters travels byte for byte, without a terminator.
    const std::string path = "/media/Vidéo clip.mp4";
    std::atomic<bool> done{false};
    bool ok = false;
    DWORD answer = 0;
    std::thread client([&] {
        ok = second.HandOver(path, &answer);
        done = true;
    });
    EXPECT_TRUE(WaitFor([&] { return done.load(); }));
    client.join();
    EXPECT_TRUE(ok);
    EXPECT_EQ(answer, 7u);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(received.toStdString(), path);

    first.StopListening();
    EXPECT_NE(stat(first.SocketPath().c_str(), &st), 0);
    EXPECT_FALSE(second.HandOver(path, nullptr));
}

TEST(SingleInstanceTest, SecondInstanceWaitsForALaterAnswerAndFailsWhenTheRequestIsDropped)
{
    const std::string folder = Folder("later");
    CSingleInstance first(folder, "veyvistrel");
    ASSERT_EQ(first.TryLock(), CSingleInstance::LockResult::Acquired);
    std::vector<CSingleInstance::Reply> replies;
    ASSERT_TRUE(first.Listen(
        [&](const QByteArray &, const CSingleInstance::Reply &reply) { replies.push_back(reply); }));

    struct Client {
        std::atomic<bool> done{false};
        bool ok = false;
        DWORD answer = 0;
        std::thread thread;
    };
    const CSingleInstance second(folder, "veyvistrel");
    auto start = [&](Client &c) {
        c.thread = std::thread([&second, &c] {
            c.ok = second.HandOver("/media/clip.mp4", &c.answer);
            c.done = true;
        });
    };
    Client answered, dropped;
    start(answered);
    ASSERT_TRUE(WaitFor([&] { return replies.size() == 1; }));
    start(dropped);
    ASSERT_TRUE(WaitFor([&] { return replies.size() == 2; }));
    // Neither has an answer yet, so both still wait.
    EXPECT_FALSE(answered.done);
    EXPECT_FALSE(dropped.done);

    replies[0](9);
    EXPECT_TRUE(WaitFor([&] { return answered.done.load(); }));
    answered.thread.join();
    EXPECT_TRUE(answered.ok);
    EXPECT_EQ(answered.answer, 9u);
    EXPECT_FALSE(dropped.done);

    replies.clear();
    EXPECT_TRUE(WaitFor([&] { return dropped.done.load(); }));
    dropped.thread.join();
    EXPECT_FALSE(dropped.ok);
}

TEST(FirstInstanceTest, TheProgramListensWhileItsWindowIsUp)
{
    QProcess first;
    first.setProgram(QString::fromStdString(PlayerProgram()));
    first.setArguments({QString::fromStdString(SampleMedia("ceiling_512.mp4"))});
    first.setProcessChannelMode(QProcess::ForwardedChannels);
    first.start();
    ASSERT_TRUE(first.waitForStarted(10000));
    CSingleInstance probe(CSingleInstance::DefaultFolder(), "veyvistrel");
    // The socket appears once the main window exists.
    ASSERT_TRUE(WaitFor([&] { return std::filesystem::exists(probe.SocketPath()); }, 60000));
    EXPECT_EQ(probe.TryLock(), CSingleInstance::LockResult::HeldByOther);
    DWORD answer = 99;
    EXPECT_TRUE(probe.HandOver(std::string(), &answer));
    EXPECT_EQ(answer, 0u);
    EXPECT_EQ(first.state(), QProcess::Running);
    first.kill();
    EXPECT_TRUE(first.waitForFinished(60000));
}

/* The running window as the program sets it up, and second starts of the real program. */
class SecondStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(instance.TryLock(), CSingleInstance::LockResult::Acquired);
        dlg = MakeMainWindow();
        ASSERT_FALSE(dlg->IsEnded());
        handOvers = std::make_unique<CHandOverQueue>(*dlg);
        ASSERT_TRUE(instance.Listen([this](const QByteArray &path, const CSingleInstance::Reply &reply) {
            ++requests;
            handOvers->Push(path, reply);
        }));
    }
    void TearDown() override
    {
        instance.StopListening();
        handOvers.reset();
    }

    /* Starts the program in `folder` with the arguments. */
    static std::unique_ptr<QProcess> StartSecond(const QStringList &arguments, const QString &folder = QString())
    {
        auto process = std::make_unique<QProcess>();
        process->setProgram(QString::fromStdString(PlayerProgram()));
        process->setArguments(arguments);
        if (!folder.isEmpty())
            process->setWorkingDirectory(folder);
        process->setProcessChannelMode(QProcess::ForwardedChannels);
        process->start();
        if (!process->waitForStarted(10000))
            ADD_FAILURE() << "the second start did not start";
        return process;
    }

    /* Waits for a started program to end; its exit code, or -1. */
    static int Finish(QProcess &process)
    {
        // The running window answers from this event loop.
        if (!WaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    /* Runs the program in `folder` with the arguments; its exit code, or -1. */
    static int SecondStart(const QStringList &arguments, const QString &folder = QString())
    {
        return Finish(*StartSecond(arguments, folder));
    }

    CSingleInstance instance{CSingleInstance::DefaultFolder(), "veyvistrel"};
    std::unique_ptr<CVeyVistrelDlg> dlg;
    std::unique_ptr<CHandOverQueue> handOvers;
    int requests = 0;
    ModalCatcher modals;
};

TEST_F(SecondStartTest, RelativeFileIsHandedOverAbsoluteAndPlays)
{
    const std::filesystem::path media = SampleMedia("ceiling_512.mp4");
    EXPECT_EQ(SecondStart({QStringLiteral("ceiling_512.mp4")}, QString::fromStdString(media.parent_path().string())),
              0);
    EXPECT_EQ(requests, 1);
    EXPECT_TRUE(modals.texts.isEmpty());
    EXPECT_EQ(dlg->GetCurFilePath(), media.string());
    ASSERT_NE(dlg->GetViewController(), nullptr);
    EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying);
}

TEST_F(SecondStartTest, WrongTypeIsRefusedByTheRunningWindow)
{
    EXPECT_EQ(SecondStart({QStringLiteral("/tmp/clip.avi")}), 0);
    EXPECT_EQ(requests, 1);
    EXPECT_EQ(modals.texts, QStringList{Text(56)});
    EXPECT_TRUE(dlg->GetCurFilePath().empty());
    EXPECT_EQ(dlg->GetViewController(), nullptr);
}

TEST_F(SecondStartTest, StartWithoutFileRestoresTheWindow)
{
    dlg->showMinimized();
    ASSERT_TRUE(dlg->isMinimized());
    EXPECT_EQ(SecondStart({}), 0);
    EXPECT_EQ(requests, 1);
    EXPECT_FALSE(dlg->isMinimized());
    EXPECT_TRUE(modals.texts.isEmpty());
}

TEST_F(SecondStartTest, FilesWaitBehindAnOpenMessageBoxThatStaysOnTop)
{
    const std::string media = SampleMedia("ceiling_512.mp4");
    // The window's own message box stays up until this test presses its button.
    modals.ignore = [](QDialog *d) {
        auto *box = qobject_cast<QMessageBox *>(d);
        return box != nullptr && box->text() == Text(82);
    };
    std::unique_ptr<QProcess> refused, opened;
    bool ranInBox = false;
    // Runs in the message box's own event loop, once the box shows.
    QTimer::singleShot(0, dlg.get(), [&] {
        auto *box = qobject_cast<QMessageBox *>(QApplication::activeModalWidget());
        if (box == nullptr) {
            ADD_FAILURE() << "no message box is open";
            return;
        }
        ranInBox = true;
        EXPECT_TRUE(QTest::qWaitForWindowExposed(box));
        const QPoint boxCentre = box->mapToGlobal(box->rect().center());
        EXPECT_EQ(QApplication::topLevelAt(boxCentre), box);

        // Two second starts, one after the other: a file of the wrong type, then a good one.
        // Their requests come and wait, and so do the second instances for their answers.
        refused = StartSecond({QStringLiteral("/tmp/clip.avi")});
        EXPECT_TRUE(WaitFor([&] { return handOvers->Pending() == 1; }, 60000));
        opened = StartSecond({QString::fromStdString(media)});
        EXPECT_TRUE(WaitFor([&] { return handOvers->Pending() == 2; }, 60000));
        EXPECT_EQ(requests, 2);
        // The window came to the front with the box above it, and the box has the keyboard.
        EXPECT_EQ(QApplication::topLevelAt(boxCentre), box);
        EXPECT_TRUE(WaitFor([&] { return QApplication::activeWindow() == box; }));
        EXPECT_TRUE(dlg->GetCurFilePath().empty());
        EXPECT_EQ(dlg->GetViewController(), nullptr);
        EXPECT_TRUE(modals.texts.isEmpty());
        EXPECT_EQ(refused->state(), QProcess::Running);
        EXPECT_EQ(opened->state(), QProcess::Running);

        QTest::mouseClick(box->button(QMessageBox::Ok), Qt::LeftButton);
    });
    dlg->ShowMessageText(82); // returns once the box is dismissed
    ASSERT_TRUE(ranInBox);
    ASSERT_NE(refused, nullptr);
    ASSERT_NE(opened, nullptr);

    // Now the requests are served in order: the wrong type is refused with its message, which
    // holds the good file back until it is closed; then that file opens. Both second starts end.
    EXPECT_EQ(Finish(*refused), 0);
    EXPECT_EQ(Finish(*opened), 0);
    EXPECT_EQ(handOvers->Pending(), 0u);
    EXPECT_EQ(modals.texts, QStringList{Text(56)});
    EXPECT_EQ(dlg->GetCurFilePath(), media);
    ASSERT_NE(dlg->GetViewController(), nullptr);
    EXPECT_EQ(dlg->GetViewController()->GetPlayState(), CFecViewController::kPlayPlaying);
}

} // namespace
