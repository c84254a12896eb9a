/*
 * Process entry: single instance, language, main window.
 */
#include "app/VeyVistrelApp.h"

#include "app/HandOverQueue.h"
#include "app/SettingsStore.h"
#include "app/SingleInstance.h"
#include "mainwnd/VeyVistrelDlg.h"
#include "playlayer/DebugTrace.h"
#include "VeyStrSrc.h"

#include <QApplication>

#include <clocale>
#include <cstdio>
#include <cstring>
#include <filesystem>

namespace {
constexpr WORD kLangEnglishPrimary = 9;
constexpr WORD kLangEnglishUS = 1033;
} // namespace

CVeyStrSrc &PlayerStrings()
{
    // Initialised once, on first use, with the language set before any caller can look up a text.
    // The inner object is static too, so the stored pointer stays valid after the lambda returns.
    static CVeyStrSrc *strings = [] {
        static CVeyStrSrc source;
        source.fSetLangue(kLangEnglishUS);
        return &source;
    }();
    return *strings;
}

QString PlayerText(DWORD number) { return QString::fromUtf8(PlayerStrings().fGetString(number)); }

CVeyVistrelApp::CVeyVistrelApp(int argc, char **argv)
    : m_argc(argc), m_argv(argv), m_appName(AppNameOf(argc > 0 ? argv[0] : nullptr))
{
}

CVeyVistrelApp::~CVeyVistrelApp() = default;

std::string CVeyVistrelApp::AppNameOf(const char *argv0)
{
    std::string name = argv0 != nullptr ? argv0 : "";
    const size_t slash = name.rfind('/');
    if (slash != std::string::npos)
        name = name.substr(slash + 1);
    // Only the last extension goes: "/opt/a.b.bin" gives "a.b". A dot in first place is kept, so
    // ".player" stays whole, and a path ending in '/' leaves nothing and gets the default name.
    const size_t dot = name.rfind('.');
    if (dot != std::string::npos && dot > 0)
        name = name.substr(0, dot);
    return name.empty() ? std::string("veyvistrel") : name;
}

std::string CVeyVistrelApp::ParseCommandLineFile(int argc, char **argv)
{
    StartOptions options;
    std::string error;
    // The result is ignored on purpose of the return value: a file read before the parser stopped
    // at an error is still in options.
    ParseStartOptions(argc, argv, &options, &error);
    return options.file;
}

bool CVeyVistrelApp::CheckStartLogin(const StartOptions &options, const std::string &password, LoginFields *login,
                                     std::string *error)
{
    *login = options.login;
    // Set before the check because the validation covers the whole set of fields, and
    // options.login carries no password. A non-zero result doubles as the number of the text to
    // show.
    login->password = password;
    const DWORD failure = ValidateLoginFields(*login);
    if (failure == 0)
        return true;
    *error = PlayerStrings().fGetString(failure);
    return false;
}

VvLogFont CVeyVistrelApp::BaseMenuFont()
{
    VvLogFont font = GetMenuFont();
    font.face = QStringLiteral("Times New Roman");
    return font;
}

void CVeyVistrelApp::InitLanguage()
{
    // The system's language is read and not used: the player always shows its English texts.
    (void)std::setlocale(LC_MESSAGES, nullptr);
    m_wUILanguage = kLangEnglishPrimary;
    PlayerStrings().fSetLangue(kLangEnglishUS);
    m_stSysInfo = BaseMenuFont();
}

void CVeyVistrelApp::ActiveExistsWnd()
{
    CSingleInstance instance(CSingleInstance::DefaultFolder(), m_appName);
    std::string file = ParseCommandLineFile(m_argc, m_argv);
    DebugTrace("vtrace::ActiveExistsWnd CCommandLineInfo%s\n", file.c_str());
    if (!file.empty()) {
        // A relative path means something only in this process's working directory, and the
        // running instance may have another. If resolving fails, the path is sent as typed.
        std::error_code error;
        const std::filesystem::path absolute = std::filesystem::absolute(file, error);
        if (!error)
            file = absolute.string();
    }
    // Activates the running window; the file goes with it when there is one. No window: nothing happens.
    DWORD answer = 0;
    instance.HandOver(file, &answer);
}

BOOL CVeyVistrelApp::InitInstance()
{
    // Declared first so that it is destroyed last: the lock stays held until the dialog and the
    // application object are gone.
    CSingleInstance instance(CSingleInstance::DefaultFolder(), m_appName);
    const CSingleInstance::LockResult lock = instance.TryLock();
    // Decided before QApplication exists, so a second start hands over its file without setting up
    // a user interface.
    if (lock == CSingleInstance::LockResult::HeldByOther) {
        ActiveExistsWnd();
        return FALSE;
    }
    if (lock == CSingleInstance::LockResult::Unavailable)
        DebugTrace("vtrace::InitInstance single-instance guard unavailable\n");

    // QApplication keeps references to the argument count and array, so both must outlive it; as
    // members of this object they do.
    QApplication application(m_argc, m_argv);
    // The window hides to the tray and message boxes come and go: only the main window ends the program.
    QApplication::setQuitOnLastWindowClosed(false);
    InitLanguage();
    // Qt has taken its own options out of the argument list by now.
    StartOptions options;
    std::string error;
    LoginFields login;
    bool usable = ParseStartOptions(m_argc, m_argv, &options, &error);
    // The password setting is read only for a live start; a plain file start leaves login at its
    // initial values.
    if (usable && options.live)
        usable = CheckStartLogin(options, CSettingsStore().GetDefaultLoginPassword(), &login, &error);
    if (!usable) {
        std::fprintf(stderr, "%s: %s\nUsage: %s [FILE]\n       %s --live ADDRESS [--port N] [--user NAME] [--channel N]\n",
                     m_appName.c_str(), error.c_str(), m_appName.c_str(), m_appName.c_str());
        // InitInstance returns FALSE on every path, so this code is what tells a refused command
        // line from a normal end.
        m_exitCode = 2;
        return FALSE;
    }
    {
        CVeyVistrelDlg dialog;
        dialog.SetOpenFile(options.file);
        if (options.live)
            dialog.SetOpenLive(login);
        // Declared after the dialog it refers to, so it is destroyed before it.
        CHandOverQueue handOvers(dialog);
        // Without the lock this process does not listen, and the player still runs with its
        // window.
        if (lock == CSingleInstance::LockResult::Acquired) {
            instance.Listen([&handOvers](const QByteArray &path, const CSingleInstance::Reply &reply) {
                handOvers.Push(path, reply);
            });
        }
        dialog.DoModal();
        // The handler holds a reference to handOvers, so listening has to end before this scope
        // closes.
        instance.StopListening();
    }
    // Objects handed to deleteLater have no event loop left to delete them. This does it while the
    // application object still exists.
    QCoreApplication::sendPostedEvents(nullptr, QEvent::DeferredDelete);
    return FALSE;
}
