// Which books have new chapters: the start page asks each book's contents
// page in the background and shows "新N章" beside the book, on the real
// engine against sites served from 127.0.0.1.
#include "eventwait.h"
#include "lektoharness.h"
#include "testhttpserver.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtTest/QTest>

#include "encodetext.h"

namespace {

QString chapterTitle(int n)
{
    return QStringLiteral("第%1章 风起").arg(n);
}

// A chapter with its neighbours and its contents link, as the sites write it.
QByteArray chapter(const QString &book, const QString &name, int n, const QString &contents)
{
    return QStringLiteral("<title>%1</title><h1>%1</h1><p>正文</p>"
                          "<a href='%2.html'>上一章</a> <a href='%3'>目录</a> <a href='%4.html'>下一章</a>")
        .arg(chapterTitle(n) + QLatin1Char(' ') + book + name, QString::number(n - 1), contents, QString::number(n + 1))
        .toUtf8();
}

// A contents page: the newest chapters first, then the whole list.
QString contentsPage(int chapters)
{
    QString html = QStringLiteral("<title>目录</title><a href='/'>首页</a> <a href='/other/'>别的书</a> "
                                  "<a href='/vote.php'>投推荐票</a><dl><dt>最新章节</dt>");
    for (int n = chapters; n > chapters - 2 && n > 0; --n)
        html += QStringLiteral("<dd><a href='%1.html'>%2</a></dd>").arg(n).arg(chapterTitle(n));
    html += QStringLiteral("<dt>正文</dt>");
    for (int n = 1; n <= chapters; ++n)
        html += QStringLiteral("<dd><a href='%1.html'>%2</a></dd>").arg(n).arg(chapterTitle(n));
    return html + QStringLiteral("</dl>");
}

} // namespace

class TestNewChapters : public QObject
{
    Q_OBJECT

private slots:
    void initTestCase();
    void countsInBothListsAndNothingForFailures();
    void unchangedAnswersAndTheCountGoneOnceRead();
    void countedAgainWhenReadingOnAndNewsToldApart();
    void aLargePageReadAsidePromptlyKept();
    void aListInPagesCountedToItsLastPage();

private:
    QString book(const QString &name) const { return QStringLiteral("127.0.0.1:%1/%2").arg(FServer.port()).arg(name); }
    // The counts the start page shows now: its row's delete command -> [text, title].
    QHash<QString, QStringList> countsShown(LektoHarness &h);
    bool waitForCounts(LektoHarness &h, const QHash<QString, QStringList> &expected, int ms = 20000);
    int requestsFor(const QByteArray &path) const;
    // The "新+N" marks shown now: row -> text.
    QHash<QString, QString> grownShown(LektoHarness &h);

    TestHttpServer FServer;
};

