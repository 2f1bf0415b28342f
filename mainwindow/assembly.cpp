// Where the window is put together: every feature beyond the window's own
// duties is created here, given what it needs, and connected to the window
// and to the other features. Reading this file tells which features there
// are and how they meet.
#include "lekto.h"

#include "downloadsui.h"
#include "hintline.h"

void TFLekto::AssembleFeatures()
{
    // ---- resuming a book and the window's placement

    // ---- new-chapter counts

    // ---- the reading view and its settings

    // ---- chapter keys and fetching ahead

    // ---- downloads, printing, and where files went
    FDownloadsUi = new TDownloadsUi(
        *WB1, *pHint, *Panel1, [this] { return IsFullScreen(); }, [this] { return IsPrinting(); }, this);
    connect(FDownloadsUi, &TDownloadsUi::hint, this, &TFLekto::setHint);
    connect(FDownloadsUi, &TDownloadsUi::fileOffered, this, &TFLekto::ShowShownPage);

    // ---- find in page

    // ---- zoom keys

    // ---- full-screen aids

    // ---- the hint line's own words
    // After the downloads: its buttons join the line they lay out, and what
    // rests in the line is theirs.
    FHintLine = new THintLine(*WB1, *pHint, *FDownloadsUi, this);
    connect(FHintLine, &THintLine::hint, this, &TFLekto::setHint);
    connect(FHintLine, &THintLine::fullScreenNote, FDownloadsUi, &TDownloadsUi::ShowNoteInFullScreen);
}
