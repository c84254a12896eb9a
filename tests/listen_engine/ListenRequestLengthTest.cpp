// Requests whose length ends at or just before a field, a block or the word
// behind a block, handed to the listen callback in buffers of exactly their
// length: one too short is answered with status 14 and closed before its
// user is looked at; one just long enough passes the length checks and is
// refused for its user (2047, not logged in) with status 30.
#include <fcntl.h>
#include <sys/socket.h>
#include <unistd.h>

#include <vector>

#include "ListenTestUtil.h"
#include "module/monitor/ListenSession.h"

namespace listentest {
namespace {

constexpr uint32_t kNotLoggedIn = 2047;
constexpr uint8_t kBadLength = 14, kBadUser = 30;

struct Field {
    size_t at;
    size_t width;  // 1, 2 or 4; big-endian
    uint32_t value;
};
using Fields = std::vector<Field>;

// A push request of `length` bytes (header included), zero but for the
// header and the fields that lie inside it.
Bytes Request(uint32_t command, uint8_t version, size_t length, const Fields &fields) {
    Bytes m(length, 0);
    const uint8_t magic[4] = {0xD7, 0xC9, 0xCE, 0xC4};
    memcpy(m.data(), magic, 4);
    m[4] = version;
    m[5] = 20;
    PutBE32(m, 8, command);
    PutBE32(m, 16, (uint32_t)(length - 20));
    for (const Field &f : fields) {
        if (f.at + f.width > length) continue;
        for (size_t i = 0; i < f.width; ++i) m[f.at + i] = (uint8_t)(f.value >> (8 * (f.width - 1 - i)));
    }
    return m;
}

struct Case {
    const char *what;
    uint32_t command;
    uint8_t version;
    size_t length;
    Fields fields;
    uint8_t status;
};

// A playback by name: the user id and the block length.
Fields ByName(uint32_t block) { return {{20, 4, kNotLoggedIn}, {136, 2, block}}; }

class ListenRequestLengthTest : public LibraryTest {};

TEST_F(ListenRequestLengthTest, ShortRequestsAreRefusedBeforeTheirUserIsLookedAt) {
    const Fields user20 = {{20, 4, kNotLoggedIn}};
    const Fields byName0 = ByName(0), byName1 = ByName(1), byName100 = ByName(100),
                                       byName101 = ByName(101);
    const Fields live1 = {{24, 4, kNotLoggedIn}, {40, 2, 1}},
                                       live100 = {{24, 4, kNotLoggedIn}, {40, 2, 100}};
    const Fields pic0 = {{24, 4, kNotLoggedIn}, {64, 4, 0}},
                                       pic2 = {{24, 4, kNotLoggedIn}, {64, 4, 2}},
                                       pic132 = {{24, 4, kNotLoggedIn}, {64, 4, 132}},
                                       pic133 = {{24, 4, kNotLoggedIn}, {64, 4, 133}};
    const Case cases[] = {
        // Playback by name: block length at 136, block at 140, from version 2 on a word behind the block.
        {"by name, 137 bytes: the block length is cut", 0x30101, 1, 137, byName0, kBadLength},
        {"by name, 138 bytes, block 0", 0x30101, 1, 138, byName0, kBadLength},
        {"by name, 139 bytes, block 0", 0x30101, 1, 139, byName0, kBadLength},
        {"by name, 140 bytes, block 0", 0x30101, 1, 140, byName0, kBadUser},
        {"by name, 141 bytes, block 0", 0x30101, 1, 141, byName0, kBadUser},
        {"by name, 138 bytes, block 100", 0x30101, 1, 138, byName100, kBadLength},
        {"by name, 139 bytes, block 100", 0x30101, 1, 139, byName100, kBadLength},
        {"by name, 140 bytes, block 1", 0x30101, 1, 140, byName1, kBadLength},
        {"by name, 141 bytes, block 1", 0x30101, 1, 141, byName1, kBadUser},
        {"by name, 239 bytes, block 100", 0x30101, 1, 239, byName100, kBadLength},
        {"by name, 240 bytes, block 100", 0x30101, 1, 240, byName100, kBadUser},
        {"by name, 241 bytes, block 101", 0x30101, 1, 241, byName101, kBadLength},
        {"by name v2, 143 bytes, block 0", 0x30101, 2, 143, byName0, kBadLength},
        {"by name v2, 144 bytes, block 0", 0x30101, 2, 144, byName0, kBadUser},
        {"by name v2, 243 bytes, block 100", 0x30101, 2, 243, byName100, kBadLength},
        {"by name v2, 244 bytes, block 100", 0x30101, 2, 244, byName100, kBadUser},
        // Playback by time: last word at 84, from version 2 on one at 100.
        {"by time, 87 bytes", 0x30102, 1, 87, user20, kBadLength},
        {"by time, 88 bytes", 0x30102, 1, 88, user20, kBadUser},
        {"by time v2, 103 bytes", 0x30102, 2, 103, user20, kBadLength},
        {"by time v2, 104 bytes", 0x30102, 2, 104, user20, kBadUser},
        // Live view: block length at 40, block at 48.
        {"live view, 41 bytes: the block length is cut", 0x30000, 1, 41, live1, kBadLength},
        {"live view, 48 bytes, block 1", 0x30000, 1, 48, live1, kBadLength},
        {"live view, 49 bytes, block 1", 0x30000, 1, 49, live1, kBadUser},
        {"live view, 147 bytes, block 100", 0x30001, 1, 147, live100, kBadLength},
        {"live view, 148 bytes, block 100", 0x30001, 1, 148, live100, kBadUser},
        // Picture view: data length word at 64, data at 68, at most 132 bytes.
        {"picture view, 67 bytes: the length word is cut", 0x1119D0, 1, 67, pic0, kBadLength},
        {"picture view, 68 bytes, data 0", 0x1119D0, 1, 68, pic0, kBadUser},
        {"picture view, 69 bytes, data 2", 0x1119D0, 1, 69, pic2, kBadLength},
        {"picture view, 70 bytes, data 2", 0x1119D0, 1, 70, pic2, kBadUser},
        {"picture view, 199 bytes, data 132", 0x1119D0, 1, 199, pic132, kBadLength},
        {"picture view, 200 bytes, data 132", 0x1119D0, 1, 200, pic132, kBadUser},
        {"picture view, 201 bytes, data 133", 0x1119D0, 1, 201, pic133, kBadLength},
        // Fixed fields only.
        {"alarm set-up, 23 bytes", 0x30400, 1, 23, user20, kBadLength},
        {"alarm set-up, 24 bytes", 0x30400, 1, 24, user20, kBadUser},
        {"voice, 28 bytes", 0x30500, 1, 28, user20, kBadLength},
        {"voice, 29 bytes", 0x30500, 1, 29, user20, kBadUser},
        {"serial task, 25 bytes", 0x30600, 1, 25, user20, kBadLength},
        {"serial task, 26 bytes", 0x30600, 1, 26, user20, kBadUser},
        {"push logon, 171 bytes", 0x10000, 1, 171, {}, kBadLength},
    };
    QPR_ADDR_T peer{};
    ASSERT_EQ(QPR_MakeAddrByString(2, "127.0.0.1", 0, &peer), 0);
    for (const Case &c : cases) {
        SCOPED_TRACE(c.what);
        Bytes message = Request(c.command, c.version, c.length, c.fields);
        ASSERT_EQ(message.capacity(), c.length) << "a buffer of exactly the request";
        int pair[2];
        ASSERT_EQ(socketpair(AF_UNIX, SOCK_STREAM, 0, pair), 0);
        // A push request hands its socket to the handler, which answers and closes it.
        ListenMessCallBack(&peer, nullptr, message.data(), (uint32_t)message.size(), 0, pair[0]);
        ASSERT_EQ(fcntl(pair[1], F_SETFL, O_NONBLOCK), 0);
        uint8_t reply[64];
        const ssize_t n = read(pair[1], reply, sizeof(reply));
        const bool liveView = c.command == 0x30000 || c.command == 0x30001;
        ASSERT_EQ(n, liveView ? 24 : 20) << "the reply, then the closed link";
        EXPECT_EQ(reply[6], c.status);
        EXPECT_EQ(memcmp(reply + 8, message.data() + 8, 4), 0) << "the command echoed";
        EXPECT_EQ(read(pair[1], reply, sizeof(reply)), 0) << "the handler closed the link";
        close(pair[1]);
    }
}

}  // namespace
}  // namespace listentest