void TestNewChapters::initTestCase()
{
    // a: its folder is its contents (with validators); b: its chapters name
    // another contents page, in GBK; c: read to page 2 of a chapter; d: the
    // place is not listed; e: no contents page; f: a site that never answers.
    for (int n = 1; n <= 5; ++n) {
        FServer.route("/a/" + QByteArray::number(n) + ".html", chapter(QStringLiteral("a"), {}, n, QStringLiteral("./")));
        FServer.route("/b/" + QByteArray::number(n) + ".html", chapter(QStringLiteral("b"), {}, n, QStringLiteral("/b/list.html")));
    }
    TestHttpServer::Response a{200, "text/html; charset=utf-8", contentsPage(5).toUtf8(), {}, false};
    a.headers << qMakePair(QByteArray("ETag"), QByteArray("\"a-5\""));
    FServer.route("/a/", a);
    FServer.route("/b/", TestHttpServer::Response{404, "text/html", "<title>404</title>", {}, false});
    FServer.route("/b/list.html",
                  TestHttpServer::Response{200, "text/html",
                                           EncodeText(QStringLiteral("<meta http-equiv='Content-Type' content='text/html; charset=gbk'>") + contentsPage(4), "GBK"),
                                           {}, false});
    FServer.route("/c/2_2.html", chapter(QStringLiteral("c"), QStringLiteral("（2）"), 2, QStringLiteral("./")));
    FServer.route("/c/", contentsPage(3).toUtf8());
    FServer.route("/d/9.html", chapter(QStringLiteral("d"), {}, 9, QStringLiteral("./")));
    FServer.route("/d/", contentsPage(5).toUtf8());
    FServer.route("/e/1.html", chapter(QStringLiteral("e"), {}, 1, QStringLiteral("./")));
    // The reader's cookie, which the site gets with every page the reader opens.
    TestHttpServer::Response f{200, "text/html; charset=utf-8", chapter(QStringLiteral("f"), {}, 1, QStringLiteral("./")), {}, false};
    f.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("sid=reader; Path=/"));
    FServer.route("/f/1.html", f);
    FServer.route("/f/", TestHttpServer::Response{200, "text/html", {}, {}, true});
    // p: a list in three pages; the newest chapters on the last, and a block
    // of them atop every page.
    for (int n = 1; n <= 7; ++n)
        FServer.route("/p/" + QByteArray::number(n) + ".html", chapter(QStringLiteral("p"), {}, n, QStringLiteral("./")));
    auto listPage = [](int from, int to, const QString &next) {
        QString html = QStringLiteral("<title>目录</title><dt>最新章节</dt><dd><a href='6.html'>%1</a></dd><dd><a href='7.html'>%2</a></dd><dt>正文</dt>")
                           .arg(chapterTitle(6), chapterTitle(7));
        for (int n = from; n <= to; ++n)
            html += QStringLiteral("<dd><a href='%1.html'>%2</a></dd>").arg(n).arg(chapterTitle(n));
        if (!next.isEmpty())
            html += QStringLiteral("<a href='%1'>下一页</a>").arg(next);
        return html.toUtf8();
    };
    TestHttpServer::Response p1{200, "text/html; charset=utf-8", listPage(1, 3, QStringLiteral("index_2.html")), {}, false};
    p1.headers << qMakePair(QByteArray("ETag"), QByteArray("\"p-1\""));
    FServer.route("/p/", p1);
    FServer.route("/p/index_2.html", listPage(4, 6, QStringLiteral("/p/index_3.html")));
    FServer.route("/p/index_3.html", listPage(7, 7, QStringLiteral("index_2.html")) + "<a href='/p/'>上一页</a>");
    FServer.route("/site.html", "<title>别人的网页</title><a id=check href='rc:gengxin'>检查更新</a>");
}

QHash<QString, QStringList> TestNewChapters::countsShown(LektoHarness &h)
{
    const QString json = h.js(QStringLiteral(
        "JSON.stringify([...document.querySelectorAll('span.lekto-new')].map(s=>{const tr=s.closest('tr');"
        "return [tr.querySelector('a[href^=\"rc:Del\"],a[href^=\"rc:L2Del\"]').getAttribute('href'),s.textContent,s.title];}))"))
                             .toString();
    QHash<QString, QStringList> shown;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array()) {
        const QJsonArray a = v.toArray();
        shown.insert(a[0].toString(), {a[1].toString(), a[2].toString()});
    }
    return shown;
}

bool TestNewChapters::waitForCounts(LektoHarness &h, const QHash<QString, QStringList> &expected, int ms)
{
    QHash<QString, QStringList> shown;
    const bool ok = waitUntil([&] { return (shown = countsShown(h)) == expected; }, ms);
    if (!ok)
        qWarning() << "shown:" << shown << "expected:" << expected;
    return ok;
}

QHash<QString, QString> TestNewChapters::grownShown(LektoHarness &h)
{
    const QString json = h.js(QStringLiteral(
        "JSON.stringify([...document.querySelectorAll('span.lekto-grown')].map(s=>{const tr=s.closest('tr');"
        "return [tr.querySelector('a[href^=\"rc:Del\"],a[href^=\"rc:L2Del\"]').getAttribute('href'),s.textContent];}))"))
                             .toString();
    QHash<QString, QString> shown;
    for (const QJsonValue &v : QJsonDocument::fromJson(json.toUtf8()).array())
        shown.insert(v.toArray()[0].toString(), v.toArray()[1].toString());
    return shown;
}

int TestNewChapters::requestsFor(const QByteArray &path) const
{
    int n = 0;
    for (const auto &r : FServer.requests())
        n += r.path == path;
    return n;
}

