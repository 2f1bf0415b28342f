// Which links of a page are its chapter links, and when the next chapter is
// worth fetching ahead: the rules on small pages in the real engine, and the
// prefetch's own bookkeeping without it.
#include "browserview.h"
#include "testhttpserver.h"
#include "testmain.h"

namespace {

// A page of its own for each case, so that no answer is a cached one.
QByteArray page(const QByteArray &body)
{
    // The charset declaration makes the engine read the Chinese link words in body as UTF-8, and
    // the closing paragraph gives every case some text after its links.
    return "<!doctype html><meta charset=utf-8><title>t</title><body>" + body + "<p>正文</p></body>";
}

} // namespace

// Each test builds its own TBrowserView and loads pages generated from its rows; FServer serves
// them, and FPage numbers them so that every case gets a path no earlier case used.
class TestChapterLinks : public QObject
{
    Q_OBJECT

    TestHttpServer FServer;
    // Incremented before use, so the first case is /case1.html; it is never reset, so paths stay
    // distinct across all rows of all tests in the run.
    int FPage = 0;

    // The links found in body, relative addresses made absolute on the server.
    TChapterLinks find(TBrowserView &view, const QByteArray &body)
    {
        const QByteArray path = "/case" + QByteArray::number(++FPage) + ".html";
        // The route is registered before the view navigates, so the first request for the path
        // already finds the page.
        FServer.route(path, page(body));
        bool complete = false;
        // Replaces whatever handler the view had; complete turns true once the engine reports the
        // document loaded.
        view.OnDocumentComplete = [&](TBrowserView *, TBrowserObject, QString &) { complete = true; };
        view.Navigate(FServer.url(QString::fromLatin1(path)));
        // waitUntil with its default timeout; if the page never completes, an empty TChapterLinks
        // comes back, and callers catch this by checking that its document is empty.
        if (!waitUntil([&] { return complete; }))
            return {};
        TChapterLinks links;
        bool answered = false;
        quint64 asked = 0;
        // scope owns the connection below, so when it is destroyed on return the lambda that
        // captures these locals is disconnected and cannot fire into a finished call.
        QObject scope;
        // linksFound carries the id of the request it answers; an answer to any other request,
        // such as one left over from an earlier find on this view, is dropped by comparing it with
        // asked.
        QObject::connect(&view.Chapters(), &TViewChapters::linksFound, &scope, [&](quint64 a, const TChapterLinks &l) {
            if (a != asked)
                return;
            links = l;
            answered = true;
        });
        // The connection exists before the request is made, and asked holds the returned id before
        // waitUntil runs the event loop in which the answer is delivered.
        asked = view.Chapters().FindLinks();
        // Up to 10 seconds; if no matching answer comes, links keeps its default value and the
        // caller's document check fails.
        waitUntil([&] { return answered; }, 10000);
        return links;
    }
    // Strips the server's root so that expectations can be written relative, e.g. the server root
    // followed by n.html becomes n.html; any other URL, an empty one included, comes back whole,
    // so an absent link compares equal to an empty string.
    QString rel(const QUrl &url) const
    {
        const QString base = FServer.url("/");
        const QString s = url.toString();
        return s.startsWith(base) ? s.mid(base.size()) : s;
    }

private slots:
    void foundInOrder_data();
    void foundInOrder();
    void contentsPage_data();
    void contentsPage();
    void contentsFacts_data();
    void contentsFacts();
    void sameSite_data();
    void sameSite();
    void prefetchWorth_data();
    void prefetchWorth();
    void prefetchServesOnlyFreshCopy();
    void prefetchStopsOutsideTheBook_data();
    void prefetchStopsOutsideTheBook();
};

