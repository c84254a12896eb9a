#include "common/QtTestEnvironment.h"

#include <QApplication>
#include <QByteArray>

#include <utility>

QtTestEnvironment::QtTestEnvironment(std::string name, Platform platform)
    : m_name(std::move(name)), m_platform(platform)
{
    m_argv[0] = m_name.data();
}

QtTestEnvironment::~QtTestEnvironment() = default;

void QtTestEnvironment::SetUp()
{
    if (m_platform == Platform::Offscreen)
        qputenv("QT_QPA_PLATFORM", "offscreen");
    m_app = std::make_unique<QApplication>(m_argc, m_argv);
}

void QtTestEnvironment::TearDown() { m_app.reset(); }

/* The session-bus library that the X platform plugin loads keeps one buffer until the process ends;
 * suppressed here too so that a binary run on its own, without the suppression files, stays clean. */
extern "C" const char *__lsan_default_suppressions() { return "leak:libdbus-1.so\n"; }
