/*
 * Stamps each start page with the history's generation when it is made, and accepts a clicked
 * stamp only when it matches the latest start page and the generation now.
 */
#include "listingguard.h"

#include "browserview.h"
#include "lektohistory.h"

TListingGuard::TListingGuard(const TBrowserView &view, const TLektoHistory &history, QObject *parent)
    : QObject(parent), FView(view), FHistory(history)
{
}

void TListingGuard::StartPageShown(quint64 serial)
{
    FStartPage = {serial, FHistory.Generation()};
}

void TListingGuard::ReadMeShown(quint64 serial)
{
    FReadMePages.insert(serial);
}

TListingGuard::TStamp TListingGuard::Shown() const
{
    return {FView.OwnDocumentSerial(), FHistory.Generation()};
}

bool TListingGuard::IsCurrent(const TStamp &clicked) const
{
    // A page of 0 is refused, so the default FStartPage of {0, 0} never matches a click.
    return clicked.page != 0 && clicked.page == FStartPage.page && clicked.generation == FStartPage.generation
        && clicked.generation == FHistory.Generation();
}
