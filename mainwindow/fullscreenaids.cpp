// What full-screen reading puts beside the page: the clock's band and the load bar.
#include "fullscreenaids.h"

#include "browserview.h"
#include "forms.h"
#include "lektotimer.h"

#include <QtCore/QEvent>
#include <QtCore/QTimer>
#include <QtWidgets/QLayout>

#include <cstdlib>

TFullScreenAids::TFullScreenAids(TBrowserView &view, QWidget &area, QWidget &window, QObject *parent)
    : QObject(parent), FView(view), FArea(area), FWindow(window)
{
}

void TFullScreenAids::Entered(int percent)
{
    FOn = true;
    if (LektoTimer)
        LektoTimer->installEventFilter(this); // where the reader drags it
    placeClockBand();
    showLoadBar(percent);
}

void TFullScreenAids::Left()
{
    FOn = false;
    placeClockBand();
    showLoadBar(100); // the ring in the toolbar speaks again
}

void TFullScreenAids::Progress(int percent)
{
    if (FOn)
        showLoadBar(percent);
}

bool TFullScreenAids::eventFilter(QObject *watched, QEvent *event)
{
    if (watched == LektoTimer) {
        const QEvent::Type t = event->type();
        if (t == QEvent::Move || t == QEvent::Resize || t == QEvent::Show || t == QEvent::Hide)
            placeClockBand();
    }
    return QObject::eventFilter(watched, event);
}

void TFullScreenAids::placeClockBand()
{
    // The clock at the top edge takes the top of the screen from the page:
    // a page's first line, after PgDn too, is never under it. Dragged
    // elsewhere, it floats over the page as before.
    int band = 0;
    if (FOn && LektoTimer && LektoTimer->isVisible()) {
        const int top = FWindow.mapToGlobal(QPoint(0, 0)).y();
        const QRect clock = LektoTimer->frameGeometry();
        if (std::abs(clock.top() - top) <= kClockBandSnap)
            band = clock.bottom() + 1 - top;
    }
    QLayout *area = FArea.layout();
    if (area && area->contentsMargins().top() != band)
        area->setContentsMargins(0, band, 0, 0);
}

void TFullScreenAids::showLoadBar(int percent)
{
    if (!FLoadBar) {
        FLoadBar = new QWidget(&FArea);
        FLoadBar->setAttribute(Qt::WA_TransparentForMouseEvents);
        FLoadBar->setAutoFillBackground(true);
        QPalette blue = FLoadBar->palette();
        blue.setColor(QPalette::Window, QColor(40, 120, 220));
        FLoadBar->setPalette(blue);
        FLoadBar->hide();
        FLoadBarCheck = new QTimer(this);
        FLoadBarCheck->setInterval(500);
        connect(FLoadBarCheck, &QTimer::timeout, this, [this] {
            if (!FOn || !FView.IsLoading())
                showLoadBar(100);
        });
    }
    // In the window the ring in the toolbar shows the load.
    if (!FOn || percent < 0 || percent >= 100) {
        FLoadBar->hide();
        FLoadBarCheck->stop();
        return;
    }
    const QRect view = FView.geometry();
    // A load just begun shows a sliver: something is on its way.
    const int width = std::max(view.width() * percent / 100, view.width() / 50);
    FLoadBar->setGeometry(view.left(), view.top(), width, kLoadBarHeight);
    FLoadBar->show();
    FLoadBar->raise();
    FLoadBarCheck->start();
}
