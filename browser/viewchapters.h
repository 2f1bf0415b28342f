#pragma once

#include "chapterlinks.h"
#include "prefetch.h"

#include <QtCore/QObject>

class QWebEnginePage;
class TBrowserView;

// A view's side of turning chapters: the links of the document shown to its
// neighbouring chapters, opening them, and the next chapter fetched ahead.
// Owns: the chapter fetched ahead (TPrefetchState) and the watch that each
// document gets for the reader's keys.
// Needs: its view, whose page it asks and fetches through.
class TViewChapters : public QObject
{
    Q_OBJECT

public:
    TViewChapters(TBrowserView &view, QWebEnginePage *page);

    // Asks for the links of the document shown; linksFound answers with the
    // number returned here. No answer comes when the view goes first.
    quint64 FindLinks();
    // Opens url, found by FindLinks, from the document it was found in as
    // that document's link would; nothing when another document is shown.
    void OpenChapter(const QUrl &url, const TChapterLinks &from);
    // Fetches the next chapter of from ahead (TPrefetchState), in place of
    // any earlier one, when from is still the document shown.
    void Prefetch(const TChapterLinks &from);
    void StopPrefetch();
    const TPrefetchState &PrefetchState() const { return FPrefetch; }

signals:
    // The links asked for by FindLinks under that number.
    void linksFound(quint64 asked, const TChapterLinks &links);

private:
    friend class TBrowserView;
    // The view ends: the copy is no longer fetched ahead, and no page is asked.
    void forgetPrefetch() { FPrefetch.Clear(); }
    void installWatch();

    TBrowserView &FView;
    QWebEnginePage *FPage;
    TPrefetchState FPrefetch;
    quint64 FAsked = 0;
};