void TestNewChapters::countsInBothListsAndNothingForFailures()
{
    LektoHarness h;
    h.checksNewChapters = true;
    TFLekto &w = h.open();
    for (const char *page : {"/f/1.html", "/e/1.html", "/d/9.html", "/c/2_2.html", "/b/2.html", "/a/3.html"})
        QVERIFY(h.type(FServer.url(QString::fromLatin1(page))));
    // Newest first: a b c d e f; c set aside.
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    QVERIFY(h.clickLink(QStringLiteral("rc:yangfei2")));
    QCOMPARE(fieldText(w.FLektoHis->L2()[0]->BookPath), book(QStringLiteral("c")));

    // a: 5 listed, at 3 (the newest block counted once); b: 4 listed in GBK
    // on the page its 目录 named, at 2; c: page 2 of chapter 2 of 3.
    QVERIFY(waitForCounts(h, {{QStringLiteral("rc:Del0"), {QStringLiteral("新2章"), chapterTitle(5)}},
                              {QStringLiteral("rc:Del1"), {QStringLiteral("新2章"), chapterTitle(4)}},
                              {QStringLiteral("rc:L2Del0"), {QStringLiteral("新1章"), chapterTitle(3)}}}));
    // The command that asks again, at the top of each list.
    QCOMPARE(h.js(QStringLiteral("[...document.querySelectorAll('a[href=\"rc:gengxin\"]')].map(a=>a.textContent).join()")).toString(),
             QStringLiteral("检查更新,检查更新"));

    // Found new, the books are unread now, on the page and in the file.
    // Waited for as the counts are: read once, right after them, it was
    // still the old mark in one run under load.
    QVERIFY(waitUntil([&] {
        return h.js(QStringLiteral("document.querySelector('a[href=\"rc:yiyue0\"]').textContent")).toString() == QStringLiteral("【未阅】");
    }, 10000));
    // The site that never answers is given up, and nothing said of it.
    QVERIFY(waitUntil([&] { return requestsFor("/f/") >= 1; }, 20000));
    QTest::qWait(TUpdateChecker::kTimeoutMs + 1000);
    QCOMPARE(countsShown(h).size(), 3);
    QVERIFY(h.errors.isEmpty());
    QVERIFY(h.messages.isEmpty());

    // The contents pages were asked without the reader's cookie, which the
    // engine itself sends to the site.
    bool engineSentIt = false;
    for (const auto &r : FServer.requests()) {
        if (r.path.endsWith("/"))
            QVERIFY2(!r.headers.contains("cookie"), r.path.constData());
        engineSentIt |= r.path == "/b/2.html" && r.headers.value("cookie").contains("sid=reader");
    }
    QVERIFY(engineSentIt);
    QCOMPARE(requestsFor("/b/"), 0); // b's chapters named their contents

    // Kept with the history: the marks in its file, what was learned beside it.
    w.close();
    TLektoHistory saved(h.historyFile());
    QCOMPARE(saved.Bookmarks()[0]->IsRead, 0);
    QCOMPARE(saved.Bookmarks()[1]->IsRead, 0);
    QCOMPARE(saved.Bookmarks()[2]->IsRead, 1); // d: nothing counted, nothing marked
    QCOMPARE(saved.L2()[0]->IsRead, 0);
    TUpdateStore store;
    QVERIFY(store.Load(h.dir.filePath(QStringLiteral("LektoUpdates.json"))));
    QCOMPARE(store.Find(book(QStringLiteral("a")))->count, 2);
    QCOMPARE(store.Find(book(QStringLiteral("b")))->contents, FServer.url(QStringLiteral("/b/list.html")));
}

