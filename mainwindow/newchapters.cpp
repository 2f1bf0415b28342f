// Which books have new chapters: each book's contents page is asked in the
// background, its chapters after the reader's place counted, and the count
// shown beside the book on the start page.
#include "lekto.h"

#include "bookkey.h"
#include "contentslist.h"
#include "dialogs.h"
#include "hintline.h"
#include "lektoerror.h"
#include "lektohistory.h"
#include "textcodec.h"

#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFutureWatcher>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QSet>
#include <QtCore/QPromise>
#include <QtCore/QSettings>
#include <QtCore/QThreadPool>

#include <cstring>
#include <memory>

namespace {

// A history entry found by its book, and where it stands.
struct TEntry {
    THisRecord *record = nullptr;
    bool fattening = false; // in the list of books set aside
    int index = -1;
};

TEntry findEntry(const TLektoHistory &history, const QString &book)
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
QString placeOf(const THisRecord &r)
{
    return QStringLiteral("http://") + BookKey::Address(fieldText(r.BookPath), fieldText(r.PageName));
}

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

QString bookRowCommand(const TEntry &e)
{
    return (e.fattening ? QStringLiteral("rc:L2Del") : QStringLiteral("rc:Del")) + QString::number(e.index);
}

// Whether the chapters that came are still news: the reader has neither
// moved in the book nor marked it read since they were counted.
bool grownShown(const TUpdateStore::TBook &b, const THisRecord &r, const QString &place)
{
    return b.grown > 0 && r.IsRead == 0 && b.grownAt == place;
}

// The chapters after the place by the keys known; -1 when they cannot tell
// (the place is not listed, or lies before the part of the list kept).
int countByKeys(const TUpdateStore::TBook &b, const QString &place, bool &known)
{
    const int count = b.keys.isEmpty() ? -1 : ContentsList::NewAfter(b.keys, place);
    known = count >= 0 || b.keysWhole;
    return count;
}

// A page this large is a while in the reading: what was learned is saved
// before, so that an end meanwhile does not ask for it again at the start.
constexpr qsizetype kLargeContents = 1024 * 1024;

// Puts the counts into the start page: after each book's title in its row,
// "新N章" with the newest chapter's title on hover; gone where nothing is new.
// Beside it, "新+N" for the chapters that came since the reader last opened
// the book, which "新N章" alone does not tell from chapters not read yet.
// A book found new just now is shown unread as the history has it now.
// The rows are found in one pass over the page: a query for each book
// walked the whole page each time (19 s for 2,000 books in 20,000 rows).
const char *const kShowCounts = R"JS((function(rows){
if(location.protocol!=='lekto:')return;
const at=new Map();
if(rows.length===1){const a=document.querySelector('a[href="'+rows[0].row+'"]');if(a)at.set(rows[0].row,a);}
else{const want=new Set(rows.map(r=>r.row));
 for(const a of document.querySelectorAll('a[href^="rc:"]')){const h=a.getAttribute('href');if(want.has(h)&&!at.has(h))at.set(h,a);}}
for(const r of rows){
 const a=at.get(r.row);const tr=a&&a.closest('tr');if(!tr)continue;
 const td=tr.cells[tr.cells.length-1];let s=td.querySelector('span.lekto-new');let g=td.querySelector('span.lekto-grown');
 if(r.count>0){if(!s){s=document.createElement('span');s.className='lekto-new';
  s.style.cssText='color:#D9480F;font-weight:bold;margin-left:0.6em;white-space:nowrap';td.insertBefore(s,g);}
  s.textContent='新'+r.count+'章';s.title=r.title;}
 else if(s)s.remove();
 if(r.grown>0){if(!g){g=document.createElement('span');g.className='lekto-grown';
  g.style.cssText='color:#FFFFFF;background:#D9480F;border-radius:0.3em;padding:0 0.3em;margin-left:0.4em;white-space:nowrap';td.appendChild(g);}
  g.textContent='新+'+r.grown;g.title='上次打开以来新出'+r.grown+'章';}
 else if(g)g.remove();
 if(r.unread){for(const f of tr.querySelectorAll('font')){if(f.getAttribute('color')==='#800080')f.setAttribute('color','#0000FF');
  if(f.textContent==='【已阅】')f.textContent='【未阅】';}}
}})(%1))JS";

