#pragma once

#include "contentslist.h"
#include "updatechecker.h"
#include "updatestore.h"

#include <QtCore/QHash>
#include <QtCore/QSet>
#include <QtCore/QObject>
#include <QtCore/QUrl>

#include <functional>

class TBrowserView;
class TLektoHistory;
struct TChapterLinks;

// New chapters of the books in the history: contents pages asked in the
// background, counts shown on the start page.
//
// Owns the store of what was learned ("LektoUpdates.json") and the checker
// that asks the sites, the switch in "Lekto.ini" ([newChapters] check), and
// the contents page each book's chapters name this session.
// Needs the main view (to run the counts into the start page it shows), the
// history, the two side files, and whether the start page is shown.
// Says what happened through its signals: words for the hint line, and
// that the history wants saving.
class TNewChapters : public QObject
{
    Q_OBJECT

public:
    static constexpr qint64 kCheckEveryMs = 30 * 60 * 1000;
    static constexpr int kMostBooksAsked = 500; // in one look

    // settingsFile: "Lekto.ini"; storeFile: "LektoUpdates.json"; both beside
    // the history. startPageShown: whether the start page is (being) shown.
    TNewChapters(TBrowserView &view, TLektoHistory &history, const QString &settingsFile, const QString &storeFile,
                 std::function<bool()> startPageShown, QObject *parent);

    // Off in "Lekto.ini" ([newChapters] check=false): no site is asked.
    bool FChecksNewChapters = true;
    TUpdateStore FUpdates;
    TUpdateChecker *FUpdateChecker = nullptr;
    // Asks for the contents of every book due (all of them when now).
    void CheckNewChapters(bool now);
    void NewChaptersAnswered(const TUpdateChecker::TAnswer &answer);

    void LoadNewChapterStore();
    // Written with the history.
    void SaveNewChapterStore();
    // The start page has loaded: the counts known go into it, and the books
    // due are asked.
    void StartPageComplete();
    // The window ends: no answer of a site changes anything from here on,
    // and nothing is asked again.
    void DropUpdateChecker();

    // The contents page a page's chapters named this session, if any.
    QUrl ContentsOf(const QString &page) const;
    // A page of a book was recorded: where its chapters say their contents
    // are, to know that page when it opens, and to ask it for new chapters.
    void PageRecorded(const QString &page, const TChapterLinks &found);

signals:
    // Words for the hint line, for a moment.
    void passingHint(const QString &text);
    // The history and the store want saving, in a while.
    void saveWanted();
    // What was learned is written now rather than in a while, if a save is
    // armed: an end before then would ask every site again at the next start.
    void saveNowWanted();

private:
    TBrowserView &FView;
    TLektoHistory &FHistory;
    const QString FSettingsFile, FStoreFile;
    const std::function<bool()> FStartPageShown;
    bool FEnded = false;
    // Each book's contents page as its chapters link to it, this session.
    QHash<QString, QUrl> FContentsOf;
    // Contents pages being read off the window's thread, and the books that
    // got chapters since 检查更新 (-1: it was not asked).
    int FContentsParsing = 0, FRoundGrown = -1;
    void ContentsParsed(const TUpdateChecker::TAnswer &answer, const ContentsList::TKept &kept);
    // A contents page sent in pages (下一页 …) is read to its last page
    // before it is counted: the newest chapters are on the last.
    static constexpr int kMostListPages = 50;
    struct TListRead {
        ContentsList::TKept kept;
        QString nextPage; // bare
    };
    struct TPagedList {
        TUpdateChecker::TAnswer first; // the first page's answer, without its body
        ContentsList::TKept kept;      // every page's so far
        QSet<QString> seen;
        QUrl asked; // the page asked now
    };
    QHash<QString, TPagedList> FPaged;
    QSet<QString> FLaterPages; // "book\naddress" of later pages asked

    void ContentsRead(const TUpdateChecker::TAnswer &answer, const TListRead &read);
    void PagedListEnded(const QString &book, bool whole);
    void CountNewChapters(const QString &book, int grown);
    void NewChaptersRoundEnded();
    // The counts known, into the start page shown (every book when book is empty).
    void ShowNewChapterCounts(const QString &book = QString(), bool markedUnread = false);
};
