#pragma once

// A book of the history as the new-chapter counts see it: the asking
// (newchapters.cpp) and the counting (newchaptercounts.cpp) share these.
#include "bookkey.h"
#include "contentslist.h"
#include "lektohistory.h"
#include "textcodec.h"
#include "updatestore.h"

#include <cstring>

namespace NewChapterBooks {

// A history entry found by its book, and where it stands.
struct TEntry {
    THisRecord *record = nullptr;
    bool fattening = false; // in the list of books set aside
    int index = -1;
};

inline TEntry findEntry(const TLektoHistory &history, const QString &book)
{
    // Compared as stored: a scan over the bytes costs next to nothing even
    // for tens of thousands of entries, and needs no map kept in step.
    const QByteArray key = HistoryText::encode(book);
    const auto scan = [&](const THisList &list, bool fattening) -> TEntry {
        for (size_t i = 0; i < list.size(); ++i) {
            const THisRecord &r = *list[i];
            if (r.BookPath[0] == key.size() && std::memcmp(r.BookPath + 1, key.constData(), size_t(key.size())) == 0)
                return {list[i].get(), fattening, int(i)};
        }
        return {};
    };
    if (TEntry e = scan(history.Bookmarks(), false); e.record)
        return e;
    return scan(history.L2(), true);
}

// The address the reader's place in a book is: its last page.
inline QString placeOf(const THisRecord &r)
{
    return QStringLiteral("http://") + BookKey::Address(fieldText(r.BookPath), fieldText(r.PageName));
}

// The chapters after the place by the keys known; -1 when they cannot tell
// (the place is not listed, or lies before the part of the list kept).
inline int countByKeys(const TUpdateStore::TBook &b, const QString &place, bool &known)
{
    const int count = b.keys.isEmpty() ? -1 : ContentsList::NewAfter(b.keys, place);
    known = count >= 0 || b.keysWhole;
    return count;
}

} // namespace NewChapterBooks
