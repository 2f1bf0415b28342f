#pragma once

#include <QtCore/QList>
#include <QtCore/QObject>
#include <QtCore/QString>

#include <functional>

class QTimer;
class QWebEnginePage;
class TBrowserView;

// One frame of the page scrolling by itself: when it was drawn (the page's
// clock, in milliseconds) and where the text stood then (CSS pixels from its top).
struct TScrollFrame {
    double ms = 0;
    double y = 0;
};

// Scrolling the page a view shows by itself, smoothly: every frame the page
// draws it moves by the speed times the time since the last frame, the
// fraction of a pixel kept for the next, so a slow speed moves a pixel every
// few frames and never a line at once.
// The loop runs inside the document, in the application world, where the
// page's own scripts neither see nor reach its state; pure mode leaves it
// running. It goes with its document: a page left stops it there, and the
// next document gets a loop of its own only by Start.
// Owns: whether a loop was started in the document shown, and the word that
// its end has been reached.
// Needs: its view (is it running) and its page, in which the loop runs.
class TViewScroll : public QObject
{
    Q_OBJECT

public:
    TViewScroll(TBrowserView &view, QWebEnginePage *page);

    // Starts the document shown scrolling at speed (CSS pixels a second)
    // from where it is now, or held there when paused. A loop already
    // running in it takes the new values.
    void Start(double speed, bool paused = false);
    void SetSpeed(double speed);
    void Pause();
    void Resume();
    // Stops the loop in the document shown; the page stays where it is.
    void Stop();
    // A loop was started in the document shown and not stopped (it may be paused).
    bool Running() const { return FRunning; }

    // The last frames of the loop in the document shown, oldest first (empty
    // when there is none), for measuring how smoothly it runs. No answer
    // comes when the view goes first.
    void Frames(std::function<void(const QList<TScrollFrame> &)> then);

    // How often the loop's state is looked at while it runs.
    static constexpr int kLookMs = 250;

signals:
    // The end of the document shown has come into view (its whole length
    // has arrived, or nothing more has for a while). Said once a Start, and
    // never while a navigation of the view may yet replace the document.
    void reachedEnd();
    // And the page has then gone on as far as the view is high, as if the
    // text went on: the last screenful has passed the reader's eyes as every
    // other did. Said once a Start.
    void passedEnd();

private:
    friend class TBrowserView;
    // The view ends: no look is taken, and no answer on its way counts.
    void forget();
    void look();
    // Whether no navigation of the view is on its way that may yet replace
    // the document the loop runs in.
    bool navigationSettled();
    void run(const QString &call);

    TBrowserView &FView;
    QWebEnginePage *FPage;
    QTimer *FLook;
    QString FToken; // stands for the document the loop was started in
    quint64 FSerial = 0;
    quint64 FStartNavigation = 0; // the view's navigation serial the loop's ends are told under
    quint64 FSeenNavigation = 0;  // and the one the last look saw
    bool FLookWaiting = false;
    bool FRunning = false;
    bool FReachedTold = false;
    bool FPassedTold = false;
};