void TestNewChapters::unchangedAnswersAndTheCountGoneOnceRead()
{
    LektoHarness h;
    h.checksNewChapters = true;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url(QStringLiteral("/a/3.html"))));
    const int before = requestsFor("/a/");
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    QVERIFY(waitForCounts(h, {{QStringLiteral("rc:Del0"), {QStringLiteral("新2章"), chapterTitle(5)}}}));
    QCOMPARE(requestsFor("/a/"), before + 1);

    // Shown again within the half hour: nothing is asked.
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    QVERIFY(waitForCounts(h, {{QStringLiteral("rc:Del0"), {QStringLiteral("新2章"), chapterTitle(5)}}}));
    QTest::qWait(500);
    QCOMPARE(requestsFor("/a/"), before + 1);

    // 检查更新 asks now, conditionally; the unchanged page costs a 304 and
    // the count stays.
    QVERIFY(h.mouseClick(QStringLiteral("#lekto-check"), Qt::LeftButton, false));
    QVERIFY(waitUntil([&] { return requestsFor("/a/") == before + 2; }, 10000));
    QByteArray asked;
    for (const auto &r : FServer.requests())
        if (r.path == "/a/")
            asked = r.headers.value("if-none-match");
    QCOMPARE(asked, QByteArray("\"a-5\""));
    QTest::qWait(500);
    QCOMPARE(countsShown(h).value(QStringLiteral("rc:Del0")).value(0), QStringLiteral("新2章"));

    // A site's page cannot ask for it.
    QVERIFY(h.type(FServer.url(QStringLiteral("/site.html"))));
    QVERIFY(h.mouseClick(QStringLiteral("#check"), Qt::LeftButton, false));
    QTest::qWait(1000);
    QCOMPARE(requestsFor("/a/"), before + 2);

    // Read to the newest chapter, the book has nothing new, and is read.
    QVERIFY(h.type(FServer.url(QStringLiteral("/a/5.html"))));
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    QTest::qWait(500);
    QVERIFY(countsShown(h).isEmpty());
    QCOMPARE(w.FLektoHis->Bookmarks()[0]->IsRead, 1);
    QVERIFY(h.errors.isEmpty());
}

// After a restart the list is not read again (the page answers 304), yet
// reading on counts at once from what was kept of it. Chapters that came at
// a check show apart from chapters not read yet, until the book is opened;
// 检查更新 says how many books got chapters.
void TestNewChapters::countedAgainWhenReadingOnAndNewsToldApart()
{
    const auto contents = [](int chapters) {
        TestHttpServer::Response r{200, "text/html; charset=utf-8", contentsPage(chapters).toUtf8(), {}, false};
        r.headers << qMakePair(QByteArray("ETag"), QByteArray("\"g-") + QByteArray::number(chapters) + '"');
        return r;
    };
    for (int n = 1; n <= 8; ++n)
        FServer.route("/g/" + QByteArray::number(n) + ".html", chapter(QStringLiteral("g"), {}, n, QStringLiteral("./")));
    FServer.route("/g/", contents(5));
    LektoHarness h;
    h.checksNewChapters = true;
    h.open();
    QVERIFY(h.type(FServer.url(QStringLiteral("/g/3.html"))));
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    const QString row = QStringLiteral("rc:Del0");
    QVERIFY(waitForCounts(h, {{row, {QStringLiteral("新2章"), chapterTitle(5)}}}));
    QVERIFY(grownShown(h).isEmpty()); // the first look knows of nothing earlier
    h.window->close();
    h.window.reset();

    // A new run: the page unchanged, the reader reads on.
    h.open();
    QVERIFY(waitForCounts(h, {{row, {QStringLiteral("新2章"), chapterTitle(5)}}}));
    const int asked = requestsFor("/g/");
    QVERIFY(h.type(FServer.url(QStringLiteral("/g/4.html"))));
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    QVERIFY(waitForCounts(h, {{row, {QStringLiteral("新1章"), chapterTitle(5)}}}, 3000));
    QCOMPARE(requestsFor("/g/"), asked);

    // Three chapters come; 检查更新 finds them.
    FServer.route("/g/", contents(8));
    QVERIFY(h.mouseClick(QStringLiteral("#lekto-check"), Qt::LeftButton, false));
    QString hint;
    QVERIFY(waitUntil([&] { return (hint = h.window->pHint->Caption()).startsWith(QStringLiteral("检查更新完毕")); }, 20000));
    QElapsedTimer hintShown;
    hintShown.start();
    QCOMPARE(hint, QStringLiteral("检查更新完毕：1本书有新章节"));
    QVERIFY(waitForCounts(h, {{row, {QStringLiteral("新4章"), chapterTitle(8)}}}));
    QCOMPARE(grownShown(h), (QHash<QString, QString>{{row, QStringLiteral("新+3")}}));
    QCOMPARE(h.window->FLektoHis->Bookmarks()[0]->IsRead, 0);

    // Shown again, the news stay; opened and read on, they are news no more.
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    QVERIFY(waitUntil([&] { return grownShown(h).value(row) == QStringLiteral("新+3"); }, 3000));
    QVERIFY(h.type(FServer.url(QStringLiteral("/g/5.html"))));
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    QVERIFY(waitForCounts(h, {{row, {QStringLiteral("新3章"), chapterTitle(8)}}}, 3000));
    QVERIFY(grownShown(h).isEmpty());

    // Nothing came at the next 检查更新, and the hint line says so (once
    // the word on the last one has passed: it comes back while its moment
    // lasts, after the pointer leaves a link).
    QTest::qWait(int(std::max<qint64>(0, 3000 - hintShown.elapsed())));
    QVERIFY(h.mouseClick(QStringLiteral("#lekto-check"), Qt::LeftButton, false));
    QVERIFY(waitUntil([&] { return (hint = h.window->pHint->Caption()).startsWith(QStringLiteral("检查更新完毕")); }, 20000));
    QCOMPARE(hint, QStringLiteral("检查更新完毕：没有新章节"));
    QVERIFY(h.errors.isEmpty());
}

