// A whole book saved to one file (Ctrl+Shift+S): on the real engine and
// network stack, against a book served from 127.0.0.1 in GBK, its contents
// in two pages, a chapter in two pages, a chapter that is gone and one that
// is slow.
#include "booksavedialog.h"
#include "booksavepanel.h"
#include "bookkey.h"
#include "contentslist.h"
#include "booksaver.h"
#include "encodetext.h"
#include "epubcheck.h"
#include "eventwait.h"
#include "lektoharness.h"
#include "readingview.h"
#include "testhttpserver.h"

#include <QtCore/QProcess>
#include <QtNetwork/QNetworkProxy>
#include <QtCore/QStandardPaths>
#include <QtTest/QTest>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>

#include <quazip.h>
#include <quazipfile.h>

namespace {

QString chapterTitle(int n)
{
    return QStringLiteral("第%1章 山雨欲来").arg(n);
}

// Running text enough for the finder to take the page for a chapter.
QString paragraphs(int n, int page = 1)
{
    QString html;
    for (int i = 1; i <= 12; ++i)
        html += QStringLiteral("<p>第%1章第%2页第%3段：少年推开柴门，山风吹动檐下的铜铃，远处传来几声犬吠，他想起了母亲说过的话。</p>")
                    .arg(n)
                    .arg(page)
                    .arg(i);
    return html;
}

QByteArray gbk(const QString &html)
{
    return EncodeText(html, "GBK");
}

TestHttpServer::Response gbkPage(const QString &html)
{
    return TestHttpServer::Response{200, "text/html; charset=gbk", gbk(html), {}, false};
}

QByteArray chapterHtml(int n, const QString &nextLink, const QString &nextWord, int page = 1)
{
    return QStringLiteral("<html><head><title>%1_测试之书</title></head><body><div class=nav><a href='/'>首页</a></div>"
                          "<h1>%1</h1><div id=content>%2</div>"
                          "<div class=bottem><a href='%3.html'>上一章</a> <a href='index.html'>目录</a> "
                          "<a href='%4'>%5</a></div></body></html>")
        .arg(chapterTitle(n), paragraphs(n, page), QString::number(n - 1), nextLink, nextWord)
        .toUtf8();
}

QString readText(const QString &path, const char *charset = nullptr)
{
    QFile f(path);
    if (!f.open(QIODevice::ReadOnly))
        return {};
    const QByteArray bytes = f.readAll();
    if (!charset)
        return QString::fromUtf8(bytes);
    return QStringDecoder(charset).decode(bytes);
}

} // namespace

class TestBookSave : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void cleanup();
    void wholeBookToTxtThenEpubFromKeptChapters();
    void closedInTheMiddleResumesWithoutFetchingTwice();
    void contentsWithoutChaptersSavesNothing();
    void startedOnAListInPages();
    void dialogFollowsTheSuffixAndEnterSaves();
    void realPagesOpenAsAReaderExpects();
    void savedConvertedKeptAsGiven();

private:
    QString url(const QString &path) const { return FServer.url(path); }
    int asked(const QByteArray &path) const;
    // Runs a save from the page shown with the choice given; the file's
    // path when it ended with one.
    bool save(LektoHarness &h, const TBookSaveChoice &choice, QString *path = nullptr, int *failed = nullptr,
              int ms = 60000);

    TestHttpServer FServer;
    std::optional<TBookSaveChoice> FChoice;
    TBookSaveOffer FOffered;
    decltype(TBookSaveDialog::ask) FAsk = TBookSaveDialog::ask;
};

