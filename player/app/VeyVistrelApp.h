/*
 * CVeyVistrelApp: the player's process entry. Refuses a second instance (that
 * start hands its file to the running one), fixes the user-interface language,
 * runs the main window and ends when it closes.
 */
#ifndef VV_PLAYER_VEYVISTREL_APP_H
#define VV_PLAYER_VEYVISTREL_APP_H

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
    /* The file argument of a command line: the first argument not starting with '-' (empty when none). */
    static std::string ParseCommandLineFile(int argc, char **argv);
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
};

#endif /* VV_PLAYER_VEYVISTREL_APP_H */
