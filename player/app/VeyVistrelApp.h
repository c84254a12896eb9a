/*
 * CVeyVistrelApp: the player's process entry. Refuses a second instance (that
 * start hands its file to the running one), fixes the user-interface language,
 * runs the main window and ends when it closes.
 */
#ifndef VV_PLAYER_VEYVISTREL_APP_H
#define VV_PLAYER_VEYVISTREL_APP_H

#include "app/StartOptions.h"
#include "gdi/VvGdi.h"
#include "VeyStrSrc.h"

#include <string>

/* The process's string source; its language is English (1033). */
CVeyStrSrc &PlayerStrings();
/* A text of the string source by number, as a Qt string. */
QString PlayerText(DWORD number);

class CVeyVistrelApp {
public:
    CVeyVistrelApp(int argc, char **argv);
    ~CVeyVistrelApp();
    CVeyVistrelApp(const CVeyVistrelApp &) = delete;
    CVeyVistrelApp &operator=(const CVeyVistrelApp &) = delete;

    /* The start-up steps; always FALSE (the process ends when the main window closes). */
    BOOL InitInstance();
    /* Hands this start's file to the running instance and activates its window. */
    void ActiveExistsWnd();
    void InitLanguage();

    /* The program's file name without folder and extension. */
    static std::string AppNameOf(const char *argv0);
    /* The file argument of a command line: the first argument that is not an option (empty when none). */
    static std::string ParseCommandLineFile(int argc, char **argv);
    /*
     * The live login a --live command line asks for, checked by the login
     * dialog's rules with the DefaultLoginPassword setting of `store` as its
     * password. False with `error` set to the dialog's text for the first
     * failing field.
     */
    static bool CheckStartLogin(const StartOptions &options, const std::string &password, LoginFields *login,
                                std::string *error);
    /* 0, or 2 after a command line the player does not take. */
    int ExitCode() const { return m_exitCode; }
    /* The base font of the main window: the system menu font with the face "Times New Roman". */
    static VvLogFont BaseMenuFont();

    const std::string &AppName() const { return m_appName; }
    const VvLogFont &SysMenuFont() const { return m_stSysInfo; }

private:
    int m_argc;
    char **m_argv;
    std::string m_appName;
    VvLogFont m_stSysInfo;
    WORD m_wUILanguage = 0;
    int m_exitCode = 0;
};

#endif /* VV_PLAYER_VEYVISTREL_APP_H */
