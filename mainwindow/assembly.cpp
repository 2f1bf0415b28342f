// Where the window is put together: every feature beyond the window's own
// duties is created here, given what it needs, and connected to the window
// and to the other features. Reading this file tells which features there
// are and how they meet.
#include "lekto.h"

void TFLekto::AssembleFeatures()
{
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
    connect(FNewChapters, &TNewChapters::passingHint, this, &TFLekto::ShowPassingHint);
    connect(FNewChapters, &TNewChapters::saveWanted, this, &TFLekto::ScheduleSave);
    connect(FNewChapters, &TNewChapters::saveNowWanted, this, [this] {
        if (Timer1Tag != 0)
            Timer1Timer();
    });

    // ---- the reading view and its settings

    // ---- chapter keys and fetching ahead

    // ---- downloads, printing, and where files went

    // ---- find in page

    // ---- zoom keys

    // ---- full-screen aids

    // ---- the hint line's own words
}
