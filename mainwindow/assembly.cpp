// Where the window is put together: every feature beyond the window's own
// duties is created here, given what it needs, and connected to the window
// and to the other features. Reading this file tells which features there
// are and how they meet.
#include "lekto.h"

#include "findbar.h"
#include "fullscreenaids.h"
#include "listingguard.h"
#include "pagefocus.h"
#include "readingview.h"
#include "zoomkeys.h"

#include "dialogs.h"

void TFLekto::AssembleFeatures()
{
    // ---- resuming a book and the window's placement

    // ---- new-chapter counts

    // ---- the reading view and its settings
    FReadingView = new TReadingView(*WB1, *this, *Panel1, SideFile(QStringLiteral("Lekto.ini")),
                                    SideFile(QString::fromLatin1(Reading::TRules::kFileName)), this);
    connect(FReadingView, &TReadingView::passingHint, this, &TFLekto::ShowPassingHint);
    FReadingView->Start();

    // ---- chapter keys and fetching ahead

    // ---- downloads, printing, and where files went

    // ---- find in page

    // ---- zoom keys
    FZoomKeys = new TZoomKeys(FZoom, this);
    connect(FZoomKeys, &TZoomKeys::zoomWanted, this, [this](int percent) { Dialogs::guarded([&] { _ZoomProc(percent); }); });
    WB1->OnZoomWheel = [this](TBrowserView *, int direction) { FZoomKeys->Step(direction); };

    // ---- full-screen aids
    FFullScreenAids = new TFullScreenAids(*WB1, *Panel1, *this, this);

    // ---- the hint line's own words

    // ---- which start page a command was clicked on
    FListingGuard = new TListingGuard(*WB1, *FLektoHis, this);

    // ---- the page taking the keyboard once loaded
    FPageFocus = new TPageFocus(*WB1, *EdUrl, *this, this);
    FPageFocus->KeepIn(FFindBar);
}
