#pragma once

#include <QtCore/QObject>

class QTimer;
class QWidget;
class TBrowserView;

// What full-screen reading puts beside the page: while the floating clock
// sits at the top edge, the page begins below it, so that it never covers
// the page's first line (after PgDn too); and while a load runs, a thin bar
// over the top of the page shows it, the toolbar's ring being hidden.
// Owns: the load bar and the check that takes it away; the watch on where
// the reader drags the clock.
// Needs: the main view (its place, whether it loads), the area the view sits
// in (its top margin is the clock's band) and the window (where its top is
// on the screen). The window says when full-screen reading begins and ends.
class TFullScreenAids : public QObject
{
    Q_OBJECT

public:
    TFullScreenAids(TBrowserView &view, QWidget &area, QWidget &window, QObject *parent = nullptr);

    // Full-screen reading has begun, with a load at percent (100: none).
    void Entered(int percent);
    void Left();
    // A load's progress in percent; shown only in full-screen reading.
    void Progress(int percent);

protected:
    bool eventFilter(QObject *watched, QEvent *event) override;

private:
    void placeClockBand();
    void showLoadBar(int percent);

    TBrowserView &FView;
    QWidget &FArea;
    QWidget &FWindow;
    bool FOn = false;
    QWidget *FLoadBar = nullptr;
    QTimer *FLoadBarCheck = nullptr; // the bar goes when the load has gone, however it went
    static constexpr int kClockBandSnap = 2; // the clock this near the top edge sits in its band
    static constexpr int kLoadBarHeight = 3;
};
