#pragma once

#include <QtCore/QObject>
#include <QtCore/QUrl>

class QTimer;
class TBrowserView;

// A site that takes the connection and then sends nothing leaves a load
// waiting for minutes: after kNoAnswerMs without an answer the view says so.
// Owns: the load waited for, its timer, and the address said not to answer.
// Needs: its view, which tells it where each navigation goes and how far a
// load has come, and opens the address again on the reader's word.
class TAnswerWatch : public QObject
{
    Q_OBJECT

public:
    explicit TAnswerWatch(TBrowserView &view);

    // Tests shorten it.
    static constexpr int kNoAnswerMs = 30000;
    static void SetNoAnswerMs(int ms);
    // The address that has not answered, while the view says so; else empty.
    QUrl NotAnsweringUrl() const { return FNotAnswering; }
    // Opens that address again, as the reader asks for it.
    void RetryNotAnswering();

signals:
    // The load of url has had no answer for kNoAnswerMs, and is still waiting.
    void siteNotAnswering(const QUrl &url);
    // It no longer waits so: an answer came, the load ended or was stopped,
    // or another navigation began.
    void siteNotAnsweringEnded(const QUrl &url);

private:
    friend class TBrowserView;
    // A navigation of the view to url is let through: it is waited for.
    void watchAnswer(const QUrl &url);
    // The load has come this far (percent).
    void progressed(int progress);
    void endAnswerWatch();
    void endNotAnswering();
    // The view ends: nothing is waited for any more.
    void stop();

    TBrowserView &FView;
    QTimer *FTimer = nullptr;
    QUrl FWaitingFor;
    QUrl FNotAnswering;
    // The engine stands at 10 % until the site's first answer.
    static constexpr int kProgressBeforeAnswer = 10;
};
