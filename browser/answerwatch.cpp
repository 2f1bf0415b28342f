// Telling the reader of a site that does not answer.
#include "answerwatch.h"

#include "browserview.h"

#include <QtCore/QTimer>

namespace {

int gNoAnswerMs = TAnswerWatch::kNoAnswerMs;

} // namespace

TAnswerWatch::TAnswerWatch(TBrowserView &view) : QObject(&view), FView(view)
{
    FTimer = new QTimer(this);
    FTimer->setSingleShot(true);
    connect(FTimer, &QTimer::timeout, this, [this] {
        if (!FView.IsLoading() || FWaitingFor.isEmpty())
            return;
        FNotAnswering = FWaitingFor;
        emit siteNotAnswering(FNotAnswering);
    });
}

void TAnswerWatch::SetNoAnswerMs(int ms)
{
    gNoAnswerMs = ms;
}

void TAnswerWatch::progressed(int progress)
{
    // More than the engine's first step is an answer.
    if (progress > kProgressBeforeAnswer && !FWaitingFor.isEmpty())
        endAnswerWatch();
}

void TAnswerWatch::watchAnswer(const QUrl &url)
{
    endNotAnswering();
    FTimer->stop();
    // Only a site is waited for; our own documents and files answer at once.
    if (url.scheme() != QLatin1String("http") && url.scheme() != QLatin1String("https")) {
        endAnswerWatch();
        return;
    }
    FWaitingFor = url;
    FTimer->start(gNoAnswerMs);
}

void TAnswerWatch::endAnswerWatch()
{
    FTimer->stop();
    FWaitingFor.clear();
    endNotAnswering();
}

void TAnswerWatch::endNotAnswering()
{
    if (FNotAnswering.isEmpty())
        return;
    const QUrl url = FNotAnswering;
    FNotAnswering.clear();
    emit siteNotAnsweringEnded(url);
}

void TAnswerWatch::stop()
{
    FTimer->stop();
}

void TAnswerWatch::RetryNotAnswering()
{
    const QUrl url = FNotAnswering;
    if (url.isEmpty() || FView.IsShutDown())
        return;
    endAnswerWatch();
    FView.noteReaderGesture(QString());
    FView.loadInternal(url, true);
}