// A contents page of megabytes of links left open is read aside of the
// window in a moment, and what was learned is on disk at once, not after the
// deferred save (which a freeze once kept from coming, so that every start
// froze again).
void TestNewChapters::aLargePageReadAsidePromptlyKept()
{
    for (int n = 1; n <= 5; ++n)
        FServer.route("/h/" + QByteArray::number(n) + ".html", chapter(QStringLiteral("h"), {}, n, QStringLiteral("./")));
    const QByteArray large = QByteArray("<a href=1.html>x").repeated(100000) + contentsPage(5).toUtf8();
    FServer.route("/h/", large);
    LektoHarness h;
    h.checksNewChapters = true;
    h.open();
    QVERIFY(h.type(FServer.url(QStringLiteral("/h/3.html"))));
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    QVERIFY(waitUntil([&] { return requestsFor("/h/") >= 1; }, 20000));
    const QString file = h.dir.filePath(QStringLiteral("LektoUpdates.json"));
    QVERIFY(waitUntil([&] {
        TUpdateStore store;
        const TUpdateStore::TBook *b = store.Load(file) ? store.Find(book(QStringLiteral("h"))) : nullptr;
        return b && b->checked > 0 && b->count == 2;
    }, 8000));
    QVERIFY(waitForCounts(h, {{QStringLiteral("rc:Del0"), {QStringLiteral("新2章"), chapterTitle(5)}}}, 3000));
    QVERIFY(h.errors.isEmpty());
}

// A list sent in pages is read to its last page, where its newest chapters
// are, and its first page is asked whole every time (it stays the same while
// the last one grows).
void TestNewChapters::aListInPagesCountedToItsLastPage()
{
    LektoHarness h;
    h.checksNewChapters = true;
    h.open();
    QVERIFY(h.type(FServer.url(QStringLiteral("/p/2.html"))));
    QVERIFY(h.type(QStringLiteral("rc:GoStart")));
    QVERIFY(waitForCounts(h, {{QStringLiteral("rc:Del0"), {QStringLiteral("新5章"), chapterTitle(7)}}}));
    QCOMPARE(requestsFor("/p/index_2.html"), 1);
    QCOMPARE(requestsFor("/p/index_3.html"), 1);
    // Asked again: page 1 without "if changed", and every page once more.
    QVERIFY(h.mouseClick(QStringLiteral("#lekto-check"), Qt::LeftButton, false));
    QVERIFY(waitUntil([&] { return requestsFor("/p/index_3.html") == 2; }, 20000));
    for (const auto &r : FServer.requests())
        if (r.path == "/p/")
            QVERIFY(!r.headers.contains("if-none-match"));
    QVERIFY(waitForCounts(h, {{QStringLiteral("rc:Del0"), {QStringLiteral("新5章"), chapterTitle(7)}}}));
}

LEKTO_WEB_TEST_MAIN(TestNewChapters)
#include "tst_newchapters.moc"
