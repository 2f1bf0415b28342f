// How many chapters are new in each book, counted from the reader's place,
// and the counts shown beside the books on the start page.
#include "newchapters.h"

#include "browserview.h"
#include "newchapterbooks.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>

using namespace NewChapterBooks;

namespace {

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

void TNewChapters::StartPageComplete()
{
    if (FHistory.Count() == 0 && FHistory.L2().empty())
        return; // the help shows in its place
    FView.RunInOwnDocument(QString::fromUtf8(kCheckLinks));
    ShowNewChapterCounts();
    CheckNewChapters(false);
}

void TNewChapters::CountNewChapters(const QString &book, int grown)
{
    const TEntry entry = findEntry(FHistory, book);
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
    emit saveWanted();
    ShowNewChapterCounts(book, marked);
}

void TNewChapters::ShowNewChapterCounts(const QString &book, bool markedUnread)
{
    if (!FStartPageShown() || !FView.ShowsOwnDocument())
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
                                // As the history has it now: a book marked unread while
                                // the page was being made anew missed its one-off word.
                                {QStringLiteral("unread"), markedUnread || e.record->IsRead == 0}});
    };
    if (!book.isEmpty()) {
        add(book, findEntry(FHistory, book));
    } else {
        for (const bool fattening : {false, true}) {
            const THisList &list = fattening ? FHistory.L2() : FHistory.Bookmarks();
            for (size_t i = 0; i < list.size(); ++i) {
                const QString key = fieldText(list[i]->BookPath);
                if (FUpdates.Find(key))
                    add(key, TEntry{list[i].get(), fattening, int(i)});
            }
        }
    }
    if (recounted)
        emit saveWanted();
    if (rows.isEmpty())
        return;
    FView.RunInOwnDocument(QString::fromUtf8(kShowCounts).arg(QString::fromUtf8(QJsonDocument(rows).toJson(QJsonDocument::Compact))));
}
