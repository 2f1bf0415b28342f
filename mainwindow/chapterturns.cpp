// Turning chapters with ← and →, and the next chapter fetched ahead while
// the reader reads in pure mode.
#include "chapterturns.h"

#include "browserview.h"
#include "dialogs.h"
#include "startaddress.h"

TChapterTurns::TChapterTurns(TBrowserView &view, std::function<bool()> pureMode, QObject *parent)
    : QObject(parent), FView(view), FPureMode(std::move(pureMode))
{
    connect(&view.Chapters(), &TViewChapters::linksFound, this, &TChapterTurns::linksFound);
}

void TChapterTurns::Turn(TChapterDirection direction)
{
    const quint64 serial = FView.NavigationSerial();
    // A question about a page already left can turn nothing: its answer is not waited for.
    FAsked.removeIf([serial](const auto &asked) { return asked.value().serial != serial; });
    FAsked.insert(FView.Chapters().FindLinks(), TAsked{direction, serial});
}

void TChapterTurns::linksFound(quint64 asked, const TChapterLinks &links)
{
    const auto turn = FAsked.constFind(asked);
    if (turn == FAsked.constEnd())
        return; // somebody else's question
    const TChapterDirection direction = turn->direction;
    const quint64 serial = turn->serial;
    FAsked.erase(turn);
    Dialogs::guarded([&] {
        // The page went somewhere with the key itself: its own script
        // turned the chapter, and a second turn would skip one.
        if (links.leftWithTheKey || FView.NavigationSerial() != serial)
            return;
        // The arrows scroll a page that is wider than the view.
        if (links.scrollsSideways)
            return;
        const QUrl &to = links.toward(direction);
        if (to.isEmpty())
            return;
        // A second press while the chapter is on its way asks nothing new.
        if (FLastTurn.document == links.document && FLastTurn.to == to && FView.IsLoading())
            return;
        FLastTurn = {links.document, to};
        FView.Chapters().OpenChapter(to, links);
    });
}

void TChapterTurns::PageComplete()
{
    const THtmlDocument2 *doc = FView.Doc2();
    if (!FFetchAhead || !FPureMode() || !doc || doc->IsErrorPage || isBlankAddress(doc->URL)) {
        FView.Chapters().StopPrefetch();
        return;
    }
    // Its links were found as it completed.
    FView.Chapters().Prefetch(doc->chapter);
}
