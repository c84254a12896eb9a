/*
 * Describes three kinds of host device by tables of command pairs and installs the tables that fit
 * the requested kind. Most records go through ConfigStore's own handlers, while alarm-host records
 * that share one command for reading and writing go through BothWayHandler into the same store.
 * The snap camera's tables also depend on the device version. HostDeviceLogin builds the matching
 * login answer, so both functions should be given the same kind and version.
 */
#include "DevSimConfigHost.h"

#include <vector>

namespace devsim {

namespace {

// A command of 0 means that the direction does not exist, and Install registers no handler for it.
// The flag says whether requests start with a 4-byte channel.
struct Pair {
    uint32_t get;
    uint32_t set;
    bool channel;
};

// Entries with get command 0 can be written but not read over the link; ConfigStore files what
// they carry under get command 0 and the channel.
constexpr Pair kMatrix[] = {
    {0x1111E0, 0x1111E1, false}, {0x1111E2, 0x1111E3, false}, {0x111205, 0x111206, true}, {0, 0x111313, true},
    {0x20010, 0x20011, true},    {0x210015, 0x210016, false}, {0x210017, 0x210018, true}, {0x210019, 0x210020, false},
    {0, 0x210012, false},        {0x210013, 0, true},         {0x111900, 0x111901, false}, {0x111902, 0, true},
    {0x111920, 0x111921, true},  {0x111930, 0, false},
    // 9009 and 9010: the condition's first word names the record.
    {0x11192E, 0, true},         {0x11192F, 0, true},
};

constexpr Pair kSnapFixed[] = {
    {0x20002, 0x20003, false},   {0x116103, 0x116104, false}, {0x111096, 0x111095, false}, {0x1110A0, 0x1110A1, true},
    {0x1110A2, 0x1110A3, true},  {0x1110A4, 0x1110A5, true},  {0x1110A6, 0x1110A7, true},  {0x1110A8, 0x1110A9, true},
    {0x1110AD, 0x1110AE, true},  {0x1110BA, 0x1110BB, false}, {0x20006, 0x20007, false},   {0x1110B7, 0x1110B8, false},
    {0x1110B9, 0, false},        {0x113001, 0x113002, false}, {0x113501, 0x113502, true},  {0x113503, 0x113504, true},
    {0x113507, 0, true},         {0x113505, 0x113506, false}, {0x300000, 0x300001, false},
};
// Records that carry the channel from version 3.0 build 2008-02-28 on.
constexpr Pair kSnapByVersion[] = {
    {0x1110AB, 0x1110AC, false}, {0x1110AF, 0x1110B1, false}, {0x1110B2, 0x1110B3, false}, {0x1110B4, 0x1110B5, false},
};
// Compared as one integer, so the version in the upper half outweighs the build in the lower half:
// 0x03010000 counts as newer and 0x0300209B as older.
constexpr uint32_t kChannelFromVersion = 0x0300209C;

constexpr Pair kAlarmHost[] = {
    {0x111220, 0x111221, true},  {0x11122D, 0x11122C, true},  {0x11122F, 0x11122E, true},  {0x1111D1, 0x1111D0, true},
    {0x11122A, 0x111229, true},  {0x1111D6, 0, false},        {0x1111D5, 0, false},        {0x1111D7, 0x1111D8, false},
    {0x111238, 0x111237, true},  {0x111242, 0x111243, true},  {0x111245, 0x111246, false}, {0x111250, 0x111251, true},
};
// One device command reads and writes these records.
constexpr Pair kAlarmHostBoth[] = {
    {0x11125A, 0, false}, {0x11125B, 0, false}, {0x11125C, 0, false}, {0x11125D, 0, false}, {0x11125E, 0, false},
    {0x11125F, 0, false}, {0x111263, 0, true},  {0x111264, 0, true},  {0x111265, 0, true},  {0x111266, 0, true},
    {0x111269, 0, true},  {0x11126A, 0, true},  {0x11126C, 0, true},  {0x11126D, 0, true},  {0x11126E, 0, true},
    {0x11126F, 0, false}, {0x111270, 0, false}, {0x111271, 0, true},
};

uint32_t ReadBE32(const uint8_t *p) {
    return (uint32_t)p[0] << 24 | (uint32_t)p[1] << 16 | (uint32_t)p[2] << 8 | (uint32_t)p[3];
}

// A record that one command reads (a request without a record) and writes
// (a request with one).
class BothWayHandler : public Handler {
public:
    BothWayHandler(std::shared_ptr<ConfigStore> store, bool channel) : m_store(std::move(store)), m_channel(channel) {}
    // The length decides the direction. With a channel, exactly 4 bytes is a get and 5 or more is
    // a set; without one, empty content is a get. A set with an empty record therefore cannot be
    // expressed. The store's methods do their own locking, and its scripted statuses and set
    // counts play no part here.
    void OnRequest(const Request &request, Connection &connection) override {
        Reply reply;
        const size_t skip = m_channel ? 4 : 0;
        if (request.content.size() < skip) {
            reply.status = 17;  // the channel is missing
        } else {
            // Reading the channel is safe from overrun because shorter content was turned away
            // above.
            const uint32_t channel = m_channel ? ReadBE32(request.content.data()) : 0;
            if (request.content.size() == skip)
                reply.content = m_store->Stored(request.command, channel);
            else
                m_store->Store(request.command, channel,
                               std::vector<uint8_t>(request.content.begin() + (long)skip, request.content.end()));
        }
        connection.SendReply(reply);
    }

private:
    std::shared_ptr<ConfigStore> m_store;
    bool m_channel;
};

// With fromPair true the table's own flags count and the channel argument is ignored; with false
// the argument replaces the flag for the whole table.
template <size_t N>
void Add(ConfigStore &store, const Pair (&pairs)[N], bool channel, bool fromPair = true) {
    for (const Pair &p : pairs) store.AddRecord(p.get, p.set, fromPair ? p.channel : channel);
}

}  // namespace

LoginConfig HostDeviceLogin(HostDeviceKind kind, uint32_t deviceVersion) {
    LoginConfig config;
    config.deviceVersion = deviceVersion;
    // The kinds differ in serial, channel count and type word; the three ability bytes are 0 for
    // each of them.
    switch (kind) {
        case HostDeviceKind::Matrix:
            config.content = LoginContentWithAbility("DEVSIM-MATRIX-01", 16, kMatrixDeviceType, 0, 0, 0);
            break;
        case HostDeviceKind::AlarmHost:
            config.content = LoginContentWithAbility("DEVSIM-ALARMHOST-01", 8, kAlarmHostDeviceType, 0, 0, 0);
            break;
        case HostDeviceKind::SnapCamera:
            config.content = LoginContentWithAbility("DEVSIM-SNAP-01", 1, kSnapCameraDeviceType, 0, 0, 0);
            break;
    }
    return config;
}

HostDeviceStores InstallHostDeviceConfig(HostDeviceKind kind, uint32_t deviceVersion, Simulator &simulator) {
    HostDeviceStores out;
    out.store = ConfigStore::Create();
    out.batches = BatchStore::Create();
    ConfigStore &store = *out.store;
    switch (kind) {
        case HostDeviceKind::Matrix:
            Add(store, kMatrix, false);
            // Wall scenes and wall outputs, named by one word each.
            out.batches->AddBatchRecord(0x11192C, 0x11192B, 4, 116);
            // Setting two such outputs takes 4 + 2 * 4 + 2 * 80 = 172 bytes of content.
            out.batches->AddBatchRecord(0x11192A, 0x111929, 4, 80);
            break;
        case HostDeviceKind::SnapCamera:
            Add(store, kSnapFixed, false);
            // From kChannelFromVersion on, the first 4 bytes of a request name the channel. Below
            // it they belong to the record, which is then kept under channel 0.
            Add(store, kSnapByVersion, deviceVersion >= kChannelFromVersion, false);
            // Video-trigger items named by 28-byte conditions.
            out.batches->AddBatchRecord(0x113509, 0x11350A, 28, 3496);
            break;
        // No batch lists are added for this kind, so its BatchStore is returned empty and
        // installing it registers nothing.
        case HostDeviceKind::AlarmHost: Add(store, kAlarmHost, false); break;
    }
    // Install registers the commands known at this moment, so the tables have to be added before
    // it.
    store.Install(simulator);
    out.batches->Install(simulator);
    // These commands bypass ConfigStore's handler, which tells a get from a set by the command and
    // would treat each request as a get. Their values still land in out.store under that command.
    if (kind == HostDeviceKind::AlarmHost) {
        for (const Pair &p : kAlarmHostBoth)
            simulator.SetHandler(p.get, std::make_shared<BothWayHandler>(out.store, p.channel));
    }
    return out;
}

std::string SnapCameraAbility(uint8_t form) {
    // Built with an explicit length because the record contains zero bytes.
    std::string record(40, '\0');
    // The last byte of a big-endian size word, 00 00 00 28 for 40 bytes.
    record[3] = 40;
    record[10] = (char)form;
    return record;
}

}  // namespace devsim
