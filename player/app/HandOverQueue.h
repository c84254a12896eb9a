/*
 * CHandOverQueue: the running window's side of a second start.
 *
 * Each request first brings the window to the front; an open modal dialog
 * (a message box, the file dialog, the login dialog) stays above it and keeps
 * the keyboard. A request without a file is answered at once. Files are opened
 * one after another in the order they came, and never while a modal dialog is
 * open: they wait until the last one has closed, and their second instances
 * wait for the answer meanwhile.
 */
#ifndef VV_PLAYER_HAND_OVER_QUEUE_H
#define VV_PLAYER_HAND_OVER_QUEUE_H

#include "app/SingleInstance.h"

#include <QByteArray>
#include <QObject>
#include <QPointer>
#include <QWidget>

#include <deque>

class CVeyVistrelDlg;

class CHandOverQueue : public QObject {
public:
    explicit CHandOverQueue(CVeyVistrelDlg &dialog);
    ~CHandOverQueue() override;

    /* A request from the single-instance listener (its handler). */
    void Push(const QByteArray &path, const CSingleInstance::Reply &reply);
    /* Requests received and not answered yet. */
    size_t Pending() const { return m_pending.size(); }

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    struct Request {
        QByteArray path;
        CSingleInstance::Reply reply;
    };

    /* Opens the waiting files while no modal dialog is open. */
    void Serve();
    /* Serves again once `modal` has closed. */
    void WaitForClose(QWidget *modal);
    void StopWaiting();
    void ServeLater();

    CVeyVistrelDlg &m_dialog;
    std::deque<Request> m_pending;
    QPointer<QWidget> m_watched;
    QMetaObject::Connection m_destroyedConnection;
    bool m_serving = false;
};

#endif /* VV_PLAYER_HAND_OVER_QUEUE_H */