// Each row gives a page body, the next and previous links it should yield written relative to the
// server, and whether the page counts as scrolling sideways; an empty string means no link of that
// kind is expected.
void TestChapterLinks::foundInOrder_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("next");
    QTest::addColumn<QString>("previous");
    QTest::addColumn<bool>("sideways");

    // The rows cover each source of a link in turn: rel attributes, link words, a picture's alt
    // text, ids and classes; this row expects <link rel> to win over words, and row 413 expects
    // words to win over a class name.
    QTest::newRow("<link rel> before the words") << QByteArray("<link rel=next href=n1.html><link rel=prev href=p1.html>"
                                                              "<a href=n2.html>下一章</a><a href=p2.html>上一章</a>")
                                                 << "n1.html" << "p1.html" << false;
    QTest::newRow("<a rel> among other tokens") << QByteArray("<a rel='nofollow next' href=n.html>more</a>"
                                                             "<a rel=previous href=p.html>back</a>")
                                                << "n.html" << "p.html" << false;
    QTest::newRow("words with arrows and spaces") << QByteArray("<a href=p.html>&larr; 上一章</a> <a href=i.html>目录</a>"
                                                               " <a href=n.html> 下一章 &rarr;</a>")
                                                  << "n.html" << "p.html" << false;
    QTest::newRow("English, any case, across elements") << QByteArray("<a href=p.html>« PREVIOUS<br>\n  Chapter</a>"
                                                                     "<a href=n.html>Next&nbsp;<span>Chapter</span> ›</a>")
                                                        << "n.html" << "p.html" << false;
    QTest::newRow("Traditional and short forms") << QByteArray("<a href=p.html>[上章]</a><a href=n.html>下一頁</a>")
                                                 << "n.html" << "p.html" << false;
    QTest::newRow("a picture's alt text") << QByteArray("<a href=n.html><img alt='下一章' src=none.png></a>")
                                          << "n.html" << "" << false;
    QTest::newRow("ids and classes of buttons") << QByteArray("<a id=nextChapterButton href=n.html>›</a>"
                                                             "<li class='item prev_chapter'><a href=p.html>‹</a></li>")
                                                << "n.html" << "p.html" << false;
    QTest::newRow("the words before the names") << QByteArray("<a class=next href=x.html>›</a><a href=n.html>Next</a>")
                                                << "n.html" << "" << false;
    // A link to the contents or to another work is never taken, even when it carries rel=next or a
    // chapter button's id.
    QTest::newRow("contents and other works never") << QByteArray("<a rel=next href=toc.html>目录</a>"
                                                                 "<a class=next href=w.html>Next Work →</a>"
                                                                 "<a id=prevChapterButton href=toc2.html>返回目录</a>")
                                                    << "" << "" << false;
    // Script and non-web schemes, and a fragment of the page itself, yield no link even with the
    // right words.
    QTest::newRow("no web address, or the page itself") << QByteArray("<a href='javascript:;'>下一章</a>"
                                                                     "<a href='rc:del0'>下一章</a><a href='#top'>上一章</a>")
                                                        << "" << "" << false;
    // Link words that appear only inside a longer chapter title do not count.
    QTest::newRow("the words inside a chapter's title") << QByteArray("<a href=c364.html>第三百六十四章 下一阶段</a>"
                                                                     "<a href=c478.html>好好上一课</a>")
                                                        << "" << "" << false;
    // A chapter sent in pages: page by page, then to the next chapter.
    QTest::newRow("a chapter's page with both bars") << QByteArray("<a href=p.html>上一章</a> <a href=i.html>目录</a> "
                                                                  "<a href=n.html>下一章</a><p>正文</p><a href=p_2.html>上一页</a> "
                                                                  "<a href=i.html>目录</a> <a href=n_2.html>下一页</a>")
                                                     << "n_2.html" << "p_2.html" << false;
    // When a page bar sits below the chapter bar, its links are expected (n_2, p_2); on a
    // chapter's last page the page bar's next is the next chapter, while previous is still the
    // page link c_1.
    QTest::newRow("the last page of a chapter") << QByteArray("<a href=p.html>上一章</a> <a href=i.html>目录</a> "
                                                             "<a href=n.html>下一章</a><p>正文</p><a href=c_1.html>上一页</a> "
                                                             "<a href=i.html>目录</a> <a href=n.html>下一章</a>")
                                                << "n.html" << "c_1.html" << false;
    QTest::newRow("English page words") << QByteArray("<a href=p.html>Previous Chapter</a><a href=n.html>Next Chapter</a>"
                                                     "<a href=pp.html>‹ Prev Page</a><a href=np.html>Next Page ›</a>")
                                        << "np.html" << "pp.html" << false;
    QTest::newRow("the page words as the only words") << QByteArray("<a href=p.html>上一页</a> <a href=i.html>目录</a> "
                                                                   "<a href=n.html>下一页</a>")
                                                      << "n.html" << "p.html" << false;
    // A page link that leads out of the chapter's folder, here into /forum/, is ignored, leaving
    // the chapter link as next and no previous.
    QTest::newRow("page words leading out of the chapter's folder") << QByteArray("<a href=n.html>下一章</a>"
                                                                                 "<a href=/forum/list_2.html>下页</a>")
                                                                    << "n.html" << "" << false;
    // scrollsSideways is expected only for real overflow: a 5000-pixel block counts, while 30
    // pixels past the width, or any width clipped by overflow-x:hidden, does not.
    QTest::newRow("a page wider than the view") << QByteArray("<div style='width:5000px'>宽</div><a href=n.html>下一章</a>")
                                                << "n.html" << "" << true;
    QTest::newRow("a sliver of overflow") << QByteArray("<div style='width:calc(100% + 30px)'>略宽</div><a href=n.html>下一章</a>")
                                          << "n.html" << "" << false;
    QTest::newRow("wide content clipped") << QByteArray("<style>body{overflow-x:hidden}</style>"
                                                        "<div style='width:5000px'>宽</div><a href=n.html>下一章</a>")
                                          << "n.html" << "" << false;
}