void TestBookSave::initTestCase()
{
    // The list in two pages, in GBK, with its book's name and author.
    QString list1 = QStringLiteral("<html><head><title>测试之书最新章节_测试之书全文阅读_某某小说网</title></head><body>"
                                   "<h1>测试之书</h1><p>作&nbsp;&nbsp;者：张三</p><a href='/'>首页</a>"
                                   "<dl><dt>最新章节</dt><dd><a href='6.html'>第6章 山雨欲来</a></dd><dt>正文</dt>");
    for (int n = 1; n <= 3; ++n)
        list1 += QStringLiteral("<dd><a href='%1.html'>%2</a></dd>").arg(n).arg(chapterTitle(n));
    list1 += QStringLiteral("</dl><a href='index_2.html'>下一页</a></body></html>");
    QString list2 = QStringLiteral("<html><head><title>测试之书</title></head><body>"
                                   "<dl><dt>最新章节</dt><dd><a href='6.html'>第6章 山雨欲来</a></dd><dt>正文</dt>");
    for (int n = 4; n <= 6; ++n)
        list2 += QStringLiteral("<dd><a href='%1.html'>%2</a></dd>").arg(n).arg(chapterTitle(n));
    list2 += QStringLiteral("</dl><a href='index.html'>上一页</a></body></html>");
    FServer.route("/g/index.html", gbkPage(list1));
    FServer.route("/g/index_2.html", gbkPage(list2));
    for (int n = 1; n <= 6; ++n) {
        if (n == 2 || n == 5)
            continue;
        TestHttpServer::Response r = gbkPage(QString::fromUtf8(chapterHtml(n, QStringLiteral("%1.html").arg(n + 1), QStringLiteral("下一章"))));
        if (n == 6)
            r.trickleMs = 1500; // a slow one: its second part comes later
        if (n == 3) // the reader's own cookie, from the page the reader opens
            r.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("reader=secret; Path=/"));
        FServer.route("/g/" + QByteArray::number(n) + ".html", r);
    }
    // Chapter 2 in two pages; chapter 5 gone.
    FServer.route("/g/2.html", gbkPage(QString::fromUtf8(chapterHtml(2, QStringLiteral("2_2.html"), QStringLiteral("下一页")))));
    FServer.route("/g/2_2.html", gbkPage(QString::fromUtf8(chapterHtml(2, QStringLiteral("3.html"), QStringLiteral("下一章"), 2))));
    FServer.route("/g/5.html", TestHttpServer::Response{404, "text/html", "<h1>404</h1>", {}, false});
    // A mobile site's list in pages of 20, opened at its first page.
    for (int page = 0; page < 2; ++page) {
        QString list = QStringLiteral("<title>手机版目录</title><h1>长书</h1>");
        for (int n = page * 20 + 1; n <= std::min(25, page * 20 + 20); ++n)
            list += QStringLiteral("<li><a href='/m/%1.html'>%2</a></li>").arg(n).arg(chapterTitle(n));
        list += page == 0 ? QStringLiteral("<a href='/m/list_2/'>下一页</a>") : QStringLiteral("<a href='/m/'>上一页</a>");
        FServer.route(page == 0 ? "/m/" : "/m/list_2/", list.toUtf8());
    }
    for (int n = 1; n <= 25; ++n)
        FServer.route("/m/" + QByteArray::number(n) + ".html", chapterHtml(n, QStringLiteral("%1.html").arg(n + 1), QStringLiteral("下一章")));
    // A list that names no chapter.
    FServer.route("/empty/1.html", chapterHtml(1, QStringLiteral("2.html"), QStringLiteral("下一章")));
    FServer.route("/empty/index.html", QByteArray("<title>空</title><p>本书已下架</p>"));

    TBookSaveDialog::ask = [this](QWidget *, const TBookSaveOffer &offer) {
        FOffered = offer;
        return FChoice;
    };
    // The server stands in for real sites at their own addresses too; the
    // engine reads the proxy when its profile is made, before the first window.
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, QStringLiteral("127.0.0.1"), FServer.port()));
}

void TestBookSave::cleanup()
{
    FChoice.reset();
}

// The save's own requests: the engine's (the page the reader opens, the
// next chapter it fetches ahead) say what they are for, the save's do not.
// A window whose saves ask the next chapter at once, not a second later.
static void openWithoutPause(LektoHarness &h)
{
    {
        QSettings settings(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("bookSave/pauseMs"), 0);
    }
    h.open();
}

static bool ours(const TestHttpServer::Request &r)
{
    return !r.headers.contains("sec-fetch-mode");
}

int TestBookSave::asked(const QByteArray &path) const
{
    int n = 0;
    for (const auto &r : FServer.requests())
        n += r.path == path && ours(r) ? 1 : 0;
    return n;
}

