/*
 * Gives the simulator its answers to the alarm-host commands in one of two roles. As an alarm
 * host, set and get handlers share one Kept object, so what a set stores is what a later get
 * returns; its lock guards them when requests overlap. As any other device, the whole command list
 * gets one fixed refusal and nothing is kept.
 */
#include "DevSimAlarmHostCommands.h"

#include <map>
#include <memory>
#include <mutex>
#include <vector>

namespace devsim {

namespace {

// Set and get command of each user record.
struct UserPair {
    // Both handlers of a pair are given the get command as their key, which is how a set and its
    // get meet in Kept::users.
    uint32_t set;
    uint32_t get;
};
constexpr UserPair kUserPairs[] = {{0x111223, 0x111224}, {0x111225, 0x111226}, {0x111227, 0x111228}};
constexpr uint32_t kReportModeSet = 0x111261;
constexpr uint32_t kReportModeGet = 0x111260;

// Every command of the alarm-host exports.
constexpr uint32_t kAlarmHostCommands[] = {
    0x1111D2, 0x1111D3, 0x111232, 0x111233, 0x111252, 0x111253, 0x111254, 0x111255, 0x111258, 0x111259,
    0x111262, 0x1111D9, 0x1111DA, 0x1111DB, 0x1111DC, 0x111234, 0x111239, 0x111244, 0x111222, 0x111231,
    0x11122B, 0x111230, 0x111223, 0x111224, 0x111225, 0x111226, 0x111227, 0x111228, 0x111260, 0x111261,
};

uint32_t IndexOf(const std::vector<uint8_t> &content) {
    // Content too short for an index word gives 0xFFFFFFFF instead of a read past its end.
    if (content.size() < 4) return 0xFFFFFFFFu;
    return (uint32_t)content[0] << 24 | (uint32_t)content[1] << 16 | (uint32_t)content[2] << 8 | content[3];
}

struct Kept {
    std::mutex lock;
    // The outer key keeps the kinds of user apart: index 2 under 0x111224 and index 2 under
    // 0x111226 are different records.
    std::map<uint32_t, std::map<uint32_t, std::vector<uint8_t>>> users;  // get command -> index -> record
    std::vector<uint8_t> reportModes = std::vector<uint8_t>(4, 0);
};

class UserSet : public Handler {
public:
    UserSet(std::shared_ptr<Kept> kept, uint32_t get) : m_kept(std::move(kept)), m_get(get) {}
    void OnRequest(const Request &request, Connection &connection) override {
        Reply reply;
        if (request.content.size() < 4) {
            reply.status = kStatusNotSupported;
        } else {
            std::lock_guard<std::mutex> guard(m_kept->lock);
            // The index word is cut off and a former record under the index is replaced. Content
            // 00 00 00 02 AA BB sent to 0x111223 stores AA BB in users[0x111224][2], and the get
            // returns just AA BB.
            m_kept->users[m_get][IndexOf(request.content)] =
                std::vector<uint8_t>(request.content.begin() + 4, request.content.end());
        }
        connection.SendReply(reply);
    }

private:
    std::shared_ptr<Kept> m_kept;
    uint32_t m_get;
};

class UserGet : public Handler {
public:
    UserGet(std::shared_ptr<Kept> kept, uint32_t get) : m_kept(std::move(kept)), m_get(get) {}
    void OnRequest(const Request &request, Connection &connection) override {
        Reply reply;
        {
            std::lock_guard<std::mutex> guard(m_kept->lock);
            // A reference into the shared map, so the lock must be held until the record is copied
            // into the reply. For a kind that was never set, operator[] creates an empty map and
            // the lookup ends in the refusal.
            const auto &records = m_kept->users[m_get];
            const auto it = records.find(IndexOf(request.content));
            if (it == records.end())
                reply.status = kStatusNotSupported;
            else
                reply.content = it->second;
        }
        connection.SendReply(reply);
    }

private:
    std::shared_ptr<Kept> m_kept;
    uint32_t m_get;
};

class ReportModes : public Handler {
public:
    ReportModes(std::shared_ptr<Kept> kept, bool set) : m_kept(std::move(kept)), m_set(set) {}
    void OnRequest(const Request &request, Connection &connection) override {
        Reply reply;
        {
            std::lock_guard<std::mutex> guard(m_kept->lock);
            // The list is kept as raw bytes, count word included, and replaced as a whole; a get
            // returns it unchanged.
            if (m_set)
                m_kept->reportModes = request.content;
            else
                reply.content = m_kept->reportModes;
        }
        connection.SendReply(reply);
    }

private:
    std::shared_ptr<Kept> m_kept;
    bool m_set;
};

}  // namespace

void InstallAlarmHostCommands(Simulator &simulator, bool alarmHost) {
    if (!alarmHost) {
        Reply refused;
        refused.status = kStatusNotSupported;
        // The list also holds the user and report-mode commands, so a device in this role refuses
        // those too.
        for (uint32_t command : kAlarmHostCommands) simulator.SetReply(command, refused);
        return;
    }
    // Made anew for each call, so two simulators never share records; the handlers' shared
    // pointers keep it alive after this function returns.
    auto kept = std::make_shared<Kept>();
    for (const UserPair &pair : kUserPairs) {
        simulator.SetHandler(pair.set, std::make_shared<UserSet>(kept, pair.get));
        simulator.SetHandler(pair.get, std::make_shared<UserGet>(kept, pair.get));
    }
    simulator.SetHandler(kReportModeSet, std::make_shared<ReportModes>(kept, true));
    simulator.SetHandler(kReportModeGet, std::make_shared<ReportModes>(kept, false));
}

}  // namespace devsim