void TestChapterLinks::foundInOrder()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, next);
    QFETCH(QString, previous);
    QFETCH(bool, sideways);
    TBrowserView view;
    view.SetDownloadOptions(configuredDownloadOptions()); // pure mode: no script of the page runs
    // A fixed 800x600 view, shown, gives the overflow rows a known width to measure against.
    view.resize(800, 600);
    view.show();
    const TChapterLinks links = find(view, body);
    // An empty document means the page never loaded or no answer came; without this check, a
    // failed load would pass every row that expects no links.
    QVERIFY(!links.document.isEmpty());
    QCOMPARE(rel(links.next), next);
    QCOMPARE(rel(links.previous), previous);
    QCOMPARE(links.scrollsSideways, sideways);
}

// These rows feed IsContentsPage directly with no page loaded: the page's address, its next link,
// how many of its links lead into the book, and the contents address its chapters name.
void TestChapterLinks::contentsPage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("next");
    QTest::addColumn<int>("linksIntoBook");
    QTest::addColumn<QString>("chaptersContents");
    QTest::addColumn<bool>("contents");
    const QString index = "http://h/b/index.html";
    // A page counts as contents when it equals the contents its chapters name (a fragment is
    // ignored), when it is the book's folder, when it is a script address naming a book without a
    // chapter, or when it has kContentsLinks links into the book; a next link to another chapter
    // rules it out, while a next to its own second page (index_2) does not.
    QTest::newRow("what the chapters name as contents") << index << "" << 3 << index << true;
    QTest::newRow("the same with a fragment") << index + "#top" << "" << 3 << index << true;
    QTest::newRow("the same, turning to its second page") << index << "http://h/b/index_2.html" << 3 << index << true;
    QTest::newRow("the book's folder") << "http://h/b/" << "" << 0 << "" << true;
    QTest::newRow("the book's folder with a tracker") << "http://h/b/?from=home" << "" << 0 << "" << true;
    QTest::newRow("the script naming the book alone") << "http://h/onebook.php?novelid=101" << "" << 2 << "" << true;
    QTest::newRow("the script naming a chapter") << "http://h/onebook.php?novelid=101&chapterid=4" << "" << 2 << "" << false;
    // kContentsLinks is the boundary: exactly that many links counts, one fewer does not.
    QTest::newRow("many pages of the folder") << index << "" << ChapterLinks::kContentsLinks << "" << true;
    QTest::newRow("a few pages of the folder") << index << "" << ChapterLinks::kContentsLinks - 1 << "" << false;
    QTest::newRow("a chapter listing many") << "http://h/b/5.html" << "http://h/b/6.html" << 200 << "" << false;
    QTest::newRow("a chapter at the book's folder") << "http://h/b/" << "http://h/b/2.html" << 0 << "" << false;
    QTest::newRow("another page than the contents") << "http://h/b/5.html" << "" << 3 << index << false;
    // An empty page address is never a contents page, even with 500 links and a named contents.
    QTest::newRow("no answer") << "" << "" << 500 << index << false;
}

