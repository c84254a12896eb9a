/*
 * Hand-overs from second starts: activation, then the files in order once no modal dialog is open.
 */
#include "app/HandOverQueue.h"

#include "mainwnd/VeyVistrelDlg.h"

#include <QApplication>
#include <QEvent>

CHandOverQueue::CHandOverQueue(CVeyVistrelDlg &dialog) : m_dialog(dialog) {}

CHandOverQueue::~CHandOverQueue()
{
    StopWaiting();
    // Requests still waiting are dropped: their connections close and their second instances end.
}

void CHandOverQueue::Push(const QByteArray &path, const CSingleInstance::Reply &reply)
{
    m_dialog.ActivateFromOtherInstance();
    if (path.isEmpty()) {
        reply(0);
        return;
    }
    m_pending.push_back(Request{path, reply});
    Serve();
}

void CHandOverQueue::Serve()
{
    // Opening a file may show a message box, and requests that come meanwhile wait behind it:
    // the loop below takes them once the open has returned.
    if (m_serving)
        return;
    m_serving = true;
    while (!m_pending.empty()) {
        if (QWidget *modal = QApplication::activeModalWidget()) {
            WaitForClose(modal);
            break;
        }
        Request request = std::move(m_pending.front());
        m_pending.pop_front();
        const LRESULT result = m_dialog.IsEnded() ? 1 : m_dialog.OnOpenFileMsg(request.path);
        request.reply(static_cast<DWORD>(result));
    }
    m_serving = false;
}

void CHandOverQueue::WaitForClose(QWidget *modal)
{
    if (m_watched == modal)
        return;
    StopWaiting();
    m_watched = modal;
    modal->installEventFilter(this);
    m_destroyedConnection = connect(modal, &QObject::destroyed, this, [this] { ServeLater(); });
}

void CHandOverQueue::StopWaiting()
{
    disconnect(m_destroyedConnection);
    if (m_watched)
        m_watched->removeEventFilter(this);
    m_watched = nullptr;
}

void CHandOverQueue::ServeLater()
{
    StopWaiting();
    // Not from inside the hiding of the dialog: from the event loop, once it has closed.
    QMetaObject::invokeMethod(this, [this] { Serve(); }, Qt::QueuedConnection);
}

bool CHandOverQueue::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == m_watched && event->type() == QEvent::Hide)
        ServeLater();
    return false;
}
