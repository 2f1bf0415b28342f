// Where the window is put together: every feature beyond the window's own
// duties is created here, given what it needs, and connected to the window
// and to the other features. Reading this file tells which features there
// are and how they meet.
#include "lekto.h"

#include "downloadsui.h"
#include "findbar.h"
#include "fullscreenaids.h"
#include "hintline.h"
#include "listingguard.h"
#include "pagefocus.h"
#include "readingview.h"
#include "zoomkeys.h"

#include "dialogs.h"

void TFLekto::AssembleFeatures()
{
    // ---- downloads, printing, and where files went
    FDownloadsUi = new TDownloadsUi(
        *WB1, *pHint, *Panel1, [this] { return IsFullScreen(); }, [this] { return IsPrinting(); }, this);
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
    WB1->OnLeavePage = [this](TBrowserView *, const THtmlDocument2 &doc, double ratio) { FResume->RememberPlace(doc, ratio); };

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

    // ---- find in page

    // ---- zoom keys
    FZoomKeys = new TZoomKeys(FZoom, this);
    connect(FZoomKeys, &TZoomKeys::zoomWanted, this, [this](int percent) { Dialogs::guarded([&] { _ZoomProc(percent); }); });
    WB1->OnZoomWheel = [this](TBrowserView *, int direction) { FZoomKeys->Step(direction); };

    // ---- full-screen aids
    FFullScreenAids = new TFullScreenAids(*WB1, *Panel1, *this, this);

    // ---- which start page a command was clicked on
    FListingGuard = new TListingGuard(*WB1, *FLektoHis, this);

    // ---- the page taking the keyboard once loaded
    FPageFocus = new TPageFocus(*WB1, *EdUrl, *this, this);
    FPageFocus->KeepIn(FFindBar);
}