// A book's contents page, told from what its page shows.
void TestChapterLinks::contentsPage()
{
    QFETCH(QString, page);
    QFETCH(QString, next);
    QFETCH(int, linksIntoBook);
    QFETCH(QString, chaptersContents);
    QFETCH(bool, contents);
    TChapterLinks found;
    // Only page, next and linksIntoBook are set; every other field keeps its default.
    found.page = QUrl(page);
    found.next = QUrl(next);
    found.linksIntoBook = linksIntoBook;
    QCOMPARE(ChapterLinks::IsContentsPage(found, QUrl(chaptersContents)), contents);
    // What the engine answers for a page that went away is no page.
    QVERIFY(!ChapterLinks::IsContentsPage(ChapterLinks::FromAnswer(QVariant()), QUrl(page)));
}

// Rows give a loaded page body, the contents link expected from it (relative, empty for none), and
// how many of its links lead into the book.
void TestChapterLinks::contentsFacts_data()
{
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("contents");
    QTest::addColumn<int>("linksIntoBook");
    QByteArray list;
    for (int i = 1; i <= 30; ++i)
        list += "<a href=c" + QByteArray::number(i) + ".html>第" + QByteArray::number(i) + "章</a>"
                "<a href='c" + QByteArray::number(i) + ".html#top'>同上</a>";
    // Thirty chapters are linked twice each, the second time with a #top fragment, plus one link
    // to another folder of the site and one off the site; the expected 30 means links that differ
    // only by fragment count once and links outside the book's folder are not counted.
    QTest::newRow("a list of chapters") << list + "<a href=/other/x.html>别处</a><a href='http://other.example.com/'>外站</a>"
                                        << "" << 30;
    // All three links of the bar lie in the page's folder, index.html among them, so all three
    // count.
    QTest::newRow("a chapter's bar") << QByteArray("<a href=p.html>上一章</a><a href=index.html>返回目录</a><a href=n.html>下一章</a>")
                                     << "index.html" << 3;
    // toc.html is taken over toc2.html because it comes first; /x/info.html lies outside the
    // folder and is not counted.
    QTest::newRow("the first contents link, in any of its words")
        << QByteArray("<a href=/x/info.html>书页</a><a href=toc.html>[ 章节目录 ]</a><a href=toc2.html>目录</a>") << "toc.html" << 2;
    QTest::newRow("no web address") << QByteArray("<a href='javascript:;'>目录</a><a href='rc:del0'>x</a>") << "" << 0;
}

// What the page itself tells of its contents, found with its chapter links.
void TestChapterLinks::contentsFacts()
{
    QFETCH(QByteArray, body);
    QFETCH(QString, contents);
    QFETCH(int, linksIntoBook);
    TBrowserView view;
    view.SetDownloadOptions(configuredDownloadOptions());
    view.resize(800, 600);
    view.show();
    const TChapterLinks links = find(view, body);
    QVERIFY(!links.document.isEmpty());
    QCOMPARE(rel(links.contents), contents);
    QCOMPARE(links.linksIntoBook, linksIntoBook);
}

// Ports are compared with the scheme's default filled in, 80 for http and 443 for https, so
// writing the default equals leaving it out; host case is ignored; a different scheme, host or
// explicit port makes another site.
void TestChapterLinks::sameSite_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("link");
    QTest::addColumn<bool>("same");
    QTest::newRow("same host and port") << "http://127.0.0.1:8001/b/1.html" << "http://127.0.0.1:8001/b/" << true;
    QTest::newRow("another port") << "http://127.0.0.1:8001/b/1.html" << "http://127.0.0.1:8002/b/" << false;
    QTest::newRow("a port against none") << "http://book.example.com/b/1.html" << "http://book.example.com:8080/b/" << false;
    QTest::newRow("the default port written") << "http://book.example.com/b/1.html" << "http://book.example.com:80/b/" << true;
    QTest::newRow("https's default port written") << "https://book.example.com:443/b/1.html" << "https://book.example.com/b/" << true;
    QTest::newRow("host in capitals") << "http://book.example.com/b/1.html" << "http://BOOK.example.com/b/" << true;
    QTest::newRow("another scheme") << "http://book.example.com/b/1.html" << "https://book.example.com/b/" << false;
    QTest::newRow("another host") << "http://book.example.com/b/1.html" << "http://www.example.com/b/" << false;
}

// Whether the contents a chapter names is asked in the background, and its
// next chapter fetched ahead: only on the page's own server.
void TestChapterLinks::sameSite()
{
    QFETCH(QString, page);
    QFETCH(QString, link);
    QFETCH(bool, same);
    QCOMPARE(ChapterLinks::SameSite(QUrl(page), QUrl(link)), same);
}

