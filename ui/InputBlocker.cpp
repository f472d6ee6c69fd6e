/*
 * Filters events at the application object, before their receivers see them: returning true ends
 * an event there, false lets it through. The constructor sets the filter and a busy cursor and the
 * destructor takes both back, so the block lasts as long as the object.
 */
#include "ui/InputBlocker.h"

#include <QApplication>
#include <QCursor>
#include <QEvent>
#include <QKeyEvent>

#include <utility>

InputBlocker::InputBlocker(std::function<void()> onEscape) : m_OnEscape(std::move(onEscape)) {
    qApp->installEventFilter(this);
    QApplication::setOverrideCursor(Qt::BusyCursor);
}

InputBlocker::~InputBlocker() {
    QApplication::restoreOverrideCursor();
    qApp->removeEventFilter(this);
}

bool InputBlocker::eventFilter(QObject*, QEvent* event) {
    switch (event->type()) {
    case QEvent::KeyPress:
        // A held Escape repeats its key press, so the callback can run more than once.
        if (static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape && m_OnEscape) {
            m_OnEscape();
        }
        return true;
    case QEvent::ShortcutOverride:
        // Accepted here, the key comes as a plain key press instead of
        // triggering a shortcut, and is swallowed above.
        event->accept();
        return true;
    case QEvent::Close:
        // A close event starts out accepted, so swallowing it is not enough: without ignore the
        // window would still close.
        event->ignore();
        return true;
    case QEvent::KeyRelease:
    case QEvent::Shortcut:
    case QEvent::MouseButtonPress:
    case QEvent::MouseButtonRelease:
    case QEvent::MouseButtonDblClick:
    case QEvent::MouseMove:
    case QEvent::Wheel:
    case QEvent::ContextMenu:
    case QEvent::DragEnter:
    case QEvent::DragMove:
    case QEvent::Drop:
    case QEvent::TouchBegin:
    case QEvent::TouchUpdate:
    case QEvent::TouchEnd:
    case QEvent::TabletPress:
    case QEvent::TabletMove:
    case QEvent::TabletRelease:
    case QEvent::InputMethod:
        return true;
    default:
        return false;
    }
}
