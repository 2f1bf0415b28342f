#pragma once

#include "chapterlinks.h"

#include <QtCore/QHash>
#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <functional>

class TBrowserView;

// Turning chapters with ← and →, and the next chapter fetched ahead while
// the reader reads in pure mode.
// Owns: the turns waiting for the page's links, the turn asked last, and
// whether chapters are fetched ahead.
// Needs: the main view, and whether pure mode is on (asked when a page
// completes).
class TChapterTurns : public QObject
{
    Q_OBJECT

public:
    TChapterTurns(TBrowserView &view, std::function<bool()> pureMode, QObject *parent);

    // ← (Previous) or → (Next), given back unused by the page.
    void Turn(TChapterDirection direction);
    // The main view's page has completed: its next chapter is fetched
    // ahead, or no longer.
    void PageComplete();
    // On unless turned off (tests and benchmarks turn it off).
    void SetFetchAhead(bool on) { FFetchAhead = on; }
    bool FetchesAhead() const { return FFetchAhead; }

private:
    void linksFound(quint64 asked, const TChapterLinks &links);

    TBrowserView &FView;
    std::function<bool()> FPureMode;
    bool FFetchAhead = true;
    struct TAsked {
        TChapterDirection direction;
        quint64 serial; // the view's navigation serial when the key came
    };
    QHash<quint64, TAsked> FAsked; // by the number the view gave the question
    struct {
        QString document; // the document a turn was asked of
        QUrl to;
    } FLastTurn;
};
