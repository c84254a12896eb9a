// The mobile-device exports and the audio control against a simulated
// device: one row per call with the request it must send, the device's reply,
// the result and error, and what the caller's record holds afterwards
// (records that a failure must leave alone are checked for their fill bytes).
#include <gtest/gtest.h>
#include <string.h>

#include <functional>
#include <string>
#include <vector>

#include "Brevant.h"
#include "DevSimConfig.h"
#include "CommandCases.h"
#include "LoginTestUtil.h"
#include "config/ConfigTestUtil.h"
#include "export/source/ConfigCommandTable.h"

namespace {

using configtest::Cat;
using configtest::Put;
using configtest::PutText;
using devsim::LoginConfig;
using logintest::Bytes;
using logintest::Hex;
using logintest::LastError;

// Reset writes this byte over all the records before each row. A DWORD that a call left alone
// therefore reads 0xEEEEEEEE, which no row here expects as a real result.
constexpr uint8_t kFill = 0xEE;

Bytes Zeros(size_t n) { return Bytes(n, 0); }
Bytes Fill(size_t n, uint8_t v) { return Bytes(n, v); }
// Takes the record as raw memory, so padding and unused tails take part in a comparison. A record
// to compare with must be zeroed before its fields are set, as DialRecord does.
template <typename T>
Bytes BytesOf(const T &record) {
    const uint8_t *p = reinterpret_cast<const uint8_t *>(&record);
    return Bytes(p, p + sizeof(T));
}
// T can also be an array type: for r.entries sizeof covers all three entries, so one call checks
// the whole array.
template <typename T>
bool Untouched(const T &record) {
    return BytesOf(record) == Fill(sizeof(T), kFill);
}

class MobileExportTest : public logintest::LoginTest {
protected:
    // A failed login is only reported here, because gtest's fatal assertions need a function
    // returning void. Each test must therefore check the returned handle with ASSERT_GE before it
    // goes on.
    LONG Login() {
        LoginConfig config;
        config.deviceVersion = 0x0300209C;
        StartDevice(config);
        LONG u = NET_VIG_Login_V30("127.0.0.1", Port(), "admin", "12345", nullptr);
        EXPECT_GE(u, 0) << "login error " << LastError();
        return u;
    }
    void Script(uint32_t command, const Bytes &content, uint32_t status) {
        cmdcase::Script(*m_sim, command, content, status);
    }
};

// One call: the command and request it must send (command 0: nothing may be
// sent), the device's reply and status, the result and error, and a check of
// the caller's records.
struct Case {
    const char *name;
    // Gets the login handle. Anything a row captures by reference, such as sms, must outlive the
    // loop that runs the rows.
    std::function<BOOL(LONG)> call;
    uint32_t command;
    Bytes request;
    Bytes reply;
    BOOL result;
    // Compared after every call, failed or not. The two need not agree: one row expects FALSE
    // together with error 0.
    int error;
    // May be null when a row has no record to look at; the loops test it before calling.
    std::function<void()> check;
    // Kept last with a default so that rows can leave it out. Only the refused AudioCtrl row sets
    // it: status 13 has to come back as FALSE with error 23.
    uint32_t status = 1;
};

// The device's dial parameters: length 292 with the flag 1, every field set.
Bytes DialWire() {
    // Starting from zeros matters: the gaps at 168 and 192, behind the two address groups, and the
    // rest of each text field are never written and must go out as zero.
    Bytes w = Zeros(292);
    // 0x0124 is the length 292, followed by the flag byte 1. The refusal tests change just these
    // bytes to 0x0123.
    Put(w, 0, "0124 01 00");
    Put(w, 4, "A1A2A3A4 B1B2B3B4 C1C2C3C4 D1D2 0102");
    // The four texts start 32 bytes apart, at 20, 52, 84 and 116, so the next field begins at 148.
    PutText(w, 20, "apn.example");
    PutText(w, 52, "user");
    PutText(w, 84, "secret");
    PutText(w, 116, "*99#");
    Put(w, 148, "C0A80164");                                  // 192.168.1.100, IPv6 all zero
    Put(w, 172, "0A000001 20010DB8000000000000000000000001");  // 10.0.0.1, 2001:db8::1
    Put(w, 196, "1F90 07");
    // Hex text takes two digits per byte: 48 digits give 24 bytes of 0x11, which fill 199 to 222
    // and end right before the next field at 223.
    Put(w, 199, std::string(48, '1'));
    Put(w, 223, "08 0050 0051 09");
    Put(w, 229, std::string(12, '2'));
    Put(w, 235, "0A");
    Put(w, 236, std::string(64, '3'));
    // The last field: 24 bytes from 268 end at 292, the full length announced in the head.
    Put(w, 268, std::string(48, '4'));
    return w;
}

// The caller's record of the same values.
NET_VIG_DIAL_PARAM DialRecord() {
    NET_VIG_DIAL_PARAM p;
    // Clears the padding and the tails behind the texts too. GetDialParam's result is compared
    // with this record byte for byte, so leftover stack bytes would make that fail.
    memset(&p, 0, sizeof p);
    // The size the exports insist on. SetDialParam refuses 531 with error 17, and GetDialParam
    // must fill in 532 itself.
    p.dwSize = 532;
    memcpy(p.byValues1, Hex("A1A2A3A4").data(), 4);
    // Copied as bytes, not assigned as a number: dwValue1, dwValue2 and wValue1 are expected in
    // memory in the same byte order as on the wire, without conversion.
    memcpy(&p.dwValue1, Hex("B1B2B3B4").data(), 4);
    memcpy(&p.dwValue2, Hex("C1C2C3C4").data(), 4);
    memcpy(&p.wValue1, Hex("D1D2").data(), 2);
    // A converted field, unlike the ones above: the wire bytes 01 02 are a big-endian number and
    // arrive as the host value 0x0102.
    p.wValue2 = 0x0102;
    strcpy(p.sText[0], "apn.example");
    strcpy(p.sText[1], "user");
    strcpy(p.sText[2], "secret");
    strcpy(p.sText[3], "*99#");
    strcpy(p.sIpV4First, "192.168.1.100");
    // Sixteen zero bytes on the wire turn into this short form and not into an empty text.
    // SetDialParam has to turn it back into the same zeros.
    strcpy(p.sIpV6First, "::");
    strcpy(p.sIpV4Second, "10.0.0.1");
    strcpy(p.sIpV6Second, "2001:db8::1");
    // 0x1F90 on the wire, big-endian.
    p.wValue3 = 8080;
    p.byValue1 = 7;
    memset(p.byBytes1, 0x11, sizeof p.byBytes1);
    p.byValue2 = 8;
    p.wValue4 = 0x50;
    p.wValue5 = 0x51;
    p.byValue3 = 9;
    memset(p.byBytes2, 0x22, sizeof p.byBytes2);
    p.byValue4 = 0x0A;
    // Each byte is the same, so this field shows that all the words are carried but says nothing
    // about their byte order.
    memset(p.dwWords, 0x33, sizeof p.dwWords);
    memset(p.byBytes3, 0x44, sizeof p.byBytes3);
    return p;
}

// Records the cases fill, kept for their checks.
struct Records {
    NET_VIG_DIAL_REQUEST request;
    NET_VIG_DIAL_PARAM dial;
    NET_VIG_SMS_TIME start, stop;
    // One more than the two entries the replies hold, so that a write past the reported count
    // shows up in the third.
    NET_VIG_SMS_ENTRY entries[3];
    NET_VIG_SMS_LIST list;
    NET_VIG_SMS_CONTENT content;
};
// Global so that the rows' lambdas can use it without a capture. Every row shares it, which is why
// Reset runs before each one.
Records r;

void Reset() {
    // The fill comes first and the inputs after it, otherwise it would wipe them. Outputs keep the
    // fill until a call writes them.
    memset(&r, kFill, sizeof r);
    // The two numbers show what each export sends: the Get requests carry only the 2 (02 00 00
    // 00), the Set requests both (02 03 00 00).
    r.request = {2, 3, {0}};
    r.start = {2024, 1, 2, 3, 4, 5, 0};
    r.stop = {2025, 6, 7, 8, 9, 10, 0};
}

// The SMS list with `entries` of the array given to the device.
BOOL SmsList(LONG u, DWORD arrayBytes, bool withArray = true) {
    // These two fields are inputs and overwrite the fill, so a check for an untouched list has to
    // leave them out. The size counts bytes, not entries.
    r.list.pEntries = withArray ? r.entries : nullptr;
    r.list.dwEntriesSize = arrayBytes;
    return NET_VIG_GetSmsListInfo(u, &r.start, &r.stop, &r.list);
}

// Each time takes 8 bytes: the year as a big-endian word (0x07E8 is 2024), one byte each for
// month, day, hour, minute and second, and a zero. Start comes before stop, as set in Reset.
const Bytes kSmsRequest = Hex("07E8 0102030405 00 07E9 060708090A 00");
// An entry is 20 bytes: a big-endian index, 8 bytes taken over as they are, a big-endian word and
// 6 bytes that are also passed on to byRes.
const Bytes kSmsEntry0 = Hex("00000007 0102030405060708 ABCD 111111111111");
const Bytes kSmsEntry1 = Hex("00000009 1112131415161718 1234 222222222222");

void ExpectSmsEntries() {
    // The caller never sets dwSize, it still holds the fill, so the call itself must write it.
    EXPECT_EQ(r.list.dwSize, sizeof(NET_VIG_SMS_LIST));
    EXPECT_EQ(r.list.dwCount, 2u);
    EXPECT_EQ(r.entries[0].dwIndex, 7u);
    EXPECT_EQ(Bytes(r.entries[0].byValues, r.entries[0].byValues + 8), Hex("0102030405060708"));
    EXPECT_EQ(r.entries[0].wValue, 0xABCD);
    EXPECT_EQ(Bytes(r.entries[0].byRes, r.entries[0].byRes + 6), Fill(6, 0x11));
    EXPECT_EQ(r.entries[1].dwIndex, 9u);
    EXPECT_EQ(r.entries[1].wValue, 0x1234);
    EXPECT_TRUE(Untouched(r.entries[2])) << "only the reported entries are written";
}

// All rows share one login and run in order. Each goes through the same loop: reset the records,
// script the reply, call, then compare result, error, request and records.
TEST_F(MobileExportTest, EveryExportSendsItsRequestAndConvertsItsReply) {
    const LONG u = Login();
    ASSERT_GE(u, 0);
    const Bytes dialWire = DialWire();
    Bytes dialNoFlag = dialWire;
    // Clears the length together with the flag. A length of 0 would not pass the check that
    // refuses 291, so success shows that the flag alone switches that check on.
    Put(dialNoFlag, 0, "0000 00");  // the length is checked only with the flag 1
    // The head is 16 bytes with the count in the second word; two entries of 20 bytes follow, 56
    // bytes in all.
    const Bytes smsReply = Cat({Hex("00000000 00000002 00000000 00000000"), kSmsEntry0, kSmsEntry1});
    Bytes contentReply = Zeros(176);
    // 0xB0 is 176, the reply's own length: 4 bytes of head and the 172 bytes of the record. The
    // texts at 4 and 36 therefore land at 0 and 32 in the caller's record.
    Put(contentReply, 0, "000000B0");
    PutText(contentReply, 4, "+15550100");
    PutText(contentReply, 36, "see you at noon");
    // Sending uses the bare 172 bytes without the length word that the content reply starts with.
    Bytes sms = Zeros(172);
    PutText(sms, 0, "+15550199");
    PutText(sms, 32, "on my way");

    const std::vector<Case> cases = {
        {"GetDialParam", [](LONG u) { return NET_VIG_GetDialParam(u, &r.request, &r.dial); }, 0x111302,
         Hex("02000000 00000000"), dialWire, TRUE, 0,
         [] { EXPECT_EQ(BytesOf(r.dial), BytesOf(DialRecord())); }},
        {"GetDialParam without the flag: the length is not checked",
         [](LONG u) { return NET_VIG_GetDialParam(u, &r.request, &r.dial); }, 0x111302, Hex("02000000 00000000"),
         dialNoFlag, TRUE, 0, [] { EXPECT_EQ(r.dial.dwSize, 532u); EXPECT_EQ(r.dial.wValue3, 8080); }},
        {"SetDialParam",
         [](LONG u) {
             NET_VIG_DIAL_PARAM p = DialRecord();
             return NET_VIG_SetDialParam(u, &r.request, &p);
         },
         0x111303, Cat({Hex("02030000 00000000"), dialWire}), {}, TRUE, 0, nullptr},
        {"SetDialParam with an address whose first number is 300",
         [](LONG u) {
             NET_VIG_DIAL_PARAM p = DialRecord();
             // An address that cannot be converted does not fail the call. It goes out as four
             // zero bytes and the rest of the request stays the same.
             strcpy(p.sIpV4First, "300.1.1.1");
             return NET_VIG_SetDialParam(u, &r.request, &p);
         },
         0x111303,
         [&] {
             Bytes w = Cat({Hex("02030000 00000000"), dialWire});
             // The request has 8 bytes in front of the dial parameters, so their offset 148
             // becomes 156 here.
             Put(w, 8 + 148, "00000000");
             return w;
         }(),
         {}, TRUE, 0, nullptr},
        {"GetSmsListInfo", [](LONG u) { return SmsList(u, 3 * sizeof(NET_VIG_SMS_ENTRY)); }, 0x111307, kSmsRequest,
         smsReply, TRUE, 0, ExpectSmsEntries},
        {"GetSmsListInfo without messages", [](LONG u) { return SmsList(u, 60); }, 0x111307, kSmsRequest,
         Hex("00000000 00000000 00000000 00000000"), TRUE, 0,
         [] {
             // A count of 0 is a success: the list gets its count and no entry is written.
             EXPECT_EQ(r.list.dwCount, 0u);
             EXPECT_TRUE(Untouched(r.entries));
         }},
        {"GetSmsContent", [](LONG u) { return NET_VIG_GetSmsContent(u, 5, &r.content); }, 0x111309,
         Hex("00000005"), contentReply, TRUE, 0,
         [] {
             // Comparing whole vectors also pins the size of the caller's record to 172 bytes.
             Bytes want = Zeros(172);
             PutText(want, 0, "+15550100");
             PutText(want, 32, "see you at noon");
             EXPECT_EQ(BytesOf(r.content), want);
         }},
        {"SendSms",
         [&sms](LONG u) {
             NET_VIG_SMS_CONTENT c;
             memcpy(&c, sms.data(), sizeof c);
             return NET_VIG_SendSms(u, &c);
         },
         0x111308, sms, {}, TRUE, 0, nullptr},
        {"SpringJPEGPicture",
         [](LONG u) {
             // Not cleared first, so every field has to be set below. The expected request carries
             // 0x0014, which is 20: the bytes from that length word to the end, without the 4-byte
             // channel.
             NET_VIG_SPRING_JPEG_PARAM p;
             p.wValue1 = 0x0102;
             p.wValue2 = 0x0304;
             p.byValue1 = 5;
             memcpy(p.byBytes, Hex("10111213141516171819").data(), 10);
             p.byValue2 = 0x7F;
             return NET_VIG_SpringJPEGPicture(u, 3, &p);
         },
         0x11130C, Hex("00000003 0014 01 00 0102 0304 05 10111213141516171819 7F"), {}, TRUE, 0, nullptr},
        {"AudioCtrl", [](LONG u) { return NET_VIG_AudioCtrl(u, 1, 0x01020304); }, 0x11124B,
         Hex("00000001 01020304"), {}, TRUE, 0, nullptr},
        {"AudioCtrl refused by the device", [](LONG u) { return NET_VIG_AudioCtrl(u, 2, 0); }, 0x11124B,
         Hex("00000002 00000000"), {}, FALSE, 23, nullptr, 13},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.command) Script(c.command, c.reply, c.status);
        // The log already holds the requests of the login and of earlier rows, so only its growth
        // belongs to this call.
        const size_t before = Requests().size();
        EXPECT_EQ(c.call(u), c.result);
        // Read right after the call, before another export can replace the error.
        EXPECT_EQ(LastError(), c.error);
        const std::vector<devsim::Request> sent = Requests();
        if (!c.command) {
            EXPECT_EQ(sent.size(), before) << "nothing may be sent";
        } else {
            // Fatal on purpose: if nothing was added, back() would be an earlier row's request and
            // the comparisons below would mislead.
            ASSERT_EQ(sent.size(), before + 1);
            EXPECT_EQ(sent.back().command, c.command);
            EXPECT_EQ(sent.back().content, c.request);
        }
        if (c.check) c.check();
    }
}

