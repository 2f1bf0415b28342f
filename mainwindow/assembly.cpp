// Where the window is put together: every feature beyond the window's own
// duties is created here, given what it needs, and connected to the window
// and to the other features. Reading this file tells which features there
// are and how they meet.
#include "lekto.h"

#include "chapterturns.h"
#include "findbar.h"
#include "forms.h"
#include "lektotimer.h"
#include "printing.h"

void TFLekto::AssembleFeatures()
{
    // ---- resuming a book and the window's placement

    // ---- new-chapter counts

    // ---- the reading view and its settings

    // ---- chapter keys and fetching ahead
    FChapterTurns = new TChapterTurns(*WB1, [this] { return IsPureMode(); }, this);

    // ---- downloads, printing, and where files went
    FPrinting = new TPrinting(*WB1, *this);
    connect(FPrinting, &TPrinting::hint, this, &TFLekto::setHint);
    connect(FPrinting, &TPrinting::saved, this, &TFLekto::SaySaved);
    connect(FPrinting, &TPrinting::folderOfferCleared, this, [this] { OfferFolder(QString(), QString()); });

    // ---- find in page
    FFindBar = new TFindBar(WB1, Panel1);
    // In full-screen reading the floating clock sits at the top right too.
    FFindBar->SetKeepClearOf([] { return LektoTimer && LektoTimer->isVisible() ? LektoTimer->frameGeometry() : QRect(); });

    // ---- zoom keys

    // ---- full-screen aids

    // ---- the hint line's own words
}
