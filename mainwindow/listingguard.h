#pragma once

#include <QtCore/QObject>
#include <QtCore/QSet>

class TBrowserView;
class TLektoHistory;

// A command of the start page names its entry by position, which holds only
// in the listing it was clicked on: the start page asked for last, with the
// lists as they were when it was made. A start page brought back by 后退, or
// the second click of a double click (the rows moved up under it), would
// otherwise act on another book.
// Owns: the stamp of the start page asked for last, and which of our own
// documents showed the help, so that one brought back is made as the help.
// Needs: the main view (which own document it shows) and the history (how
// often its lists have changed).
class TListingGuard : public QObject
{
    Q_OBJECT

public:
    struct TStamp {
        quint64 page = 0;       // the own document's serial
        quint64 generation = 0; // the history's
    };

    TListingGuard(const TBrowserView &view, const TLektoHistory &history, QObject *parent = nullptr);

    // The start page was made as the own document under serial, from the lists as they are now.
    void StartPageShown(quint64 serial);
    void ReadMeShown(quint64 serial);
    bool IsReadMe(quint64 serial) const { return FReadMePages.contains(serial); }
    // The listing the view shows now, as a click on it is to be checked later.
    TStamp Shown() const;
    bool IsCurrent(const TStamp &clicked) const;

private:
    const TBrowserView &FView;
    const TLektoHistory &FHistory;
    TStamp FStartPage;
    QSet<quint64> FReadMePages; // own documents that showed the help
};
