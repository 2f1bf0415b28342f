/*
 * Gives the page the keyboard once it has loaded, unless the reader is elsewhere. An event filter
 * counts the address box's focus gains, LoadAsked records the count, and PageLoaded compares the
 * two.
 */
#include "pagefocus.h"

#include "browserview.h"

#include <QtCore/QEvent>
#include <QtWidgets/QLineEdit>

TPageFocus::TPageFocus(TBrowserView &view, QLineEdit &address, QWidget &window, QObject *parent)
    : QObject(parent), FView(view), FAddress(address), FWindow(window)
{
    FAddress.installEventFilter(this);
}

void TPageFocus::LoadAsked()
{
    FAddressFocusAtLoad = FAddressFocusSerial;
}

void TPageFocus::PageLoaded()
{
    const QWidget *focus = FWindow.focusWidget();
    // An unchanged count means the box already had the focus when the load began, so the page
    // still takes it.
    if (focus == &FAddress && FAddressFocusSerial != FAddressFocusAtLoad)
        return; // the reader went to the address box while the page loaded
    if (focus && FBar && FBar->isAncestorOf(focus))
        return;
    if (focus == FView.focusProxy() && FView.focusProxy())
        return;
    FView.SetFocus();
}

bool TPageFocus::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == &FAddress && event->type() == QEvent::FocusIn)
        ++FAddressFocusSerial;
    return QObject::eventFilter(watched, event);
}
