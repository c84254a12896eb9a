/*
 * veyvistrel: the fisheye video player. Starts the application with the
 * English texts and shows the main window.
 */
#include "VeyStrSrc.h"

#include <QApplication>
#include <QWidget>

int main(int argc, char **argv)
{
    QApplication app(argc, argv);
    CVeyStrSrc strings;
    strings.fSetLangue(1033);

    QWidget mainWindow;
    mainWindow.setWindowTitle(QString::fromUtf8(strings.fGetString(60)));
    mainWindow.resize(1024, 768);
    mainWindow.show();
    return app.exec();
}
