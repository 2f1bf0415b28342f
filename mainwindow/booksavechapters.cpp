// A whole book saved to one file, its second half: the chapters fetched one
// after another (those kept already passed over), read, cleaned and kept,
// and the book written from the store. The first half (booksaver.cpp)
// starts a save, reads the contents and asks the reader.
#include "booksaver.h"

#include "bookpagereader.h"
#include "booksavepanel.h"
#include "contentslist.h"
#include "dialogs.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QFutureWatcher>
#include <QtCore/QPromise>

namespace {

QString timeLeft(qint64 ms)
{
    const qint64 s = ms / 1000;
    if (s < 60)
        return QStringLiteral("约 %1 秒").arg(std::max<qint64>(s, 1));
    if (s < 3600)
        return QStringLiteral("约 %1 分钟").arg((s + 59) / 60);
    return QStringLiteral("约 %1 小时 %2 分").arg(s / 3600).arg((s % 3600) / 60);
}

} // namespace

void TBookSaver::startChapters()
{
    if (FShutDown || FItems.isEmpty() || FLast < FFirst)
        return;
    FPhase = TPhase::Chapters;
    const quint64 serial = ++FSerial;
    FAt = FFirst - 1;
    FFetchedNow = 0;
    FKept.clear();
    QStringList addresses;
    for (int i = FFirst; i <= FLast; ++i)
        addresses.append(FItems[i].address.toString());
    writePending(true);
    FPanel->ShowWork(QStringLiteral("正在保存《%1》：查看已下载的章节…").arg(FMeta.title), 0, 0, QString());
    // Which chapters are kept is read off the window's thread: each kept
    // chapter is read and checked whole, thousands of them for a long book.
    QtConcurrent::run([store = FStore, book = FBook, addresses]() mutable {
        QList<bool> kept;
        try {
            store.Trim(book);
            kept.reserve(addresses.size());
            for (const QString &a : addresses)
                kept.append(store.Has(book, a));
        } catch (...) {
            kept.clear();
        }
        return kept;
    }).then(this, [this, serial](const QList<bool> &kept) {
        if (!current(serial))
            return;
        FKept = kept;
        FKept.resize(FLast - FFirst + 1, false);
        FToFetch = int(FKept.count(false));
        FClock.start();
        Dialogs::guarded([this] { nextChapter(); });
    });
}

bool TBookSaver::kept(int at) const
{
    return at >= FFirst && at - FFirst < FKept.size() && FKept[at - FFirst];
}

void TBookSaver::nextChapter()
{
    // Kept chapters are passed over without a request: that is the resume.
    while (++FAt <= FLast && kept(FAt)) {
    }
    if (FAt > FLast) {
        write();
        return;
    }
    FChapterPagesSeen = {ContentsList::Bare(FItems[FAt].address.toString())};
    FLines.clear();
    FFoundTitle.clear();
    FFetcher->Fetch(FItems[FAt].address);
    showProgress();
}

void TBookSaver::showProgress()
{
    const int all = FLast - FFirst + 1;
    const int done = FAt - FFirst;
    QString detail = FItems[FAt].title;
    // What is left to fetch goes at the pace this save has had.
    if (FFetchedNow > 0)
        detail += QStringLiteral("　剩余时间 ") + timeLeft(FClock.elapsed() / FFetchedNow * std::max(0, FToFetch - FFetchedNow));
    FPanel->ShowWork(QStringLiteral("正在保存《%1》：%2/%3 章").arg(FMeta.title).arg(done).arg(all), done, all, detail);
}

void TBookSaver::chapterPage(const TBookFetcher::TAnswer &answer)
{
    if (!answer.ok) {
        // A later page of a chapter that did not come fails the chapter too:
        // half a chapter kept would never be fetched whole.
        chapterDone(false, answer.error);
        return;
    }
    const quint64 serial = FSerial;
    const QUrl from = answer.answeredFrom.isValid() ? answer.answeredFrom : answer.asked;
    QtConcurrent::run([body = answer.body, type = answer.contentType] { return TBookPageReader::Prepare(body, type); }).then(this, [this, serial, from](const QString &html) {
            if (current(serial) && FPhase == TPhase::Chapters)
                FReader->Read(html, from);
        });
}

void TBookSaver::chapterRead(const Reading::TChapter &chapter)
{
    if (FPhase != TPhase::Chapters || FAt < FFirst || FAt > FLast)
        return;
    if (!chapter.found) {
        chapterDone(false, QStringLiteral("页面上没有找到正文"));
        return;
    }
    FLines += chapter.lines;
    if (FFoundTitle.isEmpty())
        FFoundTitle = chapter.title;
    // The chapter's next page, when it is sent in pages.
    if (chapter.nextIsPage && chapter.next.isValid()) {
        const QString next = ContentsList::Bare(chapter.next.toString());
        if (ContentsList::ChapterOf(chapter.next.toString()) == ContentsList::ChapterOf(FItems[FAt].address.toString())
            && !FChapterPagesSeen.contains(next) && FChapterPagesSeen.size() < kMostChapterPages) {
            FChapterPagesSeen.insert(next);
            FFetcher->Fetch(chapter.next);
            return;
        }
    }
    // Cleaning and keeping go to another thread; the next chapter waits for
    // them, so that the store and the progress agree.
    const quint64 serial = FSerial;
    TBookStore::TChapter text{FItems[FAt].title.isEmpty() ? FFoundTitle : FItems[FAt].title, {}};
    QtConcurrent::run([store = FStore, rules = FRules, lines = FLines, text, book = FBook,
                       address = FItems[FAt].address.toString()]() mutable {
        try {
            text.paragraphs = rules.Clean(lines);
            if (text.paragraphs.isEmpty())
                return QStringLiteral("页面上没有找到正文");
            QString error;
            return store.Keep(book, address, text, &error) ? QString() : (error.isEmpty() ? QStringLiteral("无法保存") : error);
        } catch (...) {
            return QStringLiteral("内存不足");
        }
    }).then(this, [this, serial](const QString &error) {
        if (current(serial))
            Dialogs::guarded([&] { chapterDone(error.isEmpty(), error); });
    });
}

