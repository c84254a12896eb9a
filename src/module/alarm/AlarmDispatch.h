// Turns the messages that arrive on one alarm channel into the application's
// API records and delivers them, synchronously, through the message callback.
//
// One dispatcher belongs to one channel (CAlarmSession) and keeps the state a
// message sequence needs across messages: the video clip that a device sends
// in chunks after a snapshot record. It runs on the link's receive thread
// only; it takes no lock of its own.
#ifndef ALARM_DISPATCH_H
#define ALARM_DISPATCH_H

#include <stddef.h>
#include <stdint.h>

#include <memory>

struct ALARMER_RECORD;

// What the dispatcher needs to know of its channel.
struct AlarmChannelInfo {
    int32_t sessionIndex = -1;
    int32_t userId = -1;
    bool passive = false;    // the device opened the link (listen session)
    bool pushLogin = false;  // passive channel of a push-mode login
};

// What the description of the sending device takes from the login.
struct AlarmLoginView {
    const char *addressText = nullptr;  // null: the address could not be read or turned into text
    uint16_t port = 0;                  // host order
    bool ipv6 = false;
    const uint8_t *serial = nullptr;    // 48 bytes, or null
};

// Fills `record` (zero-filled first) for a message with `command` on `channel`.
void FillAlarmerRecord(ALARMER_RECORD *record, uint32_t command, const AlarmChannelInfo &channel,
                       const AlarmLoginView &login);

class CAlarmDispatcher {
public:
    explicit CAlarmDispatcher(const AlarmChannelInfo &channel);
    ~CAlarmDispatcher();
    CAlarmDispatcher(const CAlarmDispatcher &) = delete;
    CAlarmDispatcher &operator=(const CAlarmDispatcher &) = delete;

    // One whole message as the command link hands it over: u32 BE total
    // length (these 8 bytes included), u32 BE device alarm type, payload.
    // Bad messages are dropped with a log line; the channel stays up.
    void ProcessAlarmMessage(const uint8_t *message, size_t length);

    // Frees a clip still being collected (the channel stops or relinks).
    void ResetClip();

    // Describes the channel's device for a message with `command` (zero-filled
    // first): user id, the login's address text and port, and the alarmer.
    void BuildAlarmerRecord(ALARMER_RECORD *record, uint32_t command) const;

private:
    struct State;
    std::unique_ptr<State> m_state;
};

#endif  // ALARM_DISPATCH_H
