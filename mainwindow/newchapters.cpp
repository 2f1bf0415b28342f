// Which books have new chapters: each book's contents page is asked in the
// background, its chapters after the reader's place counted (newchaptercounts.cpp),
// and the count shown beside the book on the start page.
#include "newchapters.h"

#include "browserview.h"
#include "dialogs.h"
#include "newchapterbooks.h"

#include <QtCore/QDateTime>
#include <QtCore/QFutureWatcher>
#include <QtCore/QSet>
#include <QtCore/QPromise>
#include <QtCore/QSettings>
#include <QtCore/QThreadPool>

#include <algorithm>
#include <memory>

using namespace NewChapterBooks;

namespace {

// Where a book's chapters are listed: the page its chapters name as their
// contents, else the book's own address (on most sites the contents page).
QUrl contentsOf(const QString &book, const TUpdateStore::TBook *known)
{
    if (known && !known->contents.isEmpty())
        return QUrl(known->contents);
    if (book.contains(QLatin1Char('?')))
        return QUrl(QStringLiteral("http://") + book);
    return QUrl(QStringLiteral("http://") + book + QLatin1Char('/'));
}

// A page this large is a while in the reading: what was learned is saved
// before, so that an end meanwhile does not ask for it again at the start.
constexpr qsizetype kLargeContents = 1024 * 1024;

} // namespace

TNewChapters::TNewChapters(TBrowserView &view, TLektoHistory &history, const QString &settingsFile, const QString &storeFile,
                           std::function<bool()> startPageShown, QObject *parent)
    : QObject(parent), FView(view), FHistory(history), FSettingsFile(settingsFile), FStoreFile(storeFile),
      FStartPageShown(std::move(startPageShown))
{
}

QUrl TNewChapters::ContentsOf(const QString &page) const
{
    return FContentsOf.value(BookKey::Split(page).book);
}

void TNewChapters::PageRecorded(const QString &page, const TChapterLinks &found)
{
    // Only a chapter's word on its contents counts.
    if ((found.next.isEmpty() && found.previous.isEmpty()) || found.contents.isEmpty())
        return;
    const QString book = BookKey::Split(page).book;
    FContentsOf.insert(book, found.contents);
    // Only where books are asked, and only a page of the book's own
    // site, without a name or password in its address.
    if (FChecksNewChapters && ChapterLinks::SameSite(QUrl(page), found.contents))
        FUpdates.SetContents(book, found.contents.adjusted(QUrl::RemoveUserInfo).toString());
}

void TNewChapters::LoadNewChapterStore()
{
    QSettings settings(FSettingsFile, QSettings::IniFormat);
    FChecksNewChapters = settings.value(QStringLiteral("newChapters/check"), true).toBool();
    const QString &file = FStoreFile;
    // A damaged store is set aside and learned again: what it held comes
    // back with the next answers, so the reader is not bothered. One that
    // cannot be opened is left as it is (the save says so if it still
    // cannot be opened then).
    const JsonFile::TRead read = FUpdates.Load(file);
    if (read.outcome == JsonFile::TOutcome::SetAside)
        qWarning("the store of new chapters was damaged; kept as %s.bad, started afresh", qPrintable(file));
    else if (read.outcome == JsonFile::TOutcome::Unreadable)
        qWarning("the store of new chapters could not be opened (%s): %s; it is not written over",
                 qPrintable(read.why), qPrintable(file));
}

void TNewChapters::SaveNewChapterStore()
{
    // Books gone from the history (deleted, 全部删除) go from the store too,
    // whether or not books are being asked.
    QSet<QString> books;
    for (const THisList *list : {&FHistory.Bookmarks(), &FHistory.L2()})
        for (const auto &r : *list)
            books.insert(fieldText(r->BookPath));
    FUpdates.KeepOnly(books);
    if (!FUpdates.Changed())
        return;
    FUpdates.Save(FStoreFile);
    FUpdates.MarkSaved();
}

