#include "playlayer/UserMessage.h"

#include "playlayer/DebugTrace.h"

#include <mutex>

namespace {

struct MessageTarget {
    std::mutex lock;
    UserMessageSink sink = nullptr;
    void *user = nullptr;
};

// Process-wide, as the message boxes it stands for.
MessageTarget &Target()
{
    static MessageTarget target;
    return target;
}

} // namespace

void ShowUserMessage(DWORD textNumber, const std::string &detail)
{
    UserMessageSink sink;
    void *user;
    {
        MessageTarget &target = Target();
        std::lock_guard<std::mutex> guard(target.lock);
        sink = target.sink;
        user = target.user;
    }
    // The sink may show a modal box: it runs without the lock.
    if (sink) {
        sink(user, textNumber, detail.c_str());
    } else if (detail.empty()) {
        DebugTrace("vtrace::UserMessage %u\n", textNumber);
    } else {
        DebugTrace("vtrace::UserMessage %u %s\n", textNumber, detail.c_str());
    }
}

void SetUserMessageSink(UserMessageSink sink, void *user)
{
    MessageTarget &target = Target();
    std::lock_guard<std::mutex> guard(target.lock);
    target.sink = sink;
    target.user = user;
}
