// A whole book saved to one file, its first half: a save started from the
// page shown, its contents read to their last page, the reader asked; and
// what ends, cancels or empties it. The chapters and the file are in
// booksavechapters.cpp.
#include "booksaver.h"

#include "bookkey.h"
#include "bookpagereader.h"
#include "chapterlinks.h"
#include "booksavedialog.h"
#include "booksavepanel.h"
#include "browserview.h"
#include "contentslist.h"
#include "dialogs.h"
#include "viewreading.h"

#include <QtConcurrent/QtConcurrent>
#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QPromise>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QSettings>
#include <QtCore/QStandardPaths>
#include <QtCore/QThreadPool>
#include <QtCore/QTimer>

namespace {

QUrl whole(const QUrl &like, const QString &bare)
{
    return QUrl(like.scheme() + QStringLiteral("://") + bare);
}

// A file name the desktop takes: no folder separators or characters
// Windows refuses, not empty.
QString fileNameOf(const QString &title)
{
    QString name = title;
    static const QString bad = QStringLiteral("/\\:*?\"<>|");
    for (QChar &c : name) {
        if (bad.contains(c) || c.unicode() < 0x20)
            c = u'_';
    }
    name = name.trimmed().left(80);
    return name.isEmpty() ? QStringLiteral("全本") : name;
}

// The book's name in a chapter page's title: the first of its parts that
// names no chapter and is no site's word.
QString bookNameIn(const QString &title)
{
    static const QRegularExpression split(QStringLiteral("\\s*[_|\u2013\u2014-]\\s*"));
    static const QRegularExpression chapter(
        QStringLiteral("^(?:正文\\s*)?第\\s*[\\d〇零一二三四五六七八九十百千万两]+\\s*[章节回卷话篇]|^chapter\\s*\\d"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression siteWords(QStringLiteral("小说|阅读|免费|最新章节|笔趣|文学|书屋|网$"));
    const QStringList parts = title.split(split, Qt::SkipEmptyParts);
    if (parts.size() < 2)
        return {};
    for (const QString &part : parts) {
        if (!chapter.match(part).hasMatch() && !siteWords.match(part).hasMatch() && part.size() <= 40)
            return part.trimmed();
    }
    return {};
}

struct TParsed {
    QStringList links, titles;
    QString nextPage, title, author;
};

} // namespace

TBookSaver::TBookSaver(TBrowserView &view, QWidget &window, QWidget &pageArea, const QString &settingsFile,
                       const QString &storeFolder, std::function<QUrl(const QString &page)> contentsOf, QObject *parent)
    : QObject(parent), FView(view), FWindow(window), FSettingsFile(settingsFile), FContentsOf(std::move(contentsOf)),
      FStore(storeFolder), FFetcher(new TBookFetcher(this)), FReader(new TBookPageReader(this)),
      FPanel(new TBookSavePanel(pageArea))
{
    QSettings settings(FSettingsFile, QSettings::IniFormat);
    FFetcher->SetPauseMs(settings.value(QStringLiteral("bookSave/pauseMs"), TBookFetcher::kDefaultPauseMs).toInt());
    FFetcher->SetUserAgent(FView.UserAgent());
    connect(FFetcher, &TBookFetcher::fetched, this,
            [this](const TBookFetcher::TAnswer &a) { Dialogs::guarded([&] { fetched(a); }); });
    connect(FReader, &TBookPageReader::read, this,
            [this](quint64, const Reading::TChapter &c) { Dialogs::guarded([&] { chapterRead(c); }); });
    connect(FPanel, &TBookSavePanel::cancelClicked, this, [this] { Dialogs::guarded([this] { Cancel(); }); });
    connect(FPanel, &TBookSavePanel::retryClicked, this, [this] { Dialogs::guarded([this] { startChapters(); }); });
    connect(FPanel, &TBookSavePanel::folderClicked, this, [this] {
        Dialogs::guarded([this] { Dialogs::openExternal(QUrl::fromLocalFile(QFileInfo(FPath).absolutePath()).toString()); });
    });

    // A save the last run did not finish (closed or killed) is told once.
    QFile pending(QDir(FStore.Folder()).filePath(QString::fromLatin1(kPendingFile)));
    if (pending.open(QIODevice::ReadOnly)) {
        const QJsonObject o = QJsonDocument::fromJson(pending.read(64 * 1024)).object();
        const QString title = o.value(QStringLiteral("title")).toString().left(80);
        if (!title.isEmpty() && !o.value(QStringLiteral("told")).toBool()) {
            pending.close();
            writePending(true, o, true);
            QTimer::singleShot(1500, this, [this, title] {
                emit passingHint(QStringLiteral("《%1》上次没有保存完：打开它的目录页或章节，按 Ctrl+Shift+S 继续，已下载的章节不再下载。").arg(title));
            });
        }
    }
}

TBookSaver::~TBookSaver()
{
    Shutdown();
}

void TBookSaver::Start()
{
    if (FShutDown)
        return;
    if (Busy()) {
        emit passingHint(QStringLiteral("正在保存《%1》：请等它完成，或先取消。").arg(FMeta.title));
        return;
    }
    const THtmlDocument2 *doc = FView.Doc2();
    const QUrl page = doc ? QUrl(doc->URL) : QUrl();
    if (!doc || doc->IsErrorPage || (page.scheme() != u"http" && page.scheme() != u"https")) {
        emit passingHint(QStringLiteral("保存全本：请先打开一本书的目录页或它的一章。"));
        return;
    }
    const TChapterLinks &links = doc->chapter;
    // A contents page sent in pages has a 下一页 to turn to, as a chapter
    // has: it is told by the many pages of its book it lists.
    const QUrl known = FContentsOf(page.toString());
    const bool contentsHere = ChapterLinks::IsContentsPage(links, known) || links.linksIntoBook >= ChapterLinks::kContentsLinks;
    const bool chapter = !contentsHere && (!links.next.isEmpty() || !links.previous.isEmpty());
    FCurrentPage = chapter ? page : QUrl();
    FContents = page;
    if (chapter) {
        // Only a contents page on the chapter's own site: a page's 目录 link
        // may lead anywhere, into the reader's own network too.
        FContents = !links.contents.isEmpty() ? links.contents : known;
        if (FContents.isEmpty() || !ChapterLinks::SameSite(page, FContents))
            FContents = whole(page, BookKey::Split(page.toString()).book + u'/');
    }
    FBook = BookKey::Split((chapter ? page : FContents).toString()).book;
    FMeta = BookFile::TMeta{};
    FMeta.source = FContents;
    FItems.clear();
    FRawLinks.clear();
    FRawTitles.clear();
    FListPagesSeen = {ContentsList::Bare(FContents.toString())};
    FRules = FView.Reading().Rules();
    FPageTitle = chapter ? doc->title : QString();
    FConvert = FView.Reading().Convert();
    FPhase = TPhase::Contents;
    ++FSerial;
    FFetcher->Fetch(FContents);
    FPanel->ShowWork(QStringLiteral("保存全本：正在读取目录…"), 0, 0, FContents.toString());
}

void TBookSaver::fetched(const TBookFetcher::TAnswer &answer)
{
    if (FPhase == TPhase::Chapters) {
        chapterPage(answer);
        return;
    }
    if (FPhase != TPhase::Contents)
        return;
    if (!answer.ok) {
        end(QStringLiteral("无法读取目录页（%1）：没有保存。").arg(answer.error), QString(), false);
        return;
    }
    // Decoding and reading a large list is work for another thread.
    const quint64 serial = FSerial;
    const QString book = FBook;
    const QUrl from = answer.answeredFrom.isValid() ? answer.answeredFrom : answer.asked;
    QtConcurrent::run([body = answer.body, type = answer.contentType, from, book] {
        try {
            const QString html = ContentsList::Decode(body, type);
            ContentsList::TChapters list = ContentsList::Parse(html, from.toString(), book);
            const ContentsList::TBookInfo info = ContentsList::BookInfo(html);
            return TParsed{std::move(list.links), std::move(list.titles), list.nextPage, info.title, info.author};
        } catch (...) {
            return TParsed{}; // out of memory on a page beyond reason: no chapters
        }
    }).then(this, [this, serial, from](const TParsed &p) {
        if (current(serial))
            Dialogs::guarded([&] { contentsRead(from, p.links, p.titles, p.nextPage, p.title, p.author); });
    });
}

void TBookSaver::contentsRead(const QUrl &from, const QStringList &links, const QStringList &titles,
                              const QString &nextPage, const QString &title, const QString &author)
{
    if (FMeta.title.isEmpty())
        FMeta.title = title;
    if (FMeta.author.isEmpty())
        FMeta.author = author;
    for (qsizetype i = 0; i < links.size(); ++i) {
        FRawLinks.append(whole(from, links[i]));
        FRawTitles.append(titles.value(i));
    }
    if (!nextPage.isEmpty() && !FListPagesSeen.contains(nextPage) && FListPagesSeen.size() < kMostListPages) {
        FListPagesSeen.insert(nextPage);
        FFetcher->Fetch(whole(from, nextPage));
        FPanel->ShowWork(QStringLiteral("保存全本：正在读取目录第 %1 页…（已找到 %2 章）").arg(FListPagesSeen.size()).arg(FItems.size()),
                         0, 0, whole(from, nextPage).toString());
        return;
    }
    // A chapter listed on several pages (a block of the newest chapters
    // atop every page) stands at its last place, as on one page.
    QHash<QString, qsizetype> last;
    for (qsizetype i = 0; i < FRawLinks.size(); ++i)
        last.insert(ContentsList::Bare(FRawLinks[i].toString()), i);
    for (qsizetype i = 0; i < FRawLinks.size(); ++i) {
        if (last.value(ContentsList::Bare(FRawLinks[i].toString())) == i)
            FItems.append({FRawLinks[i], FRawTitles[i]});
    }
    FRawLinks.clear();
    FRawTitles.clear();
    if (FItems.isEmpty()) {
        end(QStringLiteral("目录页上没有找到章节：没有保存。"), QString(), false);
        return;
    }
    // Without a name on the contents page, the chapter's own title names
    // the book ("第3章 山路_青山记_某某小说网"): its part that is no chapter's.
    if (FMeta.title.isEmpty())
        FMeta.title = bookNameIn(FPageTitle);
    if (FMeta.title.isEmpty())
        FMeta.title = FItems.first().title;
    FPhase = TPhase::Asking;
    FPanel->hide();
    // Out of the answer's handling: the dialog runs an event loop of its own.
    QTimer::singleShot(0, this, [this, serial = FSerial] {
        if (current(serial))
            Dialogs::guarded([this] { ask(); });
    });
}

void TBookSaver::ask()
{
    QSettings settings(FSettingsFile, QSettings::IniFormat);
    TBookSaveOffer offer;
    offer.title = FMeta.title;
    offer.author = FMeta.author;
    offer.chapters = int(FItems.size());
    if (!FCurrentPage.isEmpty()) {
        const QString at = ContentsList::ChapterOf(FCurrentPage.toString());
        for (qsizetype i = 0; i < FItems.size(); ++i) {
            if (ContentsList::Bare(FItems[i].address.toString()) == at) {
                offer.current = int(i);
                offer.currentTitle = FItems[i].title;
                break;
            }
        }
    }
    offer.format = settings.value(QStringLiteral("bookSave/format")).toString() == u"epub" ? BookFile::TFormat::Epub
                                                                                          : BookFile::TFormat::Txt;
    offer.encoding = settings.value(QStringLiteral("bookSave/encoding")).toString() == u"gbk"
        ? BookFile::TTextEncoding::Gbk
        : BookFile::TTextEncoding::Utf8Bom;
    QString folder = settings.value(QStringLiteral("bookSave/folder")).toString();
    if (folder.isEmpty() || !QFileInfo(folder).isDir())
        folder = QStandardPaths::writableLocation(QStandardPaths::DownloadLocation);
    offer.path = QDir(folder).filePath(QStringLiteral("《%1》").arg(fileNameOf(FMeta.title))
                                       + (offer.format == BookFile::TFormat::Epub ? QStringLiteral(".epub") : QStringLiteral(".txt")));
    const quint64 serial = FSerial;
    std::optional<TBookSaveChoice> choice;
    // A file that is there already is replaced only when the reader says so;
    // otherwise the dialog comes again for another name.
    for (;;) {
        choice = TBookSaveDialog::ask(&FWindow, offer);
        if (!current(serial))
            return;
        // The folder is made now (a new account has no Downloads yet), so
        // that a name that cannot be written is told before any chapter is fetched.
        if (choice && !QDir().mkpath(QFileInfo(choice->path).absolutePath())) {
            Dialogs::errorReport(QStringLiteral("无法建立文件夹“%1”，请换一个位置。").arg(QFileInfo(choice->path).absolutePath()));
            if (!current(serial))
                return;
            offer.path = choice->path;
            continue;
        }
        if (!choice || !QFileInfo::exists(choice->path)
            || Dialogs::askYesNo(QStringLiteral("保存全本"), QStringLiteral("%1 已存在，要替换它吗？").arg(choice->path)))
            break;
        if (!current(serial))
            return;
        offer.path = choice->path;
        offer.format = choice->format;
        offer.encoding = choice->encoding;
    }
    if (!choice) {
        FPhase = TPhase::Idle;
        FPanel->hide();
        return;
    }
    FFirst = std::clamp(choice->first, 0, int(FItems.size()) - 1);
    FLast = std::clamp(choice->last, FFirst, int(FItems.size()) - 1);
    FPath = choice->path;
    FFormat = choice->format;
    FEncoding = choice->encoding;
    settings.setValue(QStringLiteral("bookSave/format"), FFormat == BookFile::TFormat::Epub ? "epub" : "txt");
    settings.setValue(QStringLiteral("bookSave/encoding"), FEncoding == BookFile::TTextEncoding::Gbk ? "gbk" : "utf8");
    settings.setValue(QStringLiteral("bookSave/folder"), QFileInfo(FPath).absolutePath());
    startChapters();
}

void TBookSaver::Cancel()
{
    if (!Busy())
        return;
    ++FSerial;
    FFetcher->CancelAll();
    FReader->CancelAll();
    if (FWriting.isRunning())
        FWriting.cancel();
    const bool fetching = FPhase == TPhase::Chapters;
    FPhase = TPhase::Idle;
    writePending(false);
    // What a cancelled save fetched counts against the store's limit too.
    QThreadPool::globalInstance()->start([store = FStore, book = FBook]() mutable {
        try {
            store.Trim(book);
        } catch (...) {
        }
    });
    FPanel->ShowEnd(fetching ? QStringLiteral("已取消保存《%1》：已下载的章节留着，再次保存时不再下载。").arg(FMeta.title)
                             : QStringLiteral("已取消保存全本。"),
                    false, false);
    emit finished(QString(), 0);
}

bool TBookSaver::MayClose()
{
    if (FPhase != TPhase::Chapters && FPhase != TPhase::Writing)
        return true;
    return Dialogs::askYesNo(QStringLiteral("Lekto"),
                             QStringLiteral("正在保存《%1》（%2/%3 章）。\n关闭后，已下载的章节留着，下次保存这本书时从中断处继续。\n仍要关闭吗？")
                                 .arg(FMeta.title)
                                 .arg(std::max(0, FAt - FFirst))
                                 .arg(FLast - FFirst + 1));
}

void TBookSaver::Shutdown()
{
    if (FShutDown)
        return;
    const bool cutShort = FPhase == TPhase::Chapters || FPhase == TPhase::Writing;
    FShutDown = true;
    ++FSerial;
    FFetcher->CancelAll();
    FReader->CancelAll();
    FWriting.cancel();
    FWriting.waitForFinished();
    // A save cut short by the end stays pending, to be told at the next start.
    if (!cutShort)
        FPhase = TPhase::Idle;
}

void TBookSaver::ClearStore()
{
    if (Busy()) {
        emit passingHint(QStringLiteral("正在保存全本：保存完或取消后才能清空已下载的章节。"));
        return;
    }
    const qint64 size = FStore.Size();
    QString error;
    if (!FStore.Clear(&error)) {
        Dialogs::errorReport(QStringLiteral("没能清空已下载的章节：") + error);
        return;
    }
    emit passingHint(QStringLiteral("已清空保存全本时下载的章节（%1 MB）。").arg(double(size) / (1024 * 1024), 0, 'f', 1));
}

void TBookSaver::writePending(bool on, QJsonObject said, bool told)
{
    const QString path = QDir(FStore.Folder()).filePath(QString::fromLatin1(kPendingFile));
    if (!on) {
        QFile::remove(path);
        return;
    }
    if (!QDir().mkpath(FStore.Folder()))
        return;
    if (said.isEmpty())
        said = QJsonObject{{QStringLiteral("title"), FMeta.title},
                           {QStringLiteral("contents"), FContents.toString()},
                           {QStringLiteral("book"), FBook}};
    said.insert(QStringLiteral("told"), told);
    QSaveFile file(path);
    if (file.open(QIODevice::WriteOnly)) {
        file.write(QJsonDocument(said).toJson());
        file.commit();
    }
}
