#pragma once

#include <QtCore/QHash>
#include <QtCore/QList>
#include <QtCore/QSet>
#include <QtCore/QString>

#include "jsonfile.h"

// What was learned of each book's contents page by the checks for new
// chapters: kept beside the history in a file of its own
// ("LektoUpdates.json"), so the history's records stay as they are.
class TUpdateStore
{
public:
    static constexpr const char *kFileName = "LektoUpdates.json";

    struct TBook {
        QString contents;    // the contents page the chapters name; empty: the book's own address
        QString fetched;     // the address the validators and the list below belong to
        QString etag, lastModified;
        qint64 checked = 0;  // when last asked, ms since the epoch (answered or not)
        int length = 0;      // chapters listed
        QString newest, newestTitle; // the last chapter listed (bare address) and its text
        QString place;       // the reader's place the count was made for (bare address)
        int count = -1;      // chapters after it; -1: not known
        QString marked;      // the newest chapter the book was marked unread for
        // The chapters' keys (ContentsList::KeysOf) as last listed, to count
        // again when the reader moves without asking the site. Whole when
        // read this run; the file keeps them from the place on (at most
        // kKeysKept), which counts for every place the reader reads on to.
        QList<quint64> keys;
        bool keysWhole = false;
        // Chapters that came since the reader last opened the book, and the
        // place they were counted at: the book opened since when it moved.
        int grown = 0;
        QString grownAt;
    };
    static constexpr int kKeysKept = 1000;

    // Reads the file. One that is there but cannot be read as a store is
    // set aside, and the store starts empty. One that cannot be opened is
    // held: it is not written over until it can be read again, and then
    // what it kept of books not learned this run is taken in.
    JsonFile::TRead Load(const QString &fileName);
    // Written whole or not at all; throws ELektoError naming the file (also
    // while a held file still cannot be read).
    void Save(const QString &fileName);

    const TBook *Find(const QString &book) const;
    TBook &Book(const QString &book); // made when missing
    // Where the book's chapters say their contents are; a new address makes
    // what was learned of the old one stale.
    void SetContents(const QString &book, const QString &address);
    // Books no longer in the history go.
    void KeepOnly(const QSet<QString> &books);

    int Count() const { return int(FBooks.size()); }
    bool Changed() const { return FChanged; }
    void MarkChanged() { FChanged = true; }
    void MarkSaved() { FChanged = false; }

    // What the file keeps of a book's keys.
    static QList<quint64> keptKeys(const TBook &book);

private:
    // Takes in the books of doc not known here.
    void Merge(const QJsonObject &doc);
    bool FHeld = false; // the file could not be opened: not to be written over
    QHash<QString, TBook> FBooks;
    bool FChanged = false;
};
