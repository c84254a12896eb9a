/* Shared helpers of the application tests: the environment, modal-box capture and waits. */
#ifndef VV_TESTS_PLAYER_APP_SUPPORT_H
#define VV_TESTS_PLAYER_APP_SUPPORT_H

#include "mainwnd/VeyVistrelDlg.h"

#include <QObject>
#include <QString>
#include <QStringList>

#include <functional>
#include <memory>
#include <string>

/* The private folder of this test process (settings, runtime files, scratch files). */
const std::string &TestFolder();
/* A sample recording made by the media generator. */
std::string SampleMedia(const char *name);
/* The player program in the build tree. */
std::string PlayerProgram();

/* Waits (running the event loop) until the condition holds; false after the time-out. */
bool WaitFor(const std::function<bool()> &condition, int timeoutMs = 10000);

/*
 * Closes every modal dialog or message box as soon as it shows and records
 * its text (a message box's text, else the window title).
 */
class QDialog;

class ModalCatcher : public QObject {
public:
    ModalCatcher();
    ~ModalCatcher() override;
    QStringList texts;
    /* The informative text below each message box's text (empty for other dialogs). */
    QStringList details;
    /* Dialogs this catcher leaves alone (another helper handles them). */
    std::function<bool(QDialog *)> ignore;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;
};

/* Collects the debug trace lines while it lives. */
class TraceCapture {
public:
    TraceCapture();
    ~TraceCapture();
    int Count(const std::string &line) const;
    std::vector<std::string> Lines() const;
};

/* The main window built for a test, shown on the virtual X server. */
std::unique_ptr<CVeyVistrelDlg> MakeMainWindow(const std::string &openFile = std::string());

/* The text of a string by number. */
QString Text(DWORD number);

#endif
