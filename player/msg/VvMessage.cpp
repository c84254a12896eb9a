/*
 * Carries numbered messages, input filtering and numbered timers on top of Qt's event loop. A
 * posted message becomes a heap event whose type encodes its number; the receiver gets the values
 * back through VvMessageEvent::From, or, for a null target, through the calling thread's own queue
 * object, which emits them as a signal. Posting and removing must agree on target and number, as
 * both derive the receiver and event type the same way. The filter and the timer set only call the
 * handler they were given, and delivery needs a running event loop in the receiver's thread.
 */
#include "VvMessage.h"

#include <QCoreApplication>
#include <QTimer>
#include <QWidget>

VvMessageEvent::VvMessageEvent(UINT msg, WPARAM wParam, LPARAM lParam)
    : QEvent(TypeOf(msg)), m_msg(msg), m_wParam(wParam), m_lParam(lParam)
{
}

QEvent::Type VvMessageEvent::TypeOf(UINT msg)
{
    // Each message number gets its own event type, so message 5 is type 1005. That lets
    // VvRemovePostedMessages drop one kind of message and leave the rest queued.
    return static_cast<QEvent::Type>(QEvent::User + static_cast<int>(msg));
}

const VvMessageEvent *VvMessageEvent::From(const QEvent *event)
{
    if (event == nullptr || event->type() < QEvent::User || event->type() > QEvent::MaxUser)
        return nullptr;
    // Other code may post user events in the same range, so the type number alone does not prove
    // the class.
    return dynamic_cast<const VvMessageEvent *>(event);
}

VvThreadQueue *VvThreadQueue::Current()
{
    /* One queue object per thread, made on first use and ended with the thread. */
    thread_local std::unique_ptr<VvThreadQueue> queue;
    // Created by the calling thread, so the object belongs to it and its messages are delivered
    // there.
    if (!queue)
        queue = std::make_unique<VvThreadQueue>();
    return queue.get();
}

bool VvThreadQueue::event(QEvent *event)
{
    if (const VvMessageEvent *m = VvMessageEvent::From(event)) {
        emit Message(m->Msg(), m->WParam(), m->LParam());
        return true;
    }
    return QObject::event(event);
}

bool VvPostMessage(QObject *target, UINT msg, WPARAM wParam, LPARAM lParam)
{
    // A larger number could leave the range Qt reserves for user events.
    if (msg > kMaxPostedMessage)
        return false;
    QObject *receiver = target != nullptr ? target : VvThreadQueue::Current();
    // Qt owns the event from here on and deletes it after delivery or removal.
    QCoreApplication::postEvent(receiver, new VvMessageEvent(msg, wParam, lParam));
    return true;
}

void VvRemovePostedMessages(QObject *target, UINT msg)
{
    if (msg > kMaxPostedMessage)
        return;
    QObject *receiver = target != nullptr ? target : VvThreadQueue::Current();
    QCoreApplication::removePostedEvents(receiver, VvMessageEvent::TypeOf(msg));
}

VvPreTranslateFilter::VvPreTranslateFilter(QWidget *owner, Handler handler)
    : m_owner(owner), m_handler(std::move(handler))
{
    if (QCoreApplication *app = QCoreApplication::instance())
        app->installEventFilter(this);
}

VvPreTranslateFilter::~VvPreTranslateFilter()
{
    // The application object may already be gone when this runs.
    if (QCoreApplication *app = QCoreApplication::instance())
        app->removeEventFilter(this);
}

bool VvPreTranslateFilter::eventFilter(QObject *watched, QEvent *event)
{
    switch (event->type()) {
    case QEvent::KeyPress:
    case QEvent::KeyRelease:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
        break;
    default:
        return false;
    }
    // Qt also sends input to window objects that are not widgets. Skipping them keeps the cast
    // below valid.
    if (!m_owner || !m_handler || !watched->isWidgetType())
        return false;
    QWidget *w = static_cast<QWidget *>(watched);
    // isAncestorOf stops at window borders, so input to separate dialogs is not passed to the
    // handler.
    if (w != m_owner && !m_owner->isAncestorOf(w))
        return false;
    return m_handler(watched, event);
}

VvTimerSet::VvTimerSet(Handler onTimer) : m_onTimer(std::move(onTimer)) {}

VvTimerSet::~VvTimerSet() = default;

bool VvTimerSet::SetTimer(UINT id, UINT elapseMs)
{
    // A known id reuses its timer: start() restarts it with the new interval, and the handler
    // stays connected once.
    auto &slot = m_timers[id];
    if (!slot) {
        slot = std::make_unique<QTimer>();
        QObject::connect(slot.get(), &QTimer::timeout, [this, id] {
            if (m_onTimer)
                m_onTimer(id);
        });
    }
    // QTimer takes an int, so larger intervals are cut to INT32_MAX instead of turning negative.
    slot->start(static_cast<int>(std::min<UINT>(elapseMs, INT32_MAX)));
    return true;
}

bool VvTimerSet::KillTimer(UINT id)
{
    auto it = m_timers.find(id);
    if (it == m_timers.end())
        return false;
    /* The timer may be the one whose timeout is running now: delete it once control is back in the loop. */
    it->second->stop();
    // release() comes before erase(), which would otherwise destroy the timer on the spot. Setting
    // the id again makes a new timer.
    it->second.release()->deleteLater();
    m_timers.erase(it);
    return true;
}

bool VvTimerSet::IsRunning(UINT id) const
{
    auto it = m_timers.find(id);
    return it != m_timers.end() && it->second->isActive();
}
