// The test login secrets in a private (0600) copy: the library refuses a
// secrets file that others may read, and git checks files out as 0644.
#ifndef PRIVATE_SECRETS_H
#define PRIVATE_SECRETS_H

#include <stdlib.h>
#include <sys/stat.h>

#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>

class PrivateSecrets {
public:
    PrivateSecrets() {
        char pattern[] = "/tmp/brevant-test-XXXXXX";
        if (mkdtemp(pattern)) m_dir = pattern;
        m_path = m_dir + "/login_secrets.conf";
        std::ifstream in(std::string(VV_TEST_DATA_DIR) + "/login_secrets.conf");
        std::stringstream text;
        text << in.rdbuf();
        std::ofstream out(m_path);
        out << text.str();
        out.close();
        chmod(m_path.c_str(), 0600);
    }
    ~PrivateSecrets() {
        if (!m_dir.empty()) std::filesystem::remove_all(m_dir);
    }
    PrivateSecrets(const PrivateSecrets &) = delete;
    PrivateSecrets &operator=(const PrivateSecrets &) = delete;

    // The private folder (tests may put files of their own there) and the file.
    const std::string &Dir() const { return m_dir; }
    const std::string &Path() const { return m_path; }

private:
    std::string m_dir;
    std::string m_path;
};

#endif  // PRIVATE_SECRETS_H
