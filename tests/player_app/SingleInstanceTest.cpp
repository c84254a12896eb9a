/* Single instance: the lock, the user-only hand-over socket and a second start of the program. */
#include "app/SingleInstance.h"

#include "AppTestSupport.h"
#include "app/VeyVistrelApp.h"
#include "playlayer/FecViewController.h"

#include <QProcess>
#include <QProcessEnvironment>

#include <atomic>
#include <filesystem>
#include <sys/stat.h>
#include <thread>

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
    ASSERT_TRUE(first.Listen([&](const QByteArray &path) -> DWORD {
        received = path;
        ++requests;
        return 7;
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
    EXPECT_TRUE(first.waitForFinished(10000));
}

/* The running window as the program sets it up, and second starts of the real program. */
class SecondStartTest : public ::testing::Test {
protected:
    void SetUp() override
    {
        ASSERT_EQ(instance.TryLock(), CSingleInstance::LockResult::Acquired);
        dlg = MakeMainWindow();
        ASSERT_FALSE(dlg->IsEnded());
        ASSERT_TRUE(instance.Listen([this](const QByteArray &path) {
            ++requests;
            return CVeyVistrelApp::OnHandOver(*dlg, path);
        }));
    }

    /* Runs the program in `folder` with the arguments; its exit code, or -1. */
    int SecondStart(const QStringList &arguments, const QString &folder = QString())
    {
        QProcess process;
        process.setProgram(QString::fromStdString(PlayerProgram()));
        process.setArguments(arguments);
        if (!folder.isEmpty())
            process.setWorkingDirectory(folder);
        process.setProcessChannelMode(QProcess::ForwardedChannels);
        process.start();
        if (!process.waitForStarted(10000))
            return -1;
        // The running window answers from this event loop.
        if (!WaitFor([&] { return process.state() == QProcess::NotRunning; }, 60000))
            return -1;
        return process.exitStatus() == QProcess::NormalExit ? process.exitCode() : -1;
    }

    CSingleInstance instance{CSingleInstance::DefaultFolder(), "veyvistrel"};
    std::unique_ptr<CVeyVistrelDlg> dlg;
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

} // namespace
