// Where the window is put together: every feature beyond the window's own
// duties is created here, given what it needs, and connected to the window
// and to the other features. Reading this file tells which features there
// are and how they meet.
#include "lekto.h"

#include "autoscroll.h"
#include "booksaver.h"
#include "chapterturns.h"
#include "dialogs.h"
#include "downloadsui.h"
#include "findbar.h"
#include "forms.h"
#include "fullscreenaids.h"
#include "hintline.h"
#include "lektotimer.h"
#include "listingguard.h"
#include "pagefocus.h"
#include "printing.h"
#include "readaloud.h"
#include "readingpanel.h"
#include "readingview.h"
#include "zoomkeys.h"

void TFLekto::AssembleFeatures()
{
    // ---- downloads, and where saved files went
    FDownloadsUi = new TDownloadsUi(
        *WB1, *pHint, *Panel1, [this] { return IsFullScreen(); }, [this] { return FPrinting && FPrinting->IsPrinting(); }, this);
    connect(FDownloadsUi, &TDownloadsUi::hint, this, &TFLekto::setHint);
    connect(FDownloadsUi, &TDownloadsUi::fileOffered, this, &TFLekto::ShowShownPage);

    // ---- the hint line's own words
    // After the downloads: its buttons join the line they lay out, and what
    // rests in the line is theirs.
    FHintLine = new THintLine(*WB1, *pHint, *FDownloadsUi, this);
    connect(FHintLine, &THintLine::hint, this, &TFLekto::setHint);
    connect(FHintLine, &THintLine::fullScreenNote, FDownloadsUi, &TDownloadsUi::ShowNoteInFullScreen);

    // ---- resuming a book and the window's placement
    // A look at a book's contents is no place in it; which page that is,
    // the new-chapter counts know.
    FResume = new TResume(*WB1, *this, SideFile(QStringLiteral("Lekto.ini")), SideFile(QString::fromLatin1(TReadingPlaces::kFileName)),
                          [this](const QString &page) { return FNewChapters->ContentsOf(page); }, this);
    connect(FResume, &TResume::saveWanted, this, &TFLekto::ScheduleSave);
    // Directly: the view takes the next document in right after.
    connect(WB1, &TBrowserView::leavingPage, FResume, &TResume::RememberPlace, Qt::DirectConnection);

    // ---- new-chapter counts
    FNewChapters = new TNewChapters(*WB1, *FLektoHis, SideFile(QStringLiteral("Lekto.ini")),
                                    SideFile(QString::fromLatin1(TUpdateStore::kFileName)), [this] { return FShowsStartPage; }, this);
    connect(FNewChapters, &TNewChapters::passingHint, FHintLine, &THintLine::ShowPassingHint);
    connect(FNewChapters, &TNewChapters::saveWanted, this, &TFLekto::ScheduleSave);
    connect(FNewChapters, &TNewChapters::saveNowWanted, this, [this] {
        if (Timer1Tag != 0)
            Timer1Timer();
    });

    // ---- the reading view and its settings
    FReadingView = new TReadingView(*WB1, *this, *Panel1, SideFile(QStringLiteral("Lekto.ini")),
                                    SideFile(QString::fromLatin1(Reading::TRules::kFileName)), this);
    connect(FReadingView, &TReadingView::passingHint, FHintLine, &THintLine::ShowPassingHint);
    FReadingView->Start();

    // ---- chapter keys and fetching ahead
    FChapterTurns = new TChapterTurns(*WB1, [this] { return IsPureMode(); }, this);

    // ---- printing; its file is said as a download's is
    FPrinting = new TPrinting(*WB1, *this);
    connect(FPrinting, &TPrinting::hint, this, &TFLekto::setHint);
    connect(FPrinting, &TPrinting::saved, FDownloadsUi, &TDownloadsUi::SaySaved);
    connect(FPrinting, &TPrinting::folderOfferCleared, FDownloadsUi, [this] { FDownloadsUi->OfferFolder(QString(), QString()); });

    // ---- find in page
    FFindBar = new TFindBar(WB1, Panel1);
    // In full-screen reading the floating clock sits at the top right too.
    FFindBar->SetKeepClearOf([] { return LektoTimer && LektoTimer->isVisible() ? LektoTimer->frameGeometry() : QRect(); });

    // ---- zoom keys
    FZoomKeys = new TZoomKeys(FZoom, this);
    connect(FZoomKeys, &TZoomKeys::zoomWanted, this, [this](int percent) { Dialogs::guarded([&] { _ZoomProc(percent); }); });
    connect(WB1, &TBrowserView::zoomWheel, FZoomKeys, &TZoomKeys::Step);

    // ---- full-screen aids
    FFullScreenAids = new TFullScreenAids(*WB1, *Panel1, *this, this);

    // ---- which start page a command was clicked on
    FListingGuard = new TListingGuard(*WB1, *FLektoHis, this);

    // ---- the page taking the keyboard once loaded
    FPageFocus = new TPageFocus(*WB1, *EdUrl, *this, this);
    FPageFocus->KeepIn(FFindBar);

    // ---- a whole book saved to one file
    // Its chapters are kept beside the history; where a book's contents
    // are, the new-chapter counts know from its chapters.
    FBookSaver = new TBookSaver(*WB1, *this, *Panel1, SideFile(QStringLiteral("Lekto.ini")),
                                SideFile(QString::fromLatin1(TBookStore::kFolderName)),
                                [this](const QString &page) { return FNewChapters->ContentsOf(page); }, this);
    connect(FBookSaver, &TBookSaver::passingHint, FHintLine, &THintLine::ShowPassingHint);

    // ---- reading aloud
    // Its button stands beside the reading view's, its settings in the
    // reading view's panel.
    FReadAloud = new TReadAloud(*WB1, *Panel1, SideFile(QStringLiteral("Lekto.ini")), this);
    connect(FReadAloud, &TReadAloud::passingHint, FHintLine, &THintLine::ShowPassingHint);
    // Listening is often done in full-screen reading, where the hint line is hidden.
    connect(FReadAloud, &TReadAloud::passingHint, FDownloadsUi, &TDownloadsUi::ShowNoteInFullScreen);
    connect(this, &TFLekto::pageCompleted, FReadAloud, [this] { Dialogs::guarded([this] { FReadAloud->PageComplete(); }); });
    FReadAloud->PlaceBeside(FReadingView->Button());
    connect(FReadingView, &TReadingView::panelMade, FReadAloud,
            [this](TReadingPanel *panel) { panel->AddSection(FReadAloud->MakeSettingsSection(panel)); });

    // ---- the page scrolling by itself
    // At a chapter's end it turns as → does, so a turn of the reader's own
    // at the same moment is no second one.
    FAutoScroll = new TAutoScroll(*WB1, SideFile(QStringLiteral("Lekto.ini")), this);
    connect(FAutoScroll, &TAutoScroll::passingHint, FHintLine, &THintLine::ShowPassingHint);
    // Its speed and pause are said over the page too in full-screen reading,
    // where the hint line is hidden and hands-free reading mostly happens.
    connect(FAutoScroll, &TAutoScroll::passingHint, FDownloadsUi, &TDownloadsUi::ShowNoteInFullScreen);
    connect(FAutoScroll, &TAutoScroll::turnWanted, FChapterTurns, [this] { FChapterTurns->Turn(TChapterDirection::Next); });
    // Reading aloud keeps the sentence read in sight and turns at the
    // chapter's end by itself: the page scrolling too would fight it. Once
    // the voice is heard, not before: without one the scrolling goes on.
    connect(FReadAloud, &TReadAloud::stateChanged, FAutoScroll, [this](TReadAloud::TState state) {
        if (state == TReadAloud::TState::Reading && FAutoScroll->IsOn())
            FAutoScroll->Toggle();
    });
}