void TNewChapters::CheckNewChapters(bool now)
{
    if (!FChecksNewChapters || FEnded)
        return;
    if (!FUpdateChecker) {
        FUpdateChecker = new TUpdateChecker(this);
        FUpdateChecker->SetUserAgent(FView.UserAgent());
        connect(FUpdateChecker, &TUpdateChecker::Answered, this,
                [this](const TUpdateChecker::TAnswer &a) { Dialogs::guarded([&] { NewChaptersAnswered(a); }); });
        connect(FUpdateChecker, &TUpdateChecker::Idle, this, [this] { NewChaptersRoundEnded(); });
    }
    if (now)
        FRoundGrown = 0;
    const qint64 time = QDateTime::currentMSecsSinceEpoch();
    QSet<QString> books;
    QList<TUpdateChecker::TJob> jobs;
    for (const THisList *list : {&FHistory.Bookmarks(), &FHistory.L2()}) {
        for (const auto &r : *list) {
            const QString book = fieldText(r->BookPath);
            if (book.isEmpty() || books.contains(book))
                continue;
            books.insert(book);
            const TUpdateStore::TBook *known = FUpdates.Find(book);
            const QString place = ContentsList::Bare(placeOf(*r));
            const bool moved = known && known->place != place;
            // A count that cannot be made again here (the list is not at
            // hand and the reader read on) asks at once, and whole.
            bool counts = false;
            if (moved)
                countByKeys(*known, place, counts);
            const bool stale = moved && !counts && place != known->newest;
            // A site that fails is not asked again at every look: once a
            // minute at most, even for a count that has to be made again.
            if (!now && known && time - known->checked < (stale ? 60 * 1000 : kCheckEveryMs))
                continue;
            // A history of thousands of books is asked for the ones read
            // last (the lists are newest first): the rest wait for the next look.
            if (jobs.size() >= kMostBooksAsked)
                continue;
            TUpdateChecker::TJob job{book, contentsOf(book, known), {}, {}};
            // The history keeps no scheme: a book whose chapters have not
            // named their contents page is asked over https first.
            job.schemeGuessed = !known || known->contents.isEmpty();
            if (known && !stale && known->fetched == job.contents.toString()) {
                job.etag = known->etag;
                job.lastModified = known->lastModified;
            }
            jobs.append(job);
        }
    }
    FUpdates.KeepOnly(books);
    if (FUpdates.Changed())
        emit saveWanted();
    // A book already being asked is not asked twice.
    FUpdateChecker->Check(jobs);
    NewChaptersRoundEnded(); // nothing to ask, or all asked already
}

void TNewChapters::NewChaptersRoundEnded()
{
    if ((FUpdateChecker && FUpdateChecker->Pending() > 0) || FContentsParsing > 0)
        return;
    // What was learned is written now rather than in a while: an end
    // before then would ask every site again at the next start.
    if (FUpdates.Changed())
        emit saveNowWanted();
    if (FRoundGrown < 0)
        return;
    emit passingHint(FRoundGrown > 0 ? QStringLiteral("检查更新完毕：%1本书有新章节").arg(FRoundGrown)
                                     : QStringLiteral("检查更新完毕：没有新章节"));
    FRoundGrown = -1;
}

void TNewChapters::NewChaptersAnswered(const TUpdateChecker::TAnswer &a)
{
    const TEntry entry = findEntry(FHistory, a.book);
    if (!entry.record)
        return; // deleted meanwhile
    TUpdateStore::TBook &b = FUpdates.Book(a.book);
    // Asked, answered or not: the next look is in half an hour (or at
    // 检查更新). A site that could not be asked shows nothing, and no box.
    b.checked = QDateTime::currentMSecsSinceEpoch();
    emit saveWanted();
    // A later page of a list that did not come: counted from the pages that did.
    const auto paged = FPaged.constFind(a.book);
    const bool later = paged != FPaged.cend() && paged->asked == a.contents;
    if (paged != FPaged.cend() && !later)
        FPaged.remove(a.book); // asked afresh meanwhile
    if (later && a.status != 200) {
        FLaterPages.remove(a.book + u'\n' + a.contents.toString());
        PagedListEnded(a.book, false);
        return;
    }
    if (a.status == 0)
        return;
    if (a.status != 200) {
        CountNewChapters(a.book, 0); // unchanged: counted again for the place now
        return;
    }
    if (a.body.size() >= kLargeContents)
        emit saveNowWanted();
    // Read off the window's thread: a page of megabytes takes a moment even
    // read in one pass. What comes back is only what counting needs.
    TUpdateChecker::TAnswer about = a;
    about.body.clear();
    const QUrl base = a.answeredFrom.isValid() ? a.answeredFrom : a.contents;
    auto promise = std::make_shared<QPromise<TListRead>>();
    auto *reading = new QFutureWatcher<TListRead>(this);
    // This object's child: gone with it, so no result arrives at an object
    // that is no more.
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, about] {
        reading->deleteLater();
        --FContentsParsing;
        // No read mark changes after the last save.
        if (FEnded)
            return;
        if (reading->future().resultCount() > 0) {
            const TListRead read = reading->result();
            Dialogs::guarded([&] { ContentsRead(about, read); });
        }
        NewChaptersRoundEnded();
    });
    reading->setFuture(promise->future());
    ++FContentsParsing;
    QThreadPool::globalInstance()->start([promise, body = a.body, contentType = a.contentType, page = base.toString(), book = a.book] {
        promise->start();
        try {
            const ContentsList::TChapters list = ContentsList::Parse(ContentsList::Decode(body, contentType), page, book);
            promise->addResult(TListRead{ContentsList::Keep(list), list.nextPage});
        } catch (...) {
            // Out of memory on a page beyond reason: no list, nothing counted.
        }
        promise->finish();
    });
}

