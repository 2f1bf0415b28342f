/*
 * Keeps at most one prefetch of the next chapter per state: its address without fragment, the page
 * it was started from, and its start time on a monotonic clock. Start clears any earlier prefetch
 * first, so OwnRequests holds only the current target, and Clear unregisters it. TPrefetchFilter
 * lets two requests past the base filter, which sees every other request: the engine's prefetch of
 * that target, and a main-frame load of it while the prefetch is still fresh.
 */
#include "prefetch.h"

#include "browserview.h"
#include "chapterlinks.h"
#include "ownrequests.h"
#include "requestpolicy.h"

#include <QtCore/QElapsedTimer>

bool TPrefetchState::Worth(const QUrl &page, const QUrl &next)
{
    if (!next.isValid() || (next.scheme() != QLatin1String("http") && next.scheme() != QLatin1String("https")))
        return false;
    // A link that differs from the page only by its fragment is the page itself, and is not worth
    // fetching.
    if (next.adjusted(QUrl::RemoveFragment) == page.adjusted(QUrl::RemoveFragment))
        return false;
    return ChapterLinks::SameSite(page, next);
}

qint64 TPrefetchState::NowMs()
{
    // Started on the first call: values count milliseconds from then, and mean something only
    // against each other.
    static const QElapsedTimer clock = [] {
        QElapsedTimer t;
        t.start();
        return t;
    }();
    return clock.elapsed();
}

void TPrefetchState::Start(const QUrl &next, const QUrl &from, qint64 nowMs)
{
    Clear();
    FTarget = next.adjusted(QUrl::RemoveFragment);
    OwnRequests::Register(FTarget);
    FFrom = from;
    FStartedMs = nowMs;
}

void TPrefetchState::Clear()
{
    if (!FTarget.isEmpty())
        OwnRequests::Unregister(FTarget);
    FTarget.clear();
    FFrom.clear();
    FStartedMs = 0;
}

bool TPrefetchState::IsOurs(const QUrl &url) const
{
    return Active() && url.adjusted(QUrl::RemoveFragment) == FTarget;
}

bool TPrefetchState::Serves(const QUrl &url, qint64 nowMs) const
{
    // Fresh for kFreshMs after the start. A time before the start counts as stale, and so does an
    // address the reader holds cookies for.
    return IsOurs(url) && nowMs >= FStartedMs && nowMs - FStartedMs < kFreshMs && !OwnRequests::ReaderHasCookiesFor(url);
}

bool TPrefetchState::LeavesBook(const QUrl &url) const
{
    return Active() && !IsOurs(url) && !ChapterLinks::SameBook(FFrom, url);
}

TPrefetchFilter::TPrefetchFilter(TBrowserView *view) : TRequestFilter(view), FView(view)
{
}

void TPrefetchFilter::interceptRequest(QWebEngineUrlRequestInfo &info)
{
    using RI = QWebEngineUrlRequestInfo;
    const TPrefetchState &prefetch = FView->Chapters().PrefetchState();
    const RI::ResourceType type = info.resourceType();
    if (type == RI::ResourceTypePrefetch && prefetch.IsOurs(info.requestUrl())) {
        // Fetched as the page it stands for would be: a fresh copy when the
        // view asks for fresh copies.
        if (decideRequest(FView->DownloadOptions(), RI::ResourceTypeMainFrame).bypassCache) {
            info.setHttpHeader("Cache-Control", "no-cache");
            info.setHttpHeader("Pragma", "no-cache");
        }
        return;
    }
    if (type == RI::ResourceTypeMainFrame && prefetch.Serves(info.requestUrl(), TPrefetchState::NowMs()))
        return;
    TRequestFilter::interceptRequest(info);
}
