// A view's side of turning chapters: finding the links, opening them, and
// fetching the next chapter ahead.
#include "viewchapters.h"

#include "browserview.h"
#include "scripts.h"

#include <QtCore/QPointer>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWebEngineCore/QWebEngineScriptCollection>

namespace {

// The id of the one prefetch link put into a document, so that a later Prefetch or StopPrefetch
// removes the same element rather than adding another.
const QString kPrefetchId = QStringLiteral("lekto-prefetch");

} // namespace

TViewChapters::TViewChapters(TBrowserView &view, QWebEnginePage *page) : QObject(&view), FView(view), FPage(page)
{
}

void TViewChapters::installWatch()
{
    QWebEngineScript script;
    script.setName(QStringLiteral("lekto-chapter-watch"));
    script.setWorldId(QWebEngineScript::ApplicationWorld);
    // Given at document creation to the top frame only, in the application's world, so the watch
    // is in place before the page's own scripts run and its names stay apart from theirs.
    script.setInjectionPoint(QWebEngineScript::DocumentCreation);
    script.setRunsOnSubFrames(false);
    script.setSourceCode(ChapterLinks::WatchScript());
    FPage->scripts().insert(script);
}

quint64 TViewChapters::FindLinks()
{
    // Each call gets a higher number, so a caller can drop a linksFound meant for an earlier call.
    const quint64 asked = ++FAsked;
    QPointer<TViewChapters> self(this);
    FPage->runJavaScript(ChapterLinks::FindScript(), QWebEngineScript::ApplicationWorld, [self, asked](const QVariant &v) {
        if (TBrowserView::Answered(self, v))
            emit self->linksFound(asked, ChapterLinks::FromAnswer(v));
    });
    return asked;
}

void TViewChapters::OpenChapter(const QUrl &url, const TChapterLinks &from)
{
    FPage->runJavaScript(ChapterLinks::OpenScript(url, from.document), QWebEngineScript::ApplicationWorld);
}

void TViewChapters::Prefetch(const TChapterLinks &from)
{
    // A next chapter not worth fetching also ends any earlier prefetch, so its link does not
    // linger.
    if (!TPrefetchState::Worth(from.page, from.next)) {
        StopPrefetch();
        return;
    }
    // The same chapter already fetched ahead from the same page is not started again, which keeps
    // its start time.
    if (FPrefetch.IsOurs(from.next) && FPrefetch.From() == from.page)
        return;
    // The script does nothing unless window.lektoChapterDoc still equals from.document, so a page
    // shown since the links were found gets no link.
    FPrefetch.Start(from.next, from.page, TPrefetchState::NowMs());
    // The document's own prefetch: the engine keeps the copy for the page's
    // site, where the turn will look for it.
    FPage->runJavaScript(QStringLiteral("(function(u,d,id){if(window.lektoChapterDoc!==d)return;"
                                        "var o=document.getElementById(id);if(o)o.remove();"
                                        "var l=document.createElement('link');l.id=id;l.rel='prefetch';l.href=u;"
                                        "(document.head||document.documentElement).appendChild(l);})(%1,%2,%3)")
                             .arg(Scripts::jsString(FPrefetch.Target().toString(QUrl::FullyEncoded)),
                                  Scripts::jsString(from.document), Scripts::jsString(kPrefetchId)),
                         QWebEngineScript::ApplicationWorld);
}

void TViewChapters::StopPrefetch()
{
    // Nothing is fetched ahead, so no script is run.
    if (!FPrefetch.Active())
        return;
    FPrefetch.Clear();
    FPage->runJavaScript(QStringLiteral("(function(id){var o=document.getElementById(id);if(o)o.remove();})(%1)")
                             .arg(Scripts::jsString(kPrefetchId)),
                         QWebEngineScript::ApplicationWorld);
}
