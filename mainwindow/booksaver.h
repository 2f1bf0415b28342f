#pragma once

#include "bookfetch.h"
#include "bookfile.h"
#include "bookstore.h"
#include "readingtext.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QFuture>
#include <QtCore/QJsonObject>
#include <QtCore/QObject>
#include <QtCore/QPointer>
#include <QtCore/QSet>
#include <QtCore/QUrl>

#include <functional>
#include <memory>

class QWidget;
class TBookPageReader;
class TBookSavePanel;
class TBrowserView;

// A whole book saved to one file (Ctrl+Shift+S, "保存全本"): its contents
// page read to its last page, the chapters fetched on the program's own
// connections, each chapter's text found as the reading view finds it and
// cleaned by the same rules, and the book written as TXT or EPUB.
//
// Owns the fetcher, the hidden page the text is found in, the store of
// chapters fetched ("LektoBooks" beside the history, so a second save or a
// save cut short fetches only what it lacks), the strip showing the
// progress, and the "[bookSave]" choices in Lekto.ini.
// Needs the main view (the page shown, its chapter links, the reader's
// rules), the window (the dialog's parent), the page area (the strip), the
// two side paths, and the contents page a book's chapters named.
class TBookSaver : public QObject
{
    Q_OBJECT

public:
    static constexpr int kMostListPages = 200;   // of one contents page sent in pages
    static constexpr int kMostChapterPages = 50; // of one chapter sent in pages
    static constexpr const char *kPendingFile = "pending.json";

    TBookSaver(TBrowserView &view, QWidget &window, QWidget &pageArea, const QString &settingsFile,
               const QString &storeFolder, std::function<QUrl(const QString &page)> contentsOf, QObject *parent);
    ~TBookSaver() override;

    // Saves the book whose contents page or chapter is shown.
    void Start();
    bool Busy() const { return FPhase != TPhase::Idle; }
    void Cancel();
    // Asks the reader, when a save is under way, whether the window may
    // close; what was fetched is kept for the next save.
    bool MayClose();
    // The window ends: nothing is asked or written from here on.
    void Shutdown();
    // Empties the store of fetched chapters (the help page's link).
    void ClearStore();

    TBookStore &Store() { return FStore; }
    TBookFetcher &Fetcher() { return *FFetcher; }
    TBookSavePanel &Panel() { return *FPanel; }

signals:
    void passingHint(const QString &text);
    // A save came to its end: the file written (empty when none was), and
    // how many chapters failed in it.
    void finished(const QString &path, int failed);

private:
    enum class TPhase { Idle, Contents, Asking, Chapters, Writing };
    struct TItem {
        QUrl address;
        QString title;
    };

    void fetched(const TBookFetcher::TAnswer &answer);
    void contentsRead(const QUrl &from, const QStringList &links, const QStringList &titles, const QString &nextPage,
                      const QString &title, const QString &author);
    void ask();
    void startChapters();
    void nextChapter();
    void chapterPage(const TBookFetcher::TAnswer &answer);
    void chapterRead(const Reading::TChapter &chapter);
    void chapterDone(bool kept, const QString &error);
    void write();
    void end(const QString &words, const QString &path, bool offerRetry);
    void showProgress();
    // The record of a save under way, which a run cut short leaves for the
    // next start to tell once.
    void writePending(bool on, QJsonObject said = {}, bool told = false);
    bool kept(int at) const;
    // Chapters of the range that are not kept: fetched and failed.
    int failedCount() const;
    bool current(quint64 serial) const { return serial == FSerial && FPhase != TPhase::Idle; }

    TBrowserView &FView;
    QWidget &FWindow;
    const QString FSettingsFile;
    const std::function<QUrl(const QString &)> FContentsOf;
    TBookStore FStore;
    TBookFetcher *FFetcher;
    TBookPageReader *FReader;
    TBookSavePanel *FPanel;
    bool FShutDown = false;

    // The save under way. A serial tells answers of a save given up.
    TPhase FPhase = TPhase::Idle;
    quint64 FSerial = 0;
    QString FBook;
    QUrl FContents, FCurrentPage;
    QString FPageTitle; // of the chapter the save was started on
    BookFile::TMeta FMeta;
    QList<TItem> FItems;
    QList<QUrl> FRawLinks; // every page of the list, in order, before a chapter listed twice goes
    QStringList FRawTitles;
    QSet<QString> FListPagesSeen;
    QList<bool> FKept; // of the chapters asked for, from FFirst on
    int FFirst = 0, FLast = -1, FAt = -1;
    BookFile::TFormat FFormat = BookFile::TFormat::Txt;
    BookFile::TTextEncoding FEncoding = BookFile::TTextEncoding::Utf8Bom;
    QString FPath;
    Reading::TRules FRules;
    // Traditional or Simplified as the reading view shows them, taken at the
    // save's start; the store keeps the chapters as the site gave them.
    Chinese::TConvert FConvert = Chinese::TConvert::None;
    // The chapter being fetched: its pages so far and their lines.
    QSet<QString> FChapterPagesSeen;
    QStringList FLines;
    QString FFoundTitle;
    int FFetchedNow = 0, FToFetch = 0; // chapters fetched in this run, and to fetch in all
    QElapsedTimer FClock;
    QFuture<QString> FWriting;
};
