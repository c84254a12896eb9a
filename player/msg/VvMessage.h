/*
 * Message layer of the player: window messages (msg, wParam, lParam) as
 * posted Qt events, removal of queued messages, a pre-translation hook over
 * the application's event stream, and numbered timers.
 *
 * A posted message of number msg is a VvMessageEvent of event type
 * QEvent::User + msg, so queued messages of one number can be removed for one
 * receiver without touching any other event.
 */
#ifndef VV_PLAYER_MESSAGE_H
#define VV_PLAYER_MESSAGE_H

#include "PlatformTypes.h"

#include <QEvent>
#include <QObject>
#include <QPointer>

#include <functional>
#include <map>
#include <memory>

class QTimer;
class QWidget;

constexpr UINT WM_USER = 0x0400;
/* Highest message number that can be posted (event types end at QEvent::MaxUser). */
constexpr UINT kMaxPostedMessage = QEvent::MaxUser - QEvent::User;

class VvMessageEvent : public QEvent {
public:
    VvMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam);
    UINT Msg() const { return m_msg; }
    WPARAM WParam() const { return m_wParam; }
    LPARAM LParam() const { return m_lParam; }

    static QEvent::Type TypeOf(UINT msg);
    /* The message carried by an event, or null when the event is not a posted message. */
    static const VvMessageEvent *From(const QEvent *event);

private:
    UINT m_msg;
    WPARAM m_wParam;
    LPARAM m_lParam;
};

/*
 * The calling thread's message queue: the receiver of messages posted without
 * a window. It re-emits every message it receives.
 */
class VvThreadQueue : public QObject {
    Q_OBJECT
public:
    static VvThreadQueue *Current();

signals:
    void Message(UINT msg, WPARAM wParam, LPARAM lParam);

protected:
    bool event(QEvent *event) override;
};

/* Queues a message for target (the thread's queue when target is null); false for a number out of range. */
bool VvPostMessage(QObject *target, UINT msg, WPARAM wParam, LPARAM lParam);
/* Removes every queued, not yet delivered message of that number for target (the thread's queue when null). */
void VvRemovePostedMessages(QObject *target, UINT msg);

/*
 * Pre-translation: sees every input event (keys, mouse buttons, moves, wheel)
 * addressed to the owner or to one of its descendants before the receiver
 * does; the handler returns true to consume the event.
 */
class VvPreTranslateFilter : public QObject {
public:
    using Handler = std::function<bool(QObject *receiver, QEvent *event)>;
    VvPreTranslateFilter(QWidget *owner, Handler handler);
    ~VvPreTranslateFilter() override;

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    QPointer<QWidget> m_owner;
    Handler m_handler;
};

/* Numbered timers of one window: SetTimer replaces a running timer of the same id. */
class VvTimerSet {
public:
    using Handler = std::function<void(UINT id)>;
    explicit VvTimerSet(Handler onTimer);
    ~VvTimerSet();
    VvTimerSet(const VvTimerSet &) = delete;
    VvTimerSet &operator=(const VvTimerSet &) = delete;

    bool SetTimer(UINT id, UINT elapseMs);
    /* False when no timer of that id runs. */
    bool KillTimer(UINT id);
    bool IsRunning(UINT id) const;

private:
    Handler m_onTimer;
    std::map<UINT, std::unique_ptr<QTimer>> m_timers;
};

#endif /* VV_PLAYER_MESSAGE_H */