// Two kinds of failure: bad arguments give 17 (47 for an unknown user) before anything is sent,
// while a reply that does not fit gives 6 after the request went out. Neither may leave a
// half-filled record.
TEST_F(MobileExportTest, RepliesAndArgumentsTheExportsRefuse) {
    const LONG u = Login();
    ASSERT_GE(u, 0);
    // Only the length field is wrong; all 292 bytes still arrive. The next reply is the opposite
    // case, a correct length field with 291 bytes behind it.
    Bytes dialLength291 = DialWire();
    Put(dialLength291, 0, "0123");
    Bytes dialShort = DialWire();
    dialShort.pop_back();
    Bytes contentShort = Zeros(175);
    const Bytes twoEntries = Cat({Hex("00000000 00000002 00000000 00000000"), kSmsEntry0, kSmsEntry1});
    Bytes threeAnnounced = twoEntries;
    // The head says 3 but the data holds 2 entries, so reading by the count would run past the end
    // of the reply.
    Put(threeAnnounced, 4, "00000003");
    Bytes countHuge = twoEntries;
    // Times 20 bytes this count wraps in 32 bits to 0xFFFFFFEC, which is below the array size of
    // 0xFFFFFFFF that the row passes. The caller's array would not stop it; the length of the
    // reply has to.
    Put(countHuge, 4, "FFFFFFFF");
    auto untouchedDial = [] { EXPECT_TRUE(Untouched(r.dial)); };
    // Leaves out pEntries and dwEntriesSize, which SmsList sets itself before the call.
    auto untouchedList = [] {
        EXPECT_TRUE(Untouched(r.list.byRes));
        EXPECT_EQ(r.list.dwSize, 0xEEEEEEEEu);
        EXPECT_EQ(r.list.dwCount, 0xEEEEEEEEu);
        EXPECT_TRUE(Untouched(r.entries));
    };

    const std::vector<Case> cases = {
        {"GetDialParam without a request record", [](LONG u) { return NET_VIG_GetDialParam(u, nullptr, &r.dial); },
         0, {}, {}, FALSE, 17, untouchedDial},
        {"GetDialParam without a parameter record",
         [](LONG u) { return NET_VIG_GetDialParam(u, &r.request, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetDialParam whose reply with the flag claims 291 bytes",
         [](LONG u) { return NET_VIG_GetDialParam(u, &r.request, &r.dial); }, 0x111302, Hex("02000000 00000000"),
         dialLength291, FALSE, 6, untouchedDial},
        {"GetDialParam with a reply one byte short",
         [](LONG u) { return NET_VIG_GetDialParam(u, &r.request, &r.dial); }, 0x111302, Hex("02000000 00000000"),
         dialShort, FALSE, 6, untouchedDial},
        {"SetDialParam with the size 531",
         [](LONG u) {
             NET_VIG_DIAL_PARAM p = DialRecord();
             // One byte below the required 532, with everything else valid, so the refusal can
             // only come from the size.
             p.dwSize = 531;
             return NET_VIG_SetDialParam(u, &r.request, &p);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"SetDialParam without a parameter record",
         [](LONG u) { return NET_VIG_SetDialParam(u, &r.request, nullptr); }, 0, {}, {}, FALSE, 17, nullptr},
        {"GetSmsListInfo with an array of exactly the entries: size and count, no entry, error 0",
         [](LONG u) { return SmsList(u, 2 * sizeof(NET_VIG_SMS_ENTRY)); }, 0x111307, kSmsRequest, twoEntries, FALSE,
         0,
         [] {
             // The caller still learns the count although the call returns FALSE. Room for exactly
             // two entries is not enough for two; the row that succeeds offers three.
             EXPECT_EQ(r.list.dwSize, sizeof(NET_VIG_SMS_LIST));
             EXPECT_EQ(r.list.dwCount, 2u);
             EXPECT_TRUE(Untouched(r.entries));
         }},
        {"GetSmsListInfo announcing more entries than arrived", [](LONG u) { return SmsList(u, 60); }, 0x111307,
         kSmsRequest, threeAnnounced, FALSE, 6, untouchedList},
        {"GetSmsListInfo with a count of 2^32 - 1", [](LONG u) { return SmsList(u, 0xFFFFFFFF); }, 0x111307,
         kSmsRequest, countHuge, FALSE, 6, untouchedList},
        {"GetSmsListInfo with a reply shorter than its head", [](LONG u) { return SmsList(u, 60); }, 0x111307,
         kSmsRequest, Hex("00000000 00000000"), FALSE, 6, untouchedList},
        {"GetSmsListInfo without an entry array", [](LONG u) { return SmsList(u, 60, false); }, 0, {}, {}, FALSE,
         17, nullptr},
        {"GetSmsListInfo without a stop time",
         [](LONG u) {
             // Set by hand because SmsList passes both times. With a valid array the missing stop
             // time is the one thing wrong.
             r.list.pEntries = r.entries;
             return NET_VIG_GetSmsListInfo(u, &r.start, nullptr, &r.list);
         },
         0, {}, {}, FALSE, 17, nullptr},
        {"GetSmsContent with a reply one byte short", [](LONG u) { return NET_VIG_GetSmsContent(u, 1, &r.content); },
         0x111309, Hex("00000001"), contentShort, FALSE, 6, [] { EXPECT_TRUE(Untouched(r.content)); }},
        {"GetSmsContent without a record", [](LONG u) { return NET_VIG_GetSmsContent(u, 1, nullptr); }, 0, {}, {},
         FALSE, 17, nullptr},
        {"SendSms without a record", [](LONG u) { return NET_VIG_SendSms(u, nullptr); }, 0, {}, {}, FALSE, 17,
         nullptr},
        {"SpringJPEGPicture without a record", [](LONG u) { return NET_VIG_SpringJPEGPicture(u, 1, nullptr); }, 0,
         {}, {}, FALSE, 17, nullptr},
        {"AudioCtrl for a user that is not logged in", [](LONG) { return NET_VIG_AudioCtrl(77, 1, 2); }, 0, {}, {},
         FALSE, 47, nullptr},
    };
    for (const Case &c : cases) {
        SCOPED_TRACE(c.name);
        Reset();
        if (c.command) Script(c.command, c.reply, c.status);
        const size_t before = Requests().size();
        EXPECT_EQ(c.call(u), c.result);
        EXPECT_EQ(LastError(), c.error);
        const std::vector<devsim::Request> sent = Requests();
        if (!c.command) {
            // A refused argument must be caught before the request is built and sent, not after
            // the device has answered.
            EXPECT_EQ(sent.size(), before) << "nothing may be sent";
        } else {
            ASSERT_EQ(sent.size(), before + 1);
            EXPECT_EQ(sent.back().content, c.request);
        }
        if (c.check) c.check();
    }
}

// Needs no device: it looks only at the table that describes the commands. A missing or misspelt
// row fails here by name.
TEST(MobileCommandRows, EveryRowIsConsistent) {
    std::string why;
    // ValidateRows reports its reason through the string, which is printed only on failure.
    EXPECT_TRUE(cfgcmd::ValidateRows(&why)) << why;
    for (const char *name : {"NET_VIG_GetDialParam", "NET_VIG_SetDialParam", "NET_VIG_GetSmsListInfo",
                             "NET_VIG_GetSmsContent", "NET_VIG_SendSms", "NET_VIG_SpringJPEGPicture",
                             "NET_VIG_AudioCtrl"})
        EXPECT_NE(cfgcmd::FindRow(name), nullptr) << name;
}

}  // namespace
