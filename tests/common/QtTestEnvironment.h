/* One QApplication for all the tests of a binary: made before the first test, ended after the last.
 * A test binary registers it once, in one of its own sources:
 *   [[maybe_unused]] ::testing::Environment *const kQtEnvironment =
 *       ::testing::AddGlobalTestEnvironment(new QtTestEnvironment("test_name"));  */
#ifndef VV_TESTS_COMMON_QT_TEST_ENVIRONMENT_H
#define VV_TESTS_COMMON_QT_TEST_ENVIRONMENT_H

#include <gtest/gtest.h>

#include <memory>
#include <string>

class QApplication;

class QtTestEnvironment : public ::testing::Environment {
public:
    /* Where the application's windows go: the display the binary runs against (a private virtual
     * X server for the window tests), or Qt's offscreen platform. */
    enum class Platform { Display, Offscreen };

    /* name: the program name the application is given. */
    explicit QtTestEnvironment(std::string name, Platform platform = Platform::Display);
    ~QtTestEnvironment() override;

    void SetUp() override;
    void TearDown() override;

private:
    std::string m_name;
    Platform m_platform;
    int m_argc = 1;
    char *m_argv[2] = {nullptr, nullptr};
    std::unique_ptr<QApplication> m_app;
};

#endif
