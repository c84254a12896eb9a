// The `devsim` program as a child process: started with its arguments, its
// listing ("devsim tcp <port>" ... "devsim ready") read back, its later output
// kept line by line for the tests to wait on, and stopped with SIGTERM.
#ifndef VV_TESTS_COMMON_DEVSIM_PROCESS_H
#define VV_TESTS_COMMON_DEVSIM_PROCESS_H

#include <errno.h>
#include <fcntl.h>
#include <signal.h>
#include <stdint.h>
#include <stdlib.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <condition_variable>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

class DevSimProcess {
public:
    DevSimProcess() = default;
    DevSimProcess(const DevSimProcess &) = delete;
    DevSimProcess &operator=(const DevSimProcess &) = delete;
    ~DevSimProcess() { Stop(); }

    // Starts `VV_BINARY_DIR/bin/devsim` with `args` and waits (at most
    // `timeoutMs`, as a failure guard) for "devsim ready". False with
    // `*error` (the output so far) when it ends or stays silent instead.
    bool Start(const std::vector<std::string> &args, std::string *error, uint32_t timeoutMs = 20000)
    {
        const std::string program = std::string(VV_BINARY_DIR) + "/bin/devsim";
        std::vector<std::string> words = {program};
        words.insert(words.end(), args.begin(), args.end());
        std::vector<char *> argv;
        for (std::string &w : words) argv.push_back(w.data());
        argv.push_back(nullptr);
        int out[2];
        if (pipe2(out, O_CLOEXEC) != 0) {
            *error = "pipe";
            return false;
        }
        m_pid = fork();
        if (m_pid == 0) {
            // Only async-signal-safe calls between fork and exec.
            dup2(out[1], 1);
            execv(argv[0], argv.data());
            _exit(127);
        }
        close(out[1]);
        if (m_pid < 0) {
            close(out[0]);
            *error = "fork";
            return false;
        }
        m_reader = std::thread([this, fd = out[0]] { ReadLines(fd); });
        if (!WaitForLine("devsim ready", timeoutMs)) {
            *error = "no listing from devsim: " + Output();
            return false;
        }
        m_port = (uint16_t)atoi(Value("devsim tcp ").c_str());
        m_rtspPort = (uint16_t)atoi(Value("devsim rtsp ").c_str());
        return true;
    }

    // SIGTERM, then the exit status (-1 when it did not end normally or never ran).
    int Stop()
    {
        int status = -1;
        if (m_pid > 0) {
            kill(m_pid, SIGTERM);
            int raw = 0;
            if (waitpid(m_pid, &raw, 0) == m_pid && WIFEXITED(raw)) status = WEXITSTATUS(raw);
            m_pid = -1;
        }
        if (m_reader.joinable()) m_reader.join();
        return status;
    }

    uint16_t Port() const { return m_port; }
    uint16_t RtspPort() const { return m_rtspPort; }

    // Waits until a line containing `text` was printed; false on time-out or end of output.
    bool WaitForLine(const std::string &text, uint32_t timeoutMs) const
    {
        std::unique_lock<std::mutex> guard(m_lock);
        return m_cond.wait_for(guard, std::chrono::milliseconds(timeoutMs), [&] { return Has(text) || m_ended; }) &&
               Has(text);
    }
    std::vector<std::string> Lines() const
    {
        std::lock_guard<std::mutex> guard(m_lock);
        return m_lines;
    }
    std::string Output() const
    {
        std::string all;
        for (const std::string &line : Lines()) all += line + "\n";
        return all;
    }

private:
    void ReadLines(int fd)
    {
        std::string pending;
        char buffer[4096];
        for (;;) {
            const ssize_t n = read(fd, buffer, sizeof buffer);
            if (n < 0 && errno == EINTR) continue;
            if (n <= 0) break;
            pending.append(buffer, (size_t)n);
            size_t end;
            while ((end = pending.find('\n')) != std::string::npos) {
                std::lock_guard<std::mutex> guard(m_lock);
                m_lines.push_back(pending.substr(0, end));
                pending.erase(0, end + 1);
                m_cond.notify_all();
            }
        }
        close(fd);
        std::lock_guard<std::mutex> guard(m_lock);
        m_ended = true;
        m_cond.notify_all();
    }
    // Callers hold m_lock.
    bool Has(const std::string &text) const
    {
        for (const std::string &line : m_lines)
            if (line.find(text) != std::string::npos) return true;
        return false;
    }
    // The rest of the first line that starts with `prefix`.
    std::string Value(const std::string &prefix) const
    {
        for (const std::string &line : Lines())
            if (line.compare(0, prefix.size(), prefix) == 0) return line.substr(prefix.size());
        return std::string();
    }

    pid_t m_pid = -1;
    std::thread m_reader;
    mutable std::mutex m_lock;
    mutable std::condition_variable m_cond;
    std::vector<std::string> m_lines;
    bool m_ended = false;
    uint16_t m_port = 0;
    uint16_t m_rtspPort = 0;
};

#endif