// The command that checks again, beside the commands at the top of each list.
const char *const kCheckLinks = R"JS((function(){
if(location.protocol!=='lekto:'||document.getElementById('lekto-check'))return;
const link=id=>{const a=document.createElement('a');a.href='rc:gengxin';a.id=id;a.textContent='检查更新';return a;};
const bulk=document.querySelector('h3 a[href="rc:weiyuetiqian"]');
if(bulk){const a=link('lekto-check');bulk.after(a);a.before('\u00a0');}
for(const b of document.querySelectorAll('b')){if(b.textContent.trim()==='养肥中：'){const a=link('lekto-check2');b.after(a);a.before('\u00a0\u00a0');break;}}
})())JS";

} // namespace

void TFLekto::LoadNewChapterStore()
{
    QSettings settings(SideFile(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
    FChecksNewChapters = settings.value(QStringLiteral("newChapters/check"), true).toBool();
    const QString file = SideFile(QString::fromLatin1(TUpdateStore::kFileName));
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

void TFLekto::SaveNewChapterStore()
{
    // Books gone from the history (deleted, 全部删除) go from the store too,
    // whether or not books are being asked.
    QSet<QString> books;
    for (const THisList *list : {&FLektoHis->Bookmarks(), &FLektoHis->L2()})
        for (const auto &r : *list)
            books.insert(fieldText(r->BookPath));
    FUpdates.KeepOnly(books);
    if (!FUpdates.Changed())
        return;
    FUpdates.Save(SideFile(QString::fromLatin1(TUpdateStore::kFileName)));
    FUpdates.MarkSaved();
}

void TFLekto::StartPageComplete()
{
    if (FLektoHis->Count() == 0 && FLektoHis->L2().empty())
        return; // the help shows in its place
    WB1->RunInOwnDocument(QString::fromUtf8(kCheckLinks));
    ShowNewChapterCounts();
    CheckNewChapters(false);
}

void TFLekto::CheckNewChapters(bool now)
{
    if (!FChecksNewChapters || FShutDown || FClosed)
        return;
    if (!FUpdateChecker) {
        FUpdateChecker = new TUpdateChecker(this);
        FUpdateChecker->SetUserAgent(WB1->UserAgent());
        connect(FUpdateChecker, &TUpdateChecker::Answered, this,
                [this](const TUpdateChecker::TAnswer &a) { Dialogs::guarded([&] { NewChaptersAnswered(a); }); });
        connect(FUpdateChecker, &TUpdateChecker::Idle, this, [this] { NewChaptersRoundEnded(); });
    }
    if (now)
        FRoundGrown = 0;
    const qint64 time = QDateTime::currentMSecsSinceEpoch();
    QSet<QString> books;
    QList<TUpdateChecker::TJob> jobs;
    for (const THisList *list : {&FLektoHis->Bookmarks(), &FLektoHis->L2()}) {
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
        ScheduleSave();
    // A book already being asked is not asked twice.
    FUpdateChecker->Check(jobs);
    NewChaptersRoundEnded(); // nothing to ask, or all asked already
}

void TFLekto::NewChaptersRoundEnded()
{
    if ((FUpdateChecker && FUpdateChecker->Pending() > 0) || FContentsParsing > 0)
        return;
    // What was learned is written now rather than in a while: an end
    // before then would ask every site again at the next start.
    if (FUpdates.Changed() && Timer1Tag != 0)
        Timer1Timer();
    if (FRoundGrown < 0)
        return;
    FHintLine->ShowPassingHint(FRoundGrown > 0 ? QStringLiteral("检查更新完毕：%1本书有新章节").arg(FRoundGrown)
                                                : QStringLiteral("检查更新完毕：没有新章节"));
    FRoundGrown = -1;
}

void TFLekto::NewChaptersAnswered(const TUpdateChecker::TAnswer &a)
{
    const TEntry entry = findEntry(*FLektoHis, a.book);
    if (!entry.record)
        return; // deleted meanwhile
    TUpdateStore::TBook &b = FUpdates.Book(a.book);
    // Asked, answered or not: the next look is in half an hour (or at
    // 检查更新). A site that could not be asked shows nothing, and no box.
    b.checked = QDateTime::currentMSecsSinceEpoch();
    ScheduleSave();
    if (a.status == 0)
        return;
    if (a.status != 200) {
        CountNewChapters(a.book, 0); // unchanged: counted again for the place now
        return;
    }
    if (a.body.size() >= kLargeContents && Timer1Tag != 0)
        Timer1Timer();
    // Read off the window's thread: a page of megabytes takes a moment even
    // read in one pass. What comes back is only what counting needs.
    TUpdateChecker::TAnswer about = a;
    about.body.clear();
    const QUrl base = a.answeredFrom.isValid() ? a.answeredFrom : a.contents;
    auto promise = std::make_shared<QPromise<ContentsList::TKept>>();
    auto *reading = new QFutureWatcher<ContentsList::TKept>(this);
    // The window's child: gone with the window, so no result arrives at a
    // window that is no more.
    connect(reading, &QFutureWatcherBase::finished, this, [this, reading, about] {
        reading->deleteLater();
        --FContentsParsing;
        // No read mark changes after the last save.
        if (FClosed || FShutDown)
            return;
        if (reading->future().resultCount() > 0) {
            const ContentsList::TKept kept = reading->result();
            Dialogs::guarded([&] { ContentsParsed(about, kept); });
        }
        NewChaptersRoundEnded();
    });
    reading->setFuture(promise->future());
    ++FContentsParsing;
    QThreadPool::globalInstance()->start([promise, body = a.body, contentType = a.contentType, page = base.toString(), book = a.book] {
        promise->start();
        try {
            promise->addResult(ContentsList::Keep(ContentsList::Parse(ContentsList::Decode(body, contentType), page, book)));
        } catch (...) {
            // Out of memory on a page beyond reason: no list, nothing counted.
        }
        promise->finish();
    });
}

void TFLekto::ContentsParsed(const TUpdateChecker::TAnswer &a, const ContentsList::TKept &kept)
{
    // The book may have gone, or moved in the lists, while its page was read.
    if (!findEntry(*FLektoHis, a.book).record)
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

void TFLekto::CountNewChapters(const QString &book, int grown)
{
    const TEntry entry = findEntry(*FLektoHis, book);
    if (!entry.record)
        return;
    TUpdateStore::TBook &b = FUpdates.Book(book);
    const QString place = ContentsList::Bare(placeOf(*entry.record));
    bool known = false;
    int count = countByKeys(b, place, known);
    if (!known) {
        if (place == b.newest) {
            count = 0;
        } else if (place == b.place) {
            count = b.count; // unchanged, and the reader has not moved
        } else {
            // Unchanged, but the reader went back before the part of the
            // list kept: what was known stays, and the next look asks for
            // the page whole.
            b.etag.clear();
            b.lastModified.clear();
            return;
        }
    }
    if (grown > 0) {
        // Opened since the last chapters came: those are no news any more.
        if (!grownShown(b, *entry.record, place))
            b.grown = 0;
        b.grown += grown;
        b.grownAt = place;
        if (FRoundGrown >= 0)
            ++FRoundGrown;
    }
    b.place = place;
    b.count = count;
    // Found new once, the book is brought to the reader's notice once: a
    // book they mark read again stays so until a later chapter comes.
    bool marked = false;
    if (count > 0 && b.marked != b.newest) {
        b.marked = b.newest;
        if (entry.record->IsRead != 0) {
            entry.record->IsRead = 0;
            marked = true;
        }
    }
    ScheduleSave();
    ShowNewChapterCounts(book, marked);
}

void TFLekto::ShowNewChapterCounts(const QString &book, bool markedUnread)
{
    if (!FShowsStartPage || !WB1->ShowsOwnDocument())
        return;
    QJsonArray rows;
    bool recounted = false;
    const auto add = [&](const QString &key, const TEntry &e) {
        const TUpdateStore::TBook *b = FUpdates.Find(key);
        if (!b || !e.record)
            return;
        // What is shown is made for the place the reader has now: where they
        // read on, counted again from the chapters known.
        const QString place = ContentsList::Bare(placeOf(*e.record));
        int count = b->place == place ? b->count : -1;
        bool known = false;
        if (const int n = countByKeys(*b, place, known); known && (place != b->place || n != b->count)) {
            count = n;
            TUpdateStore::TBook &m = FUpdates.Book(key);
            m.place = place;
            m.count = count;
            b = &m;
            recounted = true;
        }
        rows.append(QJsonObject{{QStringLiteral("row"), bookRowCommand(e)},
                                {QStringLiteral("count"), count},
                                {QStringLiteral("title"), b->newestTitle},
                                {QStringLiteral("grown"), grownShown(*b, *e.record, place) ? b->grown : 0},
                                {QStringLiteral("unread"), markedUnread}});
    };
    if (!book.isEmpty()) {
        add(book, findEntry(*FLektoHis, book));
    } else {
        for (const bool fattening : {false, true}) {
            const THisList &list = fattening ? FLektoHis->L2() : FLektoHis->Bookmarks();
            for (size_t i = 0; i < list.size(); ++i) {
                const QString key = fieldText(list[i]->BookPath);
                if (FUpdates.Find(key))
                    add(key, TEntry{list[i].get(), fattening, int(i)});
            }
        }
    }
    if (recounted)
        ScheduleSave();
    if (rows.isEmpty())
        return;
    WB1->RunInOwnDocument(QString::fromUtf8(kShowCounts).arg(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))));
}