void TBookSaver::chapterDone(bool kept, const QString &error)
{
    if (FAt - FFirst < FKept.size())
        FKept[FAt - FFirst] = kept;
    if (!kept)
        qInfo("book save: %s failed: %s", qPrintable(FItems[FAt].address.toString()), qPrintable(error));
    ++FFetchedNow;
    nextChapter();
}

void TBookSaver::write()
{
    FPhase = TPhase::Writing;
    const int all = FLast - FFirst + 1;
    FPanel->ShowWork(QStringLiteral("正在写入《%1》…").arg(FMeta.title), 0, all, FPath);
    const QList<TItem> items = FItems.mid(FFirst, all);
    const quint64 serial = FSerial;
    FWriting = QtConcurrent::run([store = FStore, items, meta = FMeta, format = FFormat, encoding = FEncoding,
                                  path = FPath, book = FBook, convert = FConvert](QPromise<QString> &promise) {
        promise.setProgressRange(0, int(items.size()));
        try {
        // Converted as written, a chapter at a time.
        Chinese::TConverter &converter = Chinese::TConverter::Shared();
        BookFile::TMeta shownMeta = meta;
        shownMeta.title = converter.Convert(convert, meta.title);
        shownMeta.author = converter.Convert(convert, meta.author);
        auto writer = BookFile::TWriter::Create(format, path, shownMeta, encoding);
        if (!writer->Open()) {
            promise.addResult(writer->Error());
            return;
        }
        int i = 0;
        for (const TItem &item : items) {
            if (promise.isCanceled())
                return; // the writer takes its temporary file with it
            BookFile::TChapterText chapter;
            chapter.title = item.title;
            chapter.address = item.address;
            if (const auto kept = store.Chapter(book, item.address.toString())) {
                chapter.paragraphs = kept->paragraphs;
                if (chapter.title.isEmpty())
                    chapter.title = kept->title;
            } else {
                chapter.failed = true;
            }
            chapter.title = converter.Convert(convert, chapter.title);
            chapter.paragraphs = converter.Convert(convert, chapter.paragraphs);
            if (!writer->Add(chapter)) {
                promise.addResult(writer->Error());
                return;
            }
            promise.setProgressValue(++i);
        }
        // Given up at the last moment: the file keeps the name it had, if any.
        if (promise.isCanceled())
            return;
        promise.addResult(writer->Commit() ? QString() : writer->Error());
        } catch (...) {
            promise.addResult(QStringLiteral("内存不足"));
        }
    });
    auto *watcher = new QFutureWatcher<QString>(this);
    connect(watcher, &QFutureWatcher<QString>::progressValueChanged, this, [this, all, serial](int done) {
        if (current(serial))
            FPanel->ShowWork(QStringLiteral("正在写入《%1》…").arg(FMeta.title), done, all, FPath);
    });
    connect(watcher, &QFutureWatcher<QString>::finished, this, [this, watcher, serial] {
        watcher->deleteLater();
        if (!current(serial) || FWriting.isCanceled())
            return;
        Dialogs::guarded([this] {
            const QString error = FWriting.resultCount() > 0 ? FWriting.result() : QStringLiteral("写入中断");
            if (!error.isEmpty()) {
                end(QStringLiteral("没有保存《%1》：%2").arg(FMeta.title, error), QString(), false);
                return;
            }
            const int failed = failedCount();
            QString words = QStringLiteral("已保存《%1》（%2 章）：%3").arg(FMeta.title).arg(FLast - FFirst + 1).arg(FPath);
            if (failed)
                words += QStringLiteral("；其中 %1 章下载失败，文中已注明").arg(failed);
            end(words, FPath, failed > 0);
        });
    });
    watcher->setFuture(FWriting);
}

int TBookSaver::failedCount() const
{
    int failed = 0;
    for (int i = FFirst; i <= FLast; ++i)
        failed += kept(i) ? 0 : 1;
    return failed;
}

void TBookSaver::end(const QString &words, const QString &path, bool offerRetry)
{
    const int failed = path.isEmpty() ? 0 : failedCount();
    FPhase = TPhase::Idle;
    writePending(false);
    FPanel->ShowEnd(words, !path.isEmpty(), offerRetry);
    emit finished(path, failed);
}