void TNewChapters::ContentsRead(const TUpdateChecker::TAnswer &a, const TListRead &read)
{
    auto it = FPaged.find(a.book);
    const QString later = a.book + u'\n' + a.contents.toString();
    const bool askedAsLater = FLaterPages.remove(later);
    if (it == FPaged.end() || it->asked != a.contents) {
        // A later page of a reading given up meanwhile (the book asked
        // afresh): no first page.
        if (askedAsLater)
            return;
        if (read.nextPage.isEmpty()) {
            FPaged.remove(a.book);
            ContentsParsed(a, read.kept);
            return;
        }
        it = FPaged.insert(a.book, TPagedList{a, {}, {ContentsList::Bare(a.contents.toString())}, {}});
    }
    TPagedList &list = *it;
    list.kept.keys += read.kept.keys;
    if (!read.kept.newest.isEmpty()) {
        list.kept.newest = read.kept.newest;
        list.kept.newestTitle = read.kept.newestTitle;
    }
    if (!read.nextPage.isEmpty() && !list.seen.contains(read.nextPage) && list.seen.size() < kMostListPages && FUpdateChecker) {
        const QUrl base = a.answeredFrom.isValid() ? a.answeredFrom : a.contents;
        const QUrl next(base.scheme() + QStringLiteral("://") + read.nextPage);
        list.seen.insert(read.nextPage);
        list.asked = next;
        if (FUpdateChecker->Check({TUpdateChecker::TJob{a.book, next, {}, {}, false}}) > 0) {
            FLaterPages.insert(a.book + u'\n' + next.toString());
            return;
        }
        // Not asked now (the site has enough asked of it): the list is not whole.
        PagedListEnded(a.book, false);
        return;
    }
    PagedListEnded(a.book, true);
}

void TNewChapters::PagedListEnded(const QString &book, bool whole)
{
    TPagedList list = FPaged.take(book);
    // A list read in part is no list: what was known stands, counted for
    // the place now, and the next look asks again.
    if (!whole) {
        CountNewChapters(book, 0);
        return;
    }
    // A chapter listed on several pages (a block of the newest chapters atop
    // every page) stands at its last place, as on one page.
    QSet<quint64> seen;
    ContentsList::TKeys keys;
    keys.reserve(list.kept.keys.size());
    for (auto k = list.kept.keys.crbegin(); k != list.kept.keys.crend(); ++k) {
        if (!seen.contains(*k)) {
            seen.insert(*k);
            keys.append(*k);
        }
    }
    std::reverse(keys.begin(), keys.end());
    list.kept.keys = std::move(keys);
    // The first page of a list in pages often stays the same while its
    // last grows: it is asked whole every time, never "if changed".
    list.first.etag.clear();
    list.first.lastModified.clear();
    if (!list.kept.keys.isEmpty())
        ContentsParsed(list.first, list.kept);
    else
        CountNewChapters(book, 0);
}

void TNewChapters::ContentsParsed(const TUpdateChecker::TAnswer &a, const ContentsList::TKept &kept)
{
    // The book may have gone, or moved in the lists, while its page was read.
    if (!findEntry(FHistory, a.book).record)
        return;
    TUpdateStore::TBook &b = FUpdates.Book(a.book);
    // Chapters after the newest one known: they came since the last look.
    int grown = 0;
    if (!b.newest.isEmpty() && kept.newest != b.newest)
        grown = std::max(0, ContentsList::NewAfter(kept.keys, b.newest));
    b.fetched = a.contents.toString();
    b.etag = a.etag;
    b.lastModified = a.lastModified;
    b.length = int(kept.keys.size());
    b.newest = kept.newest;
    b.newestTitle = kept.newestTitle;
    b.keys = kept.keys;
    b.keysWhole = true;
    CountNewChapters(a.book, grown);
}


void TNewChapters::DropUpdateChecker()
{
    FEnded = true;
    if (!FUpdateChecker)
        return;
    // This may run inside the checker's own answer (a box that ends the
    // program): it goes once control has left it, and says nothing more.
    FUpdateChecker->disconnect(this);
    FUpdateChecker->deleteLater();
    FUpdateChecker = nullptr;
}