void TestChapterLinks::prefetchWorth_data()
{
    QTest::addColumn<QString>("next");
    QTest::addColumn<bool>("worth");
    QTest::newRow("the same site") << "http://book.example.com/b/2.html" << true;
    QTest::newRow("another directory of the site") << "http://book.example.com/other/2.html" << true;
    QTest::newRow("host in capitals") << "http://BOOK.example.com/b/2.html" << true;
    QTest::newRow("another host") << "http://www.example.com/b/2.html" << false;
    QTest::newRow("another scheme") << "https://book.example.com/b/2.html" << false;
    QTest::newRow("another port") << "http://book.example.com:8080/b/2.html" << false;
    QTest::newRow("the page itself") << "http://book.example.com/b/1.html#end" << false;
    QTest::newRow("a command") << "rc:del0" << false;
    QTest::newRow("nothing") << "" << false;
}

void TestChapterLinks::prefetchWorth()
{
    QFETCH(QString, next);
    QFETCH(bool, worth);
    QCOMPARE(TPrefetchState::Worth(QUrl("http://book.example.com/b/1.html"), QUrl(next)), worth);
}

// Times are plain millisecond numbers passed in, so freshness is checked at its exact edges:
// started at 1000, the copy serves up to 1000 + kFreshMs - 1, not at 1000 + kFreshMs, and not at
// 999, before it was started.
void TestChapterLinks::prefetchServesOnlyFreshCopy()
{
    TPrefetchState s;
    const QUrl next("http://book.example.com/b/2.html#top");
    // Before Start, nothing is served.
    QVERIFY(!s.Serves(next, 0));
    s.Start(next, QUrl("http://book.example.com/b/1.html"), 1000);
    QCOMPARE(s.Target(), QUrl("http://book.example.com/b/2.html")); // as the engine fetches it
    QVERIFY(s.IsOurs(QUrl("http://book.example.com/b/2.html")));
    // The fragment is ignored on both sides: a prefetch started with #top serves a request for
    // #p3.
    QVERIFY(s.Serves(QUrl("http://book.example.com/b/2.html#p3"), 1000 + TPrefetchState::kFreshMs - 1));
    QVERIFY(!s.Serves(next, 1000 + TPrefetchState::kFreshMs)); // too old: a fresh copy again
    QVERIFY(!s.Serves(next, 999));                             // a clock that went back
    // Another page is not served, even while the copy is fresh.
    QVERIFY(!s.Serves(QUrl("http://book.example.com/b/3.html"), 1001));
    // Clear ends the prefetch: it is no longer Active and no URL counts as ours.
    s.Clear();
    QVERIFY(!s.Active() && !s.IsOurs(next));
}

// With a prefetch of b/2.html started from b/1.html, the fetched chapter, the book's folder and
// the page with a query stay inside the book; another folder, another host, a lekto: address and a
// script in the folder addressed by its query all leave it.
void TestChapterLinks::prefetchStopsOutsideTheBook_data()
{
    QTest::addColumn<QString>("to");
    QTest::addColumn<bool>("leaves");
    QTest::newRow("the chapter fetched") << "http://book.example.com/b/2.html" << false;
    QTest::newRow("the book's index") << "http://book.example.com/b/" << false;
    QTest::newRow("the page again") << "http://book.example.com/b/1.html?x=1" << false;
    QTest::newRow("another book of the site") << "http://book.example.com/c/1.html" << true;
    QTest::newRow("another site") << "http://other.example.com/b/2.html" << true;
    QTest::newRow("the start page") << "lekto:doc/1/1" << true;
    QTest::newRow("another book of the site's one script") << "http://book.example.com/b/read.php?bid=8&cid=1" << true;
}

void TestChapterLinks::prefetchStopsOutsideTheBook()
{
    QFETCH(QString, to);
    QFETCH(bool, leaves);
    TPrefetchState s;
    QVERIFY(!s.LeavesBook(QUrl(to))); // nothing to stop
    // The start time 0 does not matter here; only the book's bounds are tested.
    s.Start(QUrl("http://book.example.com/b/2.html"), QUrl("http://book.example.com/b/1.html"), 0);
    QCOMPARE(s.LeavesBook(QUrl(to)), leaves);
}

LEKTO_WEB_TEST_MAIN(TestChapterLinks)
#include "tst_chapterlinks.moc"