bool TestBookSave::save(LektoHarness &h, const TBookSaveChoice &choice, QString *path, int *failed, int ms)
{
    FChoice = choice;
    bool ended = false;
    QMetaObject::Connection c = QObject::connect(h.window->FBookSaver, &TBookSaver::finished,
                                                 [&](const QString &p, int f) {
                                                     ended = true;
                                                     if (path)
                                                         *path = p;
                                                     if (failed)
                                                         *failed = f;
                                                 });
    QTest::keyClick(h.window->WB1->focusProxy(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    const bool done = waitUntil([&] { return ended; }, ms);
    QObject::disconnect(c);
    return done;
}

void TestBookSave::wholeBookToTxtThenEpubFromKeptChapters()
{
    LektoHarness h;
    openWithoutPause(h);
    QVERIFY(h.type(url(QStringLiteral("/g/3.html"))));

    const QString txt = h.dir.filePath(QStringLiteral("书.txt"));
    QString written;
    int failed = -1;
    QVERIFY(save(h, TBookSaveChoice{0, 5, txt, BookFile::TFormat::Txt, BookFile::TTextEncoding::Utf8Bom}, &written, &failed));
    // What the dialog was offered: the name, the author, both pages of the
    // list, and the chapter the reader is on.
    QCOMPARE(FOffered.title, QStringLiteral("测试之书"));
    QCOMPARE(FOffered.author, QStringLiteral("张三"));
    QCOMPARE(FOffered.chapters, 6);
    QCOMPARE(FOffered.current, 2);
    QCOMPARE(written, txt);
    QCOMPARE(failed, 1);

    QFile f(txt);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QByteArray bytes = f.readAll();
    QVERIFY(bytes.startsWith("\xEF\xBB\xBF"));
    const QString text = QString::fromUtf8(bytes.mid(3));
    QVERIFY(!text.contains(QRegularExpression(QStringLiteral("[^\\r]\\n"))));
    QVERIFY(text.contains(QStringLiteral("测试之书")));
    QVERIFY(text.contains(QStringLiteral("张三")));
    // Every chapter in the list's order, its title on a line of its own.
    qsizetype at = 0;
    for (int n = 1; n <= 6; ++n) {
        const qsizetype found = text.indexOf(QStringLiteral("\r\n") + chapterTitle(n) + QStringLiteral("\r\n"), at);
        QVERIFY2(found > at, qPrintable(chapterTitle(n)));
        at = found;
    }
    // Both pages of chapter 2, indented; nothing of the site's furniture.
    QVERIFY(text.contains(QStringLiteral("\r\n　　第2章第1页第1段：少年推开柴门")));
    QVERIFY(text.contains(QStringLiteral("第2章第2页第12段")));
    QVERIFY(text.contains(QStringLiteral("第6章第1页第12段")));
    QVERIFY(!text.contains(QStringLiteral("上一章")));
    QVERIFY(text.contains(QStringLiteral("（本章下载失败：%1）").arg(url(QStringLiteral("/g/5.html")))));
    // Asked once each; the gone chapter not tried again and again.
    for (const char *p : {"/g/1.html", "/g/2.html", "/g/2_2.html", "/g/4.html", "/g/6.html", "/g/index_2.html"})
        QCOMPARE(asked(p), 1);
    QCOMPARE(asked("/g/5.html"), 1);
    // The end says so, with a way to try the failed one again.
    QVERIFY(h.window->FBookSaver->Panel().isVisible());
    QVERIFY(h.window->FBookSaver->Panel().LbWhat->text().contains(QStringLiteral("1 章下载失败")));
    QVERIFY(!h.window->FBookSaver->Panel().BtnRetry->isHidden());
    // No request of the save carried the reader's cookies, which the
    // engine sends with its own.
    const auto log = FServer.requests();
    qsizetype opened = -1;
    for (qsizetype i = 0; i < log.size(); ++i)
        if (log[i].path == "/g/3.html" && opened < 0)
            opened = i;
    QVERIFY(opened >= 0);
    for (qsizetype i = opened + 1; i < log.size(); ++i)
        if (log[i].path.startsWith("/g/") && ours(log[i]))
            QVERIFY2(!log[i].headers.value("cookie").contains("reader"), log[i].path);

    // The other format comes from the chapters kept: only the list and the
    // chapter that failed are asked again.
    const QString epub = h.dir.filePath(QStringLiteral("书.epub"));
    QVERIFY(save(h, TBookSaveChoice{0, 5, epub, BookFile::TFormat::Epub, BookFile::TTextEncoding::Utf8Bom}, &written, &failed));
    QCOMPARE(written, epub);
    for (const char *p : {"/g/1.html", "/g/2.html", "/g/2_2.html", "/g/4.html", "/g/6.html"})
        QCOMPARE(asked(p), 1);
    QCOMPARE(asked("/g/5.html"), 2);

    QuaZip zip(epub);
    QVERIFY(zip.open(QuaZip::mdUnzip));
    QVERIFY(zip.goToFirstFile());
    QCOMPARE(zip.getCurrentFileName(), QStringLiteral("mimetype"));
    bool chapterTwoWhole = false;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFile entry(&zip);
        QVERIFY(entry.open(QIODevice::ReadOnly));
        const QString content = QString::fromUtf8(entry.readAll());
        chapterTwoWhole |= content.contains(QStringLiteral("第2章第1页第1段")) && content.contains(QStringLiteral("第2章第2页第12段"));
    }
    QVERIFY(chapterTwoWhole);
    zip.close();

    QString said;
    QVERIFY2(epubcheck(epub, &said), qPrintable(said));
}

void TestBookSave::closedInTheMiddleResumesWithoutFetchingTwice()
{
    // A book of its own: the slow site answers each chapter after a while,
    // so the window can be closed with some kept and some not.
    TestHttpServer site;
    // A list that does not name its book: the chapter's title does
    // ("第1章 山雨欲来_测试之书").
    QString list = QStringLiteral("<p>目录</p>");
    for (int n = 1; n <= 8; ++n) {
        list += QStringLiteral("<a href='%1.html'>%2</a><br>").arg(n).arg(chapterTitle(n));
        site.route("/s/" + QByteArray::number(n) + ".html", chapterHtml(n, QStringLiteral("%1.html").arg(n + 1), QStringLiteral("下一章")));
    }
    site.route("/s/index.html", list.toUtf8());
    site.delayAnswers(150);
    auto chaptersAsked = [&] {
        QHash<QByteArray, int> n;
        for (const auto &r : site.requests())
            if (r.path != "/s/index.html" && ours(r))
                ++n[r.path];
        return n;
    };

    LektoHarness h;
    openWithoutPause(h);
    QVERIFY(h.type(site.url(QStringLiteral("/s/1.html"))));
    const QString txt = h.dir.filePath(QStringLiteral("慢书.txt"));
    FChoice = TBookSaveChoice{0, 7, txt, BookFile::TFormat::Txt, BookFile::TTextEncoding::Utf8Bom};
    QTest::keyClick(h.window->WB1->focusProxy(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
    QVERIFY(waitUntil([&] { return chaptersAsked().size() >= 3; }, 30000));
    // Asked before the window closes, as for downloads; 否 keeps it open and the save going.
    h.yesNoAnswers << false;
    QVERIFY(!h.window->FBookSaver->MayClose());
    QVERIFY2(h.questions.value(0).contains(QStringLiteral("正在保存《测试之书》")), qPrintable(h.questions.value(0)));
    QVERIFY(h.window->FBookSaver->Busy());
    // The reader closes the window in the middle, and says yes when asked.
    h.yesNoAnswers << true;
    h.window->close(); // not spontaneous: it asks nothing, and ends the save
    h.window.reset();
    QVERIFY(!QFile::exists(txt));
    // What was kept by then; the chapter on its way was given up.
    const TBookStore store(h.dir.filePath(QString::fromLatin1(TBookStore::kFolderName)));
    const QString book = BookKey::Split(site.url(QStringLiteral("/s/1.html"))).book;
    QSet<int> kept;
    for (int n = 1; n <= 8; ++n)
        if (store.Has(book, site.url(QStringLiteral("/s/%1.html").arg(n))))
            kept.insert(n);
    QVERIFY(!kept.isEmpty() && kept.size() < 8);

    // The next start says that a save was cut short, and the save goes on
    // from where it stopped.
    h.open();
    QVERIFY(waitUntil([&] { return h.window->pHint->Caption().contains(QStringLiteral("上次没有保存完")); }, 10000));
    QVERIFY(h.type(site.url(QStringLiteral("/s/4.html"))));
    QString written;
    QVERIFY(save(h, *FChoice, &written));
    QCOMPARE(written, txt);
    const auto after = chaptersAsked();
    int twice = 0;
    for (int n = 1; n <= 8; ++n) {
        const QByteArray p = "/s/" + QByteArray::number(n) + ".html";
        QVERIFY2(after.value(p) == 1 || (!kept.contains(n) && after.value(p) == 2), p);
        twice += after.value(p) == 2 ? 1 : 0;
    }
    QVERIFY(twice <= 1);
    const QString text = readText(txt);
    for (int n = 1; n <= 8; ++n)
        QVERIFY(text.contains(QStringLiteral("第%1章第1页第12段").arg(n)));
    QVERIFY(!text.contains(QStringLiteral("下载失败")));
}

void TestBookSave::contentsWithoutChaptersSavesNothing()
{
    LektoHarness h;
    h.open();
    QVERIFY(h.type(url(QStringLiteral("/empty/1.html"))));
    FOffered = {};
    QString written = QStringLiteral("?");
    QVERIFY(save(h, TBookSaveChoice{0, 0, h.dir.filePath(QStringLiteral("空.txt")), BookFile::TFormat::Txt,
                                    BookFile::TTextEncoding::Utf8Bom},
                 &written));
    QVERIFY(written.isEmpty());
    QCOMPARE(FOffered.chapters, 0); // never asked
    QVERIFY(h.window->FBookSaver->Panel().LbWhat->text().contains(QStringLiteral("没有找到章节")));
    QVERIFY(!QFile::exists(h.dir.filePath(QStringLiteral("空.txt"))));
}

// Started on a list's first page, whose 下一页 the page's links take for
// a turn: the page is the book's contents, read to its end.
void TestBookSave::startedOnAListInPages()
{
    LektoHarness h;
    openWithoutPause(h);
    QVERIFY(h.type(url(QStringLiteral("/m/"))));
    // Into a folder not made yet (a new account has no Downloads folder).
    const QString txt = h.dir.filePath(QStringLiteral("下载/长书.txt"));
    QString written;
    int failed = -1;
    QVERIFY(save(h, TBookSaveChoice{0, 24, txt, BookFile::TFormat::Txt, BookFile::TTextEncoding::Utf8Bom}, &written, &failed));
    QCOMPARE(FOffered.chapters, 25);
    QCOMPARE(FOffered.current, -1);
    QCOMPARE(FOffered.title, QStringLiteral("长书"));
    QCOMPARE(written, txt);
    QCOMPARE(failed, 0);
    QCOMPARE(asked("/m/list_2/"), 1);
    const QString text = readText(txt);
    QVERIFY(text.indexOf(chapterTitle(25)) > text.indexOf(chapterTitle(24) + QStringLiteral("\r\n")));
}

void TestBookSave::dialogFollowsTheSuffixAndEnterSaves()
{
    TBookSaveOffer offer;
    offer.title = QStringLiteral("测试之书");
    offer.chapters = 10;
    offer.current = 3;
    offer.path = QStringLiteral("/tmp/《测试之书》.txt");
    TBookSaveDialog d(offer, nullptr);
    d.show();
    QVERIFY(QTest::qWaitForWindowExposed(&d));
    QCOMPARE(QApplication::focusWidget(), d.EdPath);
    // The suffix typed picks the format; the format picked puts its suffix on.
    d.EdPath->selectAll();
    QTest::keyClicks(d.EdPath, QStringLiteral("/tmp/book.epub"));
    QCOMPARE(d.CbFormat->currentIndex(), 1);
    QVERIFY(!d.CbEncoding->isEnabled());
    d.CbFormat->setCurrentIndex(0);
    emit d.CbFormat->activated(0);
    QCOMPARE(d.EdPath->text(), QStringLiteral("/tmp/book.txt"));
    // A number touched means that range.
    d.SpFrom->setValue(2);
    d.SpTo->setValue(5);
    d.EdPath->setFocus();
    QTest::keyClick(d.EdPath, Qt::Key_Return);
    QCOMPARE(d.result(), int(QDialog::Accepted));
    const TBookSaveChoice c = d.Choice();
    QCOMPARE(c.first, 1);
    QCOMPARE(c.last, 4);
    QCOMPARE(c.format, BookFile::TFormat::Txt);
    QCOMPARE(c.path, QStringLiteral("/tmp/book.txt"));
}

// A real site's saved pages, at their own addresses (the server is the
// proxy): the contents page of
// 821 chapters in GBK, each chapter answered with the saved chapter page.
// Five chapters from the one read, as TXT and as EPUB. With LEKTO_KEEP_BOOKS
// set to a folder, the two files are left there to be looked at.
void TestBookSave::realPagesOpenAsAReaderExpects()
{
    auto fixture = [](const char *file) {
        QFile f(QStringLiteral(LEKTO_FIXTURES "/") + QLatin1String(file));
        return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
    };
    const QByteArray index = fixture("novel-zh/biquge-zhushen-index.html");
    const QByteArray chapter = fixture("novel-zh/biquge-zhushen-ch4.html");
    QVERIFY(!index.isEmpty() && !chapter.isEmpty());
    const QString contents = QStringLiteral("http://www.biquge.com.tw/17_17275/");
    TestHttpServer &proxy = FServer;
    proxy.route(contents.toLatin1(), TestHttpServer::Response{200, "text/html", index, {}, false});
    const auto list = ContentsList::Parse(ContentsList::Decode(index, {}), contents, QStringLiteral("www.biquge.com.tw/17_17275"));
    QVERIFY(list.links.size() > 800);
    for (const QString &link : list.links)
        proxy.route(("http://" + link).toLatin1(), TestHttpServer::Response{200, "text/html", chapter, {}, false});

    LektoHarness h;
    openWithoutPause(h);
    QVERIFY(h.type(QStringLiteral("http://www.biquge.com.tw/17_17275/7633258.html")));
    QString keep = qEnvironmentVariable("LEKTO_KEEP_BOOKS");
    if (keep.isEmpty())
        keep = h.dir.path();
    const QString txt = QDir(keep).filePath(QStringLiteral("主神崛起.txt"));
    const QString epub = QDir(keep).filePath(QStringLiteral("主神崛起.epub"));
    QFile::remove(txt);
    QFile::remove(epub);
    FChoice = TBookSaveChoice{};
    bool ended = false;
    QObject::connect(h.window->FBookSaver, &TBookSaver::finished, h.window.get(), [&] { ended = true; });
    // From the chapter read, five chapters.
    TBookSaveDialog::ask = [&](QWidget *, const TBookSaveOffer &offer) -> std::optional<TBookSaveChoice> {
        FOffered = offer;
        return TBookSaveChoice{offer.current, offer.current + 4, FChoice->path, FChoice->format, FChoice->encoding};
    };
    for (const auto &[path, format] : {std::pair{txt, BookFile::TFormat::Txt}, std::pair{epub, BookFile::TFormat::Epub}}) {
        FChoice = TBookSaveChoice{0, 0, path, format, BookFile::TTextEncoding::Utf8Bom};
        ended = false;
        QTest::keyClick(h.window->WB1->focusProxy(), Qt::Key_S, Qt::ControlModifier | Qt::ShiftModifier);
        QVERIFY2(waitUntil([&] { return ended; }, 60000), qPrintable(h.window->FBookSaver->Panel().LbWhat->text()));
        QVERIFY2(QFile::exists(path), qPrintable(path));
    }
    TBookSaveDialog::ask = [this](QWidget *, const TBookSaveOffer &offer) {
        FOffered = offer;
        return FChoice;
    };
    QCOMPARE(FOffered.title, QStringLiteral("主神崛起"));
    QCOMPARE(FOffered.author, QStringLiteral("文抄公"));
    QVERIFY(FOffered.current >= 0);
    QCOMPARE(FOffered.currentTitle, list.titles.value(FOffered.current));

    const QString text = readText(txt);
    QVERIFY(text.contains(QStringLiteral("主神崛起")));
    QVERIFY(text.contains(QStringLiteral("文抄公")));
    qsizetype at = 0;
    for (int i = FOffered.current; i < FOffered.current + 5; ++i) {
        const qsizetype title = text.indexOf(QStringLiteral("\r\n") + list.titles[i] + QStringLiteral("\r\n"), at);
        QVERIFY2(title > at, qPrintable(list.titles[i]));
        const qsizetype line = text.indexOf(QStringLiteral("\r\n　　“主神殿开启！请轮回者做好准备！”\r\n"), title);
        QVERIFY2(line > title, qPrintable(list.titles[i]));
        at = line;
    }
    QVERIFY(!text.contains(QStringLiteral("下载失败")));
    QVERIFY(!text.contains(QStringLiteral("上一章")));
    QString said;
    QVERIFY2(epubcheck(epub, &said), qPrintable(said));
}


// With 繁→简 chosen in the reading view, a book from a Big5 site is written
// in Simplified characters, its name and author too; the chapters kept stay
// as the site gave them, so the next save in the page's own characters
// asks for none of them again.
void TestBookSave::savedConvertedKeptAsGiven()
{
    auto big5 = [](const QString &html) {
        return TestHttpServer::Response{200, "text/html; charset=big5", EncodeText(html, "BIG5"), {}, false};
    };
    QString list = QStringLiteral("<html><head><title>舊夢錄</title></head><body><h1>舊夢錄</h1><p>作者：張三豐</p><dl>");
    for (int n = 1; n <= 3; ++n)
        list += QStringLiteral("<dd><a href='%1.html'>第%1章 後來</a></dd>").arg(n);
    list += QStringLiteral("</dl></body></html>");
    FServer.route("/t/index.html", big5(list));
    for (int n = 1; n <= 3; ++n) {
        QString html = QStringLiteral("<html><head><title>第%1章 後來_舊夢錄</title></head><body><h1>第%1章 後來</h1><div id=content>").arg(n);
        for (int i = 1; i <= 12; ++i)
            html += QStringLiteral("<p>第%1章第%2段：後來她的頭髮很長，說起乾隆年間的舊事，窗外的雨還沒有停。</p>").arg(n).arg(i);
        html += QStringLiteral("</div><a href='%1.html'>上一章</a> <a href='index.html'>目錄</a> <a href='%2.html'>下一章</a></body></html>")
                    .arg(n - 1)
                    .arg(n + 1);
        FServer.route("/t/" + QByteArray::number(n) + ".html", big5(html));
    }
    LektoHarness h;
    {
        QSettings settings(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("bookSave/pauseMs"), 0);
    }
    TFLekto &w = h.open();
    w.FReadingView->SetConvert(Chinese::TConvert::T2S);
    QVERIFY(h.type(url(QStringLiteral("/t/1.html"))));

    const QString simplified = h.dir.filePath(QStringLiteral("简.txt"));
    QString written;
    QVERIFY(save(h, TBookSaveChoice{0, 2, simplified, BookFile::TFormat::Txt, BookFile::TTextEncoding::Utf8Bom}, &written));
    QCOMPARE(written, simplified);
    QString text = readText(simplified);
    QVERIFY2(text.contains(QStringLiteral("旧梦录")), qPrintable(text.left(200)));
    QVERIFY(text.contains(QStringLiteral("张三丰")));
    for (int n = 1; n <= 3; ++n) {
        QVERIFY(text.contains(QStringLiteral("\r\n第%1章 后来\r\n").arg(n)));
        QVERIFY(text.contains(QStringLiteral("　　第%1章第12段：后来她的头发很长，说起乾隆年间的旧事，窗外的雨还没有停。").arg(n)));
    }
    QVERIFY(!text.contains(QStringLiteral("頭髮")));
    QVERIFY(!text.contains(QStringLiteral("後來")));

    // Not converted now: the same chapters from the store, as the site wrote them.
    w.FReadingView->SetConvert(Chinese::TConvert::None);
    const QString traditional = h.dir.filePath(QStringLiteral("繁.txt"));
    QVERIFY(save(h, TBookSaveChoice{0, 2, traditional, BookFile::TFormat::Txt, BookFile::TTextEncoding::Utf8Bom}, &written));
    text = readText(traditional);
    QVERIFY(text.contains(QStringLiteral("舊夢錄")));
    QVERIFY(text.contains(QStringLiteral("\r\n第2章 後來\r\n")));
    QVERIFY(text.contains(QStringLiteral("　　第2章第1段：後來她的頭髮很長，說起乾隆年間的舊事")));
    QVERIFY(!text.contains(QStringLiteral("头发")));
    for (const char *p : {"/t/2.html", "/t/3.html"})
        QCOMPARE(asked(p), 1);
}

LEKTO_WEB_TEST_MAIN(TestBookSave)
#include "tst_booksave.moc"
