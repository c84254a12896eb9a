#include "RowWorkers.h"

#include <sched.h>

#include <algorithm>
#include <atomic>
#include <condition_variable>
#include <deque>
#include <memory>
#include <mutex>
#include <thread>
#include <vector>

namespace glimra {
namespace {

// One call's pieces. Workers and the caller take pieces by number; the caller
// waits until the last piece is reported done.
struct Job {
    const std::function<void(size_t)> *fn = nullptr;
    size_t pieces = 0;
    std::atomic<size_t> next{0};
    size_t done = 0;  // guarded by mutex
    std::mutex mutex;
    std::condition_variable finished;

    // Works on pieces until none is left; true when this thread took any.
    void Work() {
        size_t mine = 0;
        for (size_t i; (i = next.fetch_add(1)) < pieces; ++mine) (*fn)(i);
        if (mine == 0) return;
        std::lock_guard<std::mutex> guard(mutex);
        done += mine;
        if (done == pieces) finished.notify_all();
    }
};

class Workers {
public:
    static Workers &Instance() {
        // Lives until the process ends: the threads are detached from no
        // object that could be destroyed while they wait.
        static Workers *workers = new Workers();
        return *workers;
    }

    size_t Threads() const { return threads_ + 1; }

    void Run(size_t pieces, const std::function<void(size_t)> &fn) {
        if (pieces == 0) return;
        if (pieces == 1 || threads_ == 0) {
            for (size_t i = 0; i < pieces; ++i) fn(i);
            return;
        }
        auto job = std::make_shared<Job>();
        job->fn = &fn;
        job->pieces = pieces;
        {
            std::lock_guard<std::mutex> guard(mutex_);
            queue_.push_back(job);
        }
        // As many workers as there are pieces beyond the caller's own.
        if (pieces - 1 >= threads_)
            wake_.notify_all();
        else
            for (size_t i = 0; i + 1 < pieces; ++i) wake_.notify_one();
        job->Work();
        {
            std::unique_lock<std::mutex> lock(job->mutex);
            job->finished.wait(lock, [&] { return job->done == job->pieces; });
        }
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = std::find(queue_.begin(), queue_.end(), job);
        if (it != queue_.end()) queue_.erase(it);
    }

private:
    Workers() {
        threads_ = std::min<size_t>(UsableProcessors() - 1, 15);
        for (size_t i = 0; i < threads_; ++i) std::thread([this] { Loop(); }).detach();
    }

    // The processors this process may run on: a process held to some of the machine's cores starts
    // no more workers than it can run at once.
    static unsigned UsableProcessors() {
        cpu_set_t set;
        CPU_ZERO(&set);
        if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0) return unsigned(CPU_COUNT(&set));
        return std::max(1u, std::thread::hardware_concurrency());
    }

    void Loop() {
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return HasOpenJob(); });
            std::shared_ptr<Job> job = OpenJob();
            lock.unlock();
            job->Work();
            lock.lock();
        }
    }

    // A job with pieces not yet taken; finished ones are dropped from the queue.
    bool HasOpenJob() {
        while (!queue_.empty() && queue_.front()->next.load() >= queue_.front()->pieces) queue_.pop_front();
        return !queue_.empty();
    }
    std::shared_ptr<Job> OpenJob() { return queue_.front(); }

    size_t threads_ = 0;
    std::mutex mutex_;
    std::condition_variable wake_;
    std::deque<std::shared_ptr<Job>> queue_;
};

}  // namespace

void RunPieces(size_t pieces, const std::function<void(size_t)> &fn) { Workers::Instance().Run(pieces, fn); }

size_t PieceThreads() { return Workers::Instance().Threads(); }

}  // namespace glimra
