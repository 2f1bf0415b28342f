// What the reader does to the view itself: keys, clicks, the wheel, drops,
// the context menu and the keyboard focus.
#include "browserview.h"

#include "prefetch.h"
#include "viewencodings.h"

#include <QtCore/QMimeData>
#include <QtGui/QContextMenuEvent>
#include <QtGui/QDropEvent>
#include <QtGui/QKeyEvent>
#include <QtGui/QMouseEvent>
#include <QtGui/QWheelEvent>
#include <QtWebEngineCore/QWebEngineContextMenuRequest>
#include <QtWidgets/QMenu>

#include <cmath>

bool TBrowserView::IsMaskedShortcut(const QString &letters, int key, Qt::KeyboardModifiers modifiers)
{
    const Qt::KeyboardModifiers m = modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier);
    if (letters.isEmpty() || m != Qt::ControlModifier || key <= 0 || key > 0xFFFF)
        return false;
    // Letter keys are reported by their upper-case letter.
    return letters.contains(QChar(key), Qt::CaseSensitive);
}

void TBrowserView::SetDisabledPopupMenus(const QList<TIEPopupMenu> &menus)
{
    FDisabledPopupMenus = menus;
    setContextMenuPolicy(menus.contains(TIEPopupMenu::rcmAll) ? Qt::NoContextMenu : Qt::DefaultContextMenu);
}

void TBrowserView::childEvent(QChildEvent *event)
{
    // The engine's widget that takes the page's keys and drops comes and goes
    // with the page's renderer; every one is watched.
    if (event->type() == QEvent::ChildPolished && event->child()->isWidgetType())
        event->child()->installEventFilter(this);
    QWebEngineView::childEvent(event);
}

bool TBrowserView::eventFilter(QObject *watched, QEvent *event)
{
    if (watched->parent() != this)
        return QWebEngineView::eventFilter(watched, event);
    switch (event->type()) {
    case QEvent::ShortcutOverride:
    case QEvent::KeyPress:
    case QEvent::KeyRelease: {
        const auto *key = static_cast<QKeyEvent *>(event);
        if (IsMaskedShortcut(FDisableCtrlShortcuts, key->key(), key->modifiers())) {
            event->accept();
            return true; // neither the page's scripts nor the engine see it
        }
        if (event->type() == QEvent::KeyPress && !key->isAutoRepeat())
            noteReaderGesture(QString());
        break;
    }
    case QEvent::MouseButtonPress:
        noteReaderGesture(FHoveredLink);
        break;
    case QEvent::MouseButtonDblClick: {
        const auto *mouse = static_cast<QMouseEvent *>(event);
        if (mouse->button() == Qt::LeftButton)
            emit pageDoubleClicked(mouse->position().toPoint());
        break;
    }
    case QEvent::Wheel: {
        // The engine would zoom by itself, out of the program's sight (the
        // zoom box and the hint line would not know): the owner zooms.
        auto *wheel = static_cast<QWheelEvent *>(event);
        if ((wheel->modifiers() & Qt::ControlModifier) == 0)
            break;
        FZoomWheel += wheel->angleDelta().y();
        while (std::abs(FZoomWheel) >= QWheelEvent::DefaultDeltasPerStep) {
            const int direction = FZoomWheel > 0 ? 1 : -1;
            FZoomWheel -= direction * QWheelEvent::DefaultDeltasPerStep;
            emit zoomWheel(direction);
        }
        wheel->accept();
        return true;
    }
    case QEvent::Drop:
        if (handleDrop(static_cast<QDropEvent *>(event)))
            return true;
        break;
    default:
        break;
    }
    return QWebEngineView::eventFilter(watched, event);
}

void TBrowserView::noteReaderGesture(const QString &link)
{
    FReaderGesture = {TPrefetchState::NowMs(), link};
}

bool TBrowserView::TakeReaderGesture()
{
    const qint64 at = FReaderGesture.atMs;
    FReaderGesture = {};
    return at >= 0 && TPrefetchState::NowMs() - at <= kGestureMs;
}

bool TBrowserView::ReaderClickedLink(const QUrl &url) const
{
    if (FReaderGesture.atMs < 0 || TPrefetchState::NowMs() - FReaderGesture.atMs > kGestureMs)
        return false;
    // The engine says which link is under the pointer a moment after the
    // pointer got there: on a quick click, only the link it says now.
    const QUrl wanted = url.adjusted(QUrl::RemoveFragment);
    for (const QString &link : {FReaderGesture.link, FHoveredLink})
        if (!link.isEmpty() && QUrl(link).adjusted(QUrl::RemoveFragment) == wanted)
            return true;
    return false;
}

void TBrowserView::dropEvent(QDropEvent *event)
{
    // The engine's widget hands a drag it is entered by to the view, and Qt
    // then sends the rest of the drag, the drop too, to the view itself.
    if (!handleDrop(event))
        QWebEngineView::dropEvent(event);
}

bool TBrowserView::handleDrop(QDropEvent *drop)
{
    // A link or a file dropped on the page opens here, as a link would:
    // through the navigation hook, so the mode and the tracking apply.
    const QMimeData *data = drop->mimeData();
    if (!data || !data->hasUrls() || EditableHasFocus())
        return false;
    // The engine's side of the drag ends here, without a drop.
    QDragLeaveEvent leave;
    QWebEngineView::dragLeaveEvent(&leave);
    // A page can start a drag itself; what it carries is opened only as a
    // web page or a file. A javascript: or an own address would run in, or
    // as, the document shown, perhaps our start page.
    const QUrl url = data->urls().value(0);
    if (IsDroppableAddress(url)) {
        drop->acceptProposedAction();
        loadInternal(url, false);
    } else {
        drop->setDropAction(Qt::IgnoreAction);
        drop->accept();
    }
    return true;
}

bool TBrowserView::IsDroppableAddress(const QUrl &url)
{
    if (!url.isValid() || url.isEmpty())
        return false;
    const QString scheme = url.scheme().toLower();
    return scheme == QLatin1String("http") || scheme == QLatin1String("https") || scheme == QLatin1String("file");
}

bool TBrowserView::EditableHasFocus() const
{
    const QWidget *proxy = focusProxy();
    return proxy && proxy->inputMethodQuery(Qt::ImEnabled).toBool();
}

void TBrowserView::SetFocus()
{
    if (isVisible() && isEnabled())
        setFocus(Qt::OtherFocusReason);
}

void TBrowserView::contextMenuEvent(QContextMenuEvent *event)
{
    const QWebEngineContextMenuRequest *request = lastContextMenuRequest();
    QMenu *menu = request ? createStandardContextMenu() : new QMenu(this);
    menu->setAttribute(Qt::WA_DeleteOnClose, true);
    // The page's own menu, as browsers have it: not over a link, a picture
    // or a field the reader types in.
    if (!request
        || (request->linkUrl().isEmpty() && request->mediaType() == QWebEngineContextMenuRequest::MediaTypeNone
            && !request->isContentEditable())) {
        if (!menu->isEmpty())
            menu->addSeparator();
        FEncodings->AddMenu(menu);
    }
    if (menu->isEmpty()) {
        delete menu;
        return;
    }
    menu->popup(event->globalPos());
}
