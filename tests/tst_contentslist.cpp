// Reading a book's contents page without a browser: which links are its
// chapters, in which order, how many follow the reader's place; and the
// store of what was learned.
#include "contentslist.h"
#include "updatestore.h"

#include <QtCore/QFile>
#include <QtCore/QRegularExpression>
#include <QtCore/QTemporaryDir>
#include <QtTest/QTest>

#include "encodetext.h"

namespace {

// A contents page as the sites write them: the site's links, a block of the
// newest chapters above the full list, and the book's own commands.
const QString kContents = QStringLiteral(
    "<html><head><title>剑出青云最新章节</title></head><body>"
    "<a href='/'>首页</a> <a href='/xuanhuan/'>玄幻小说</a> <a href='/book/8/'>别的书</a>"
    "<a href='/modules/article/addbookcase.php?bid=7'>加入书签</a> <a href=\"vote.php\">投推荐票</a>"
    "<dl><dt>《剑出青云》最新章节</dt>"
    "<dd><a href='5.html'>第五章 下山</a></dd><dd><a href='4.html'>第四章 试剑</a></dd>"
    "<dt>《剑出青云》正文</dt>"
    "<dd><a href=\"1.html\">第一章 &amp; 少年</a></dd><dd><A HREF=2.html>第二章 <b>入门</b></A></dd>"
    "<dd><a class=x href='/book/7/3.html#top'>第三章 拜师</a></dd>"
    "<dd><a href='http://novel.test/book/7/4.html'>第四章 试剑</a></dd><dd><a href='5.html'>第五章 下山</a></dd></dl>"
    "<a href='./'>返回书页</a> <a href='javascript:void(0)'>收藏</a> <a href='#footer'>底部</a>"
    "</body></html>");

} // namespace

// Qt Test cases for ContentsList's parsing, decoding, counting and keys, and for the file
// TUpdateStore keeps. Each private slot is one test, and each slot ending in _data fills the rows
// that its namesake then fetches.
class TestContentsList : public QObject
{
    Q_OBJECT

private slots:
    void chaptersInTheOrderOfTheFullList();
    void newAfterThePlace_data();
    void newAfterThePlace();
    void otherLayouts_data();
    void otherLayouts();
    void charsetsAsDeclaredOrGuessed_data();
    void charsetsAsDeclaredOrGuessed();
    void realContentsPages_data();
    void realContentsPages();
    void storeKeptWholeOrSetAside();
    void workGrowsWithThePageAlone_data();
    void workGrowsWithThePageAlone();
    void linksWrittenAsPagesWriteThem_data();
    void linksWrittenAsPagesWriteThem();
    void numbersAloneAreChapters();
    void keysCountAsTheListDoes();
    void storeKeepsTheKeysFromThePlaceOn();
    void listInPagesAndChapterTitles_data();
    void listInPagesAndChapterTitles();
    void bookNameAndAuthor_data();
    void bookNameAndAuthor();
};

// The block of the newest chapters counts each chapter once, at its place
// in the full list; site commands, other books and the site's home are none.
void TestContentsList::chaptersInTheOrderOfTheFullList()
{
    const ContentsList::TChapters list = ContentsList::Parse(kContents, QStringLiteral("http://novel.test/book/7/"),
                                                             QStringLiteral("novel.test/book/7"));
    // There are five links in full-list order, though the newest block names 5 and 4 first. Both
    // of those also appear in the full list and are kept once, at their place there.
    const QStringList expected = {
        QStringLiteral("novel.test/book/7/1.html"), QStringLiteral("novel.test/book/7/2.html"),
        QStringLiteral("novel.test/book/7/3.html"), QStringLiteral("novel.test/book/7/4.html"),
        QStringLiteral("novel.test/book/7/5.html"),
    };
    QCOMPARE(list.links, expected);
    // The newest title is that of 5.html, which is last in the full list.
    QCOMPARE(list.newestTitle, QStringLiteral("第五章 下山"));
    // A book named in the query: its chapters are the script's pages of it.
    const QString byQuery = QStringLiteral(
        "<a href='read.php?bid=3&cid=1'>第一章</a><a href='read.php?bid=4&cid=1'>他书</a>"
        "<a href='read.php?bid=3&cid=2'>第二章</a><a href='read.php?bid=3'>目录</a>");
    // In this page, bid=4 belongs to another book. The bare read.php?bid=3 is the contents page
    // itself, so it is no chapter.
    const auto q = ContentsList::Parse(byQuery, QStringLiteral("http://s.test/read.php?bid=3"), QStringLiteral("s.test/read.php?bid=3"));
    // The query's '&' stays as the page wrote it.
    QCOMPARE(q.links, (QStringList{QStringLiteral("s.test/read.php?bid=3&cid=1"), QStringLiteral("s.test/read.php?bid=3&cid=2")}));
}

// Rows pair a reader's place, given as a full address, with how many of kContents's five chapters
// follow it. -1 means the place is not found in the list.
void TestContentsList::newAfterThePlace_data()
{
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("count");
    // 2.html is second of five, so 3.html, 4.html and 5.html follow: 3.
    QTest::newRow("a chapter") << "http://novel.test/book/7/2.html" << 3;
    QTest::newRow("the newest") << "http://novel.test/book/7/5.html" << 0;
    QTest::newRow("https, with a fragment") << "https://novel.test/book/7/4.html#p3" << 1;
    // A chapter's second page counts as that chapter: 3_2 sits at 3.html, and 2 follow.
    QTest::newRow("page 2 of a chapter, _2") << "http://novel.test/book/7/3_2.html" << 2;
    QTest::newRow("page 2 of a chapter, -2") << "http://novel.test/book/7/3-2.html" << 2;
    // ?page=2 of 1.html sits at the first chapter, so 4 follow.
    QTest::newRow("page 2 of a chapter, ?page=2") << "http://novel.test/book/7/1.html?page=2" << 4;
    // An address the list lacks gives -1 rather than a count guessed from its number.
    QTest::newRow("not listed: no guess") << "http://novel.test/book/7/9.html" << -1;
    QTest::newRow("another book") << "http://novel.test/book/8/2.html" << -1;
}

void TestContentsList::newAfterThePlace()
{
    QFETCH(QString, place);
    QFETCH(int, count);
    // The same list is parsed for every row. NewAfter then takes the place with its scheme, port
    // case and fragment as the address box has them.
    const auto list = ContentsList::Parse(kContents, QStringLiteral("http://novel.test/book/7/"), QStringLiteral("novel.test/book/7"));
    QCOMPARE(ContentsList::NewAfter(list, place), count);
}

void TestContentsList::otherLayouts_data()
{
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("count");
    QTest::addColumn<QString>("newest");
    // A page that holds only the newest twelve chapters, 100 down to 89, newest first. The
    // expected counts show the list is read in reading order: from 97, three follow (98, 99 and
    // 100), and the newest title is 第100章.
    QString newestFirst = QStringLiteral("<h2>最新章节</h2>");
    for (int n = 100; n > 88; --n)
        newestFirst += QStringLiteral("<a href='%1.html'>第%1章</a>").arg(n);
    newestFirst += QStringLiteral("<a href='index.html'>查看全部章节</a>");
    QTest::newRow("only the newest, newest first, at the newest") << newestFirst << "http://s.test/b/100.html" << 0 << "第100章";
    QTest::newRow("only the newest, newest first, behind") << newestFirst << "http://s.test/b/97.html" << 3 << "第100章";
    // Twenty chapters followed by links to the list's further pages. The place 20.html still has 0
    // after it, so none of those links is counted as a chapter.
    QString paged;
    for (int n = 1; n <= 20; ++n)
        paged += QStringLiteral("<a href='%1.html'>第%1章</a>").arg(n);
    paged += QStringLiteral("<a href='index_2.html'>2</a><a href='index_9.html'>尾页</a><a href='index_2.html'>下一页</a><a href='index_3.html'>第3页</a>");
    QTest::newRow("pages of the list after it") << paged << "http://s.test/b/20.html" << 0 << "第20章";
    // A link left open, and ampersands without end: ended, nothing hangs.
    const QString open = QStringLiteral("<a href='1.html'>第1章</a><a href='2.html'>第2章 ") + QString(200000, QLatin1Char('&'));
    QTest::newRow("a link left open") << open << "http://s.test/b/1.html" << 1 << QString();
}

void TestContentsList::otherLayouts()
{
    QFETCH(QString, html);
    QFETCH(QString, place);
    QFETCH(int, count);
    QFETCH(QString, newest);
    const auto list = ContentsList::Parse(html, QStringLiteral("http://s.test/b/"), QStringLiteral("s.test/b"));
    QCOMPARE(ContentsList::NewAfter(list, place), count);
    // An empty expected title means the title is left unchecked, apart from its length.
    if (!newest.isEmpty())
        QCOMPARE(list.newestTitle, newest);
    else
        QVERIFY(list.newestTitle.size() <= 200);
}

void TestContentsList::charsetsAsDeclaredOrGuessed_data()
{
    // Rows are a raw page body and the Content-Type header sent with it, which is empty when the
    // row has no header.
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QByteArray>("contentType");
    const QString text = QStringLiteral("<html><head>%1</head><body><a href='1.html'>第一章 劍來</a></body></html>");
    // The inserted meta carries its own %1. That makes meta a template whose charset name is
    // filled in later, as in meta.arg("gbk").
    const QString meta = text.arg(QStringLiteral("<meta http-equiv=\"Content-Type\" content=\"text/html; charset=%1\">"));
    QTest::newRow("GBK by header") << EncodeText(text.arg(QString()), "GBK") << QByteArray("text/html; charset=GBK");
    QTest::newRow("GBK by meta") << EncodeText(meta.arg(QStringLiteral("gbk")), "GBK") << QByteArray("text/html");
    // The page declares gb2312, but its bytes are GB18030. For the title to come out whole, the
    // declared name has to be read as GB18030, which is a superset of gb2312.
    QTest::newRow("gb2312 by meta, read as GB18030") << EncodeText(meta.arg(QStringLiteral("gb2312")), "GB18030") << QByteArray("text/html");
    // The Big5 page carries no header at all, so only its meta names the charset.
    QTest::newRow("Big5 by meta") << EncodeText(meta.arg(QStringLiteral("big5")), "BIG5-HKSCS") << QByteArray();
    QTest::newRow("UTF-8 by <meta charset>") << text.arg(QStringLiteral("<meta charset=\"utf-8\">")).toUtf8() << QByteArray();
    // With nothing declared, UTF-8 and GBK must be told apart from the bytes alone.
    QTest::newRow("UTF-8, nothing said") << text.arg(QString()).toUtf8() << QByteArray("text/html");
    QTest::newRow("GBK, nothing said") << EncodeText(text.arg(QString()), "GBK") << QByteArray();
}

void TestContentsList::charsetsAsDeclaredOrGuessed()
{
    QFETCH(QByteArray, body);
    QFETCH(QByteArray, contentType);
    const QString html = ContentsList::Decode(body, contentType);
    const auto list = ContentsList::Parse(html, QStringLiteral("http://s.test/b/"), QStringLiteral("s.test/b"));
    // Whatever the charset, the same title must come out of the decoded text.
    QCOMPARE(list.newestTitle, QStringLiteral("第一章 劍來"));
}

void TestContentsList::realContentsPages_data()
{
    // Rows name a saved page under the fixtures folder, the address it was saved from, the fewest
    // links expected, and a prefix that the first link must start with.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("page");
    QTest::addColumn<int>("atLeast");
    QTest::addColumn<QString>("first");
    QTest::newRow("biquge, GBK") << "novel-zh/biquge-zhushen-index.html" << "http://www.biquge.com.tw/17_17275/" << 100
                                 << "www.biquge.com.tw/17_17275/";
    QTest::newRow("999wx, gb2312, relative links") << "novel-zh/999wx-canglang-index.html" << "http://www.999wx.com/book/canglang/"
                                                   << 10 << "www.999wx.com/book/canglang/10227";
    QTest::newRow("wenku8 catalog") << "novel-zh/wenku8-3500-catalog.html" << "https://www.wenku8.net/novel/3/3500/index.htm" << 10
                                    << "www.wenku8.net/novel/3/3500/";
    QTest::newRow("siluke, UTF-8 with a BOM, nothing declared") << "novel-zh/siluke-quanzhi-index.html"
                                                                << "http://www.siluke.tw/ny10354/" << 100 << "www.siluke.tw/ny10354/";
}

// Saved contents pages of real sites: many chapters, every one of the book,
// no site command among them, and the newest one's title in real characters.
void TestContentsList::realContentsPages()
{
    QFETCH(QString, file);
    QFETCH(QString, page);
    QFETCH(int, atLeast);
    QFETCH(QString, first);
    // LEKTO_FIXTURES is a string macro naming the fixtures folder, joined to the file name by
    // literal concatenation.
    QFile f(QStringLiteral(LEKTO_FIXTURES "/") + file);
    QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
    // No header is passed, so the charset comes from the page's meta or from its bytes.
    const QString html = ContentsList::Decode(f.readAll(), QByteArray());
    // section(0, -2) drops everything after the last '/'. A folder address ending in '/' and one
    // ending in 'index.htm' therefore both give the folder as the book prefix.
    const QString book = ContentsList::Bare(page).section(QLatin1Char('/'), 0, -2);
    const auto list = ContentsList::Parse(html, page, book);
    QVERIFY2(list.links.size() >= atLeast, qPrintable(QString::number(list.links.size())));
    QVERIFY2(list.links.first().startsWith(first), qPrintable(list.links.first()));
    for (const QString &link : list.links)
        QVERIFY2(link.startsWith(book + QLatin1Char('/')), qPrintable(link));
    QVERIFY(!list.newestTitle.isEmpty());
    // No U+FFFD replacement character and at least one Han character: the bytes were decoded with
    // the right charset.
    QVERIFY2(!list.newestTitle.contains(QChar(0xFFFD)), qPrintable(list.newestTitle));
    QVERIFY2(list.newestTitle.contains(QRegularExpression(QStringLiteral("\\p{Han}"))), qPrintable(list.newestTitle));
    // From the first chapter, every other chapter in the list is new, which gives size minus one.
    QCOMPARE(ContentsList::NewAfter(list, QStringLiteral("http://") + list.links.first()), int(list.links.size() - 1));
}

// The store comes back as it was saved; a damaged or unknown one is set
// aside and the store starts empty; books gone from the history go.
void TestContentsList::storeKeptWholeOrSetAside()
{
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(TUpdateStore::kFileName));
    TUpdateStore store;
    // Loading a file that does not exist yet succeeds and leaves the store empty.
    QVERIFY(store.Load(file)); // none yet: empty, no error
    TUpdateStore::TBook &b = store.Book(QStringLiteral("s.test/b"));
    b.etag = QStringLiteral("\"v1\"");
    b.count = 3;
    b.newestTitle = QStringLiteral("第五章");
    // This book is left out of KeepOnly below, so Save must not write it.
    store.Book(QStringLiteral("s.test/gone")).count = 1;
    store.SetContents(QStringLiteral("s.test/b"), QStringLiteral("http://s.test/b/list.html"));
    store.KeepOnly({QStringLiteral("s.test/b")});
    store.Save(file);

    TUpdateStore again;
    QVERIFY(again.Load(file));
    // Only the one kept book comes back.
    QCOMPARE(again.Count(), 1);
    const TUpdateStore::TBook *got = again.Find(QStringLiteral("s.test/b"));
    QVERIFY(got);
    QCOMPARE(got->etag, QStringLiteral("\"v1\""));
    QCOMPARE(got->count, 3);
    QCOMPARE(got->newestTitle, QStringLiteral("第五章"));
    QCOMPARE(got->contents, QStringLiteral("http://s.test/b/list.html"));

    // The two bad files are JSON cut off mid-object and a whole file with an unknown version, 99.
    // Each pass writes the file anew, because the pass before moved it aside.
    for (const QByteArray &bad : {QByteArray("{\"version\":1,\"books\":{\"a\":"), QByteArray("{\"version\":99,\"books\":{}}")}) {
        QFile w(file);
        QVERIFY(w.open(QIODevice::WriteOnly));
        w.write(bad);
        w.close();
        TUpdateStore damaged;
        // A failed Load leaves the store empty. It also renames the file to '.bad' with its bytes
        // untouched, so the next Save starts fresh without losing the damaged copy.
        QVERIFY(!damaged.Load(file));
        QCOMPARE(damaged.Count(), 0);
        QVERIFY(!QFile::exists(file));
        QFile kept(file + QStringLiteral(".bad"));
        QVERIFY(kept.open(QIODevice::ReadOnly));
        QCOMPARE(kept.readAll(), bad);
    }
}

void TestContentsList::workGrowsWithThePageAlone_data()
{
    // Each piece is markup, mostly broken, that is repeated to fill a whole page. Rows cover
    // unclosed links, unended tags and attributes, stray closings, ampersands, and one well-formed
    // list for comparison.
    QTest::addColumn<QString>("piece");
    QTest::newRow("links never closed") << QStringLiteral("<a href=1.html>x");
    QTest::newRow("links never closed, numbered") << QStringLiteral("<a href=12.html>第12章 ");
    QTest::newRow("tags never ended") << QStringLiteral("<a href=1.html ");
    QTest::newRow("closings without openings") << QStringLiteral("</a></a>x");
    QTest::newRow("ampersands in the text") << QStringLiteral("<a href=1.html>&&&&&;&#;&#x;");
    QTest::newRow("attributes without end") << QStringLiteral("<a href='1.html ");
    QTest::newRow("a well-made list") << QStringLiteral("<dd><a href=\"7.html\">第七章 下山</a></dd>\n");
}

// A page of 64 KiB and one of 1 MiB cost the same per character: a search
// that ran to the page's end for every link froze the window for minutes.
void TestContentsList::workGrowsWithThePageAlone()
{
    QFETCH(QString, piece);
    // Work per character at 64 KiB and at 1 MiB, filled in that order.
    qint64 perChar[2] = {};
    int i = 0;
    for (const qsizetype size : {64 * 1024, 1024 * 1024}) {
        // size / piece.size() whole copies make a page just under the target size.
        const QString html = piece.repeated(size / piece.size());
        const auto list = ContentsList::Parse(html, QStringLiteral("http://s.test/b/"), QStringLiteral("s.test/b"));
        // list.work is the work count Parse reports. The integer division keeps only the whole
        // units per character.
        perChar[i++] = list.work / html.size();
        // At most 16 units of work per character of page.
        QVERIFY2(list.work <= 16 * html.size(), qPrintable(QStringLiteral("%1 for %2").arg(list.work).arg(html.size())));
    }
    // The bigger page may cost at most twice as much per character, plus 2 for rounding. Work that
    // grows with the page's size times its number of links would fail this.
    QVERIFY2(perChar[1] <= 2 * perChar[0] + 2, qPrintable(QStringLiteral("%1 then %2").arg(perChar[0]).arg(perChar[1])));
}

void TestContentsList::linksWrittenAsPagesWriteThem_data()
{
    // Rows give the page, its address, the book prefix, the place, and the count expected after
    // it. -1 means the place is not in the list.
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("book");
    QTest::addColumn<QString>("place");
    QTest::addColumn<int>("count");
    // Builds three numbered links from a pattern. link.arg(n) numbers the link first; then the
    // outer %1 takes that link and %2 takes the number.
    const auto three = [](const QString &link) {
        QString html;
        for (int n = 1; n <= 3; ++n)
            html += QStringLiteral("<dd><a href=\"%1\">第%2章</a></dd>").arg(link.arg(n)).arg(n);
        return html;
    };
    const QString query = three(QStringLiteral("reader.php?aid=7&amp;cid=%1"));
    // &amp; in the href is read as '&', so the place written with a plain '&' is cid=2 of 3, with
    // 1 after it.
    QTest::newRow("&amp; in the query") << query << "http://s.test/reader.php?aid=7" << "s.test/reader.php?aid=7"
                                        << "http://s.test/reader.php?aid=7&cid=2" << 1;
    QTest::newRow("&#38; in the query") << three(QStringLiteral("reader.php?aid=7&#38;cid=%1")) << "http://s.test/reader.php?aid=7"
                                        << "s.test/reader.php?aid=7" << "http://s.test/reader.php?aid=7&cid=1" << 2;
    const QString chinese = three(QStringLiteral("第%1章.html"));
    QTest::newRow("Chinese names, place as the address box shows it")
        << chinese << "http://s.test/书/7/" << "s.test/书/7" << "http://s.test/书/7/第2章.html" << 1;
    // The place's lowercase escapes match links written in plain Chinese characters: 第1章 is first
    // of three, so 2 follow.
    QTest::newRow("Chinese names, place escaped in small letters")
        << chinese << "http://s.test/%E4%B9%A6/7/" << "s.test/书/7" << "http://s.test/%e4%b9%a6/7/%e7%ac%ac1%e7%ab%a0.html" << 2;
    QTest::newRow("Chinese names, links escaped") << three(QStringLiteral("%E7%AC%AC%1%E7%AB%A0.html")) << "http://s.test/书/7/"
                                                  << "s.test/书/7" << "http://s.test/书/7/第1章.html" << 2;
    // A host in capitals with the default port 80 is the same site as novel.test.
    QTest::newRow("host in capitals, port 80") << three(QStringLiteral("http://Novel.Test:80/b/%1.html"))
                                               << "http://novel.test/b/" << "novel.test/b" << "http://novel.test/b/2.html" << 1;
    QTest::newRow("https, port 443") << three(QStringLiteral("https://novel.test:443/b/%1.html")) << "https://novel.test/b/"
                                     << "novel.test/b" << "https://novel.test/b/1.html" << 2;
    // The place itself is in capitals with :80. It still matches 3.html, the last link, so 0
    // follow.
    QTest::newRow("place in capitals") << three(QStringLiteral("%1.html")) << "http://novel.test/b/" << "novel.test/b"
                                       << "http://NOVEL.test:80/b/3.html" << 0;
    // ../b/./ is resolved against /b/, so the first link is /b/1.html and two follow it.
    QTest::newRow("dot segments") << three(QStringLiteral("../b/./%1.html")) << "http://novel.test/b/" << "novel.test/b"
                                  << "http://novel.test/b/1.html" << 2;
    // Links on port 8080 are not the portless place, so the count is -1.
    QTest::newRow("another port is another site") << three(QStringLiteral("http://novel.test:8080/b/%1.html"))
                                                   << "http://novel.test/b/" << "novel.test/b" << "http://novel.test/b/1.html" << -1;
}

// A link is the place however the page and the address box write it:
// entities read, the host in small letters, port 80 dropped, escapes one way.
void TestContentsList::linksWrittenAsPagesWriteThem()
{
    QFETCH(QString, html);
    QFETCH(QString, page);
    QFETCH(QString, book);
    QFETCH(QString, place);
    QFETCH(int, count);
    const auto list = ContentsList::Parse(html, page, book);
    // The count from the parsed list and the count from its compact keys must agree for every row.
    QCOMPARE(ContentsList::NewAfter(list, place), count);
    QCOMPARE(ContentsList::NewAfter(ContentsList::KeysOf(list.links), place), count);
}

// Chapters named by their number alone are chapters; the numbers that lead
// to the list's own further pages are not.
void TestContentsList::numbersAloneAreChapters()
{
    // The list's own pager links (index_2, ?page=3, the folder /b/4/ and 尾页) come before thirty
    // chapters that are titled by their number alone.
    QString html = QStringLiteral("<div class=pages><a href='index_2.html'>2</a><a href='?page=3'>3</a>"
                                  "<a href='/b/4/'>4</a><a href='index_9.html'>尾页</a></div>");
    for (int n = 1; n <= 30; ++n)
        html += QStringLiteral("<li><a href='%1.html'>%1</a></li>").arg(n);
    // A trailing list_2.html titled '2' is the list's next page, not a chapter.
    html += QStringLiteral("<a href='list_2.html'>2</a>");
    const auto list = ContentsList::Parse(html, QStringLiteral("http://s.test/b/"), QStringLiteral("s.test/b"));
    // Exactly the thirty chapters remain: none of the five pager links is counted.
    QCOMPARE(list.links.size(), 30);
    QCOMPARE(list.links.last(), QStringLiteral("s.test/b/30.html"));
    QCOMPARE(list.newestTitle, QStringLiteral("30"));
    QCOMPARE(ContentsList::NewAfter(list, QStringLiteral("http://s.test/b/28.html")), 2);
    // The list's own pages numbered beside a named list page.
    const auto named = ContentsList::Parse(QStringLiteral("<a href='1.html'>1</a><a href='2.html'>2</a><a href='mulu_2.html'>2</a>"),
                                           QStringLiteral("http://s.test/b/mulu.html"), QStringLiteral("s.test/b"));
    QCOMPARE(named.links, (QStringList{QStringLiteral("s.test/b/1.html"), QStringLiteral("s.test/b/2.html")}));
}

// The compact keys count as the whole list does, and so does their tail for
// every place in it; the hash is the same in every run (the tail is kept).
void TestContentsList::keysCountAsTheListDoes()
{
    const auto list = ContentsList::Parse(kContents, QStringLiteral("http://novel.test/book/7/"), QStringLiteral("novel.test/book/7"));
    // KeysOf gives one key per link, in the same order.
    const ContentsList::TKeys keys = ContentsList::KeysOf(list.links);
    QCOMPARE(keys.size(), list.links.size());
    // The tail holds keys from 3.html on, so the first two chapters are missing from it.
    const ContentsList::TKeys tail = keys.mid(2);
    for (const char *place : {"http://novel.test/book/7/1.html", "http://novel.test/book/7/3_2.html", "https://novel.test/book/7/4.html#p",
                              "http://novel.test/book/7/5.html", "http://novel.test/book/7/9.html"}) {
        const QString p = QString::fromLatin1(place);
        const int whole = ContentsList::NewAfter(list, p);
        QCOMPARE(ContentsList::NewAfter(keys, p), whole);
        // A place before the tail is missing from it: from 1.html the whole list counts 4, but the
        // tail gives -1. Places inside the tail count the same: 3_2 gives 2, 4.html#p gives 1 and
        // 5.html gives 0. An unlisted place gives -1 in both.
        QCOMPARE(ContentsList::NewAfter(tail, p), whole > 2 ? -1 : whole);
    }
    // A fixed key for one link pins the hash, so keys saved in one run still match in the next.
    QCOMPARE(ContentsList::KeyOf(QStringLiteral("novel.test/book/7/1.html")), Q_UINT64_C(0x8a3742709ac056ac));
}

// The file keeps a list's keys from the reader's place on, so that reading
// on is counted after a restart; a reader far behind keeps the newest
// kKeysKept; keys that are not ours are dropped, not misread.
void TestContentsList::storeKeepsTheKeysFromThePlaceOn()
{
    QStringList links;
    // Three thousand chapters make a list longer than the store keeps for a reader far behind.
    for (int n = 1; n <= 3000; ++n)
        links << QStringLiteral("s.test/b/%1.html").arg(n);
    QTemporaryDir dir;
    const QString file = dir.filePath(QString::fromLatin1(TUpdateStore::kFileName));
    TUpdateStore store;
    TUpdateStore::TBook &near = store.Book(QStringLiteral("s.test/b"));
    near.keys = ContentsList::KeysOf(links);
    // keysWhole is set here; after the reload the store reports it unset, because only part of the
    // keys is kept.
    near.keysWhole = true;
    near.place = QStringLiteral("s.test/b/2990.html");
    // grown and grownAt must come back unchanged.
    near.grown = 3;
    near.grownAt = near.place;
    TUpdateStore::TBook &far = store.Book(QStringLiteral("s.test/c"));
    // This book's place is at the fifth chapter, far behind the newest.
    far.keys = near.keys;
    far.place = QStringLiteral("s.test/b/5.html");
    // A book with a place but no keys must come back with no keys.
    store.Book(QStringLiteral("s.test/d")).place = QStringLiteral("s.test/d/1.html");
    store.Save(file);

    TUpdateStore again;
    QVERIFY(again.Load(file));
    const TUpdateStore::TBook *b = again.Find(QStringLiteral("s.test/b"));
    // Eleven keys, from the place 2990 to 3000.
    QCOMPARE(b->keys.size(), 11);
    QVERIFY(!b->keysWhole);
    // From 2995, five follow (2996 to 3000). 2989 lies before the kept keys, so it gives -1.
    QCOMPARE(ContentsList::NewAfter(b->keys, QStringLiteral("http://s.test/b/2995.html")), 5);
    QCOMPARE(ContentsList::NewAfter(b->keys, QStringLiteral("http://s.test/b/2989.html")), -1);
    QCOMPARE(b->grown, 3);
    QCOMPARE(b->grownAt, QStringLiteral("s.test/b/2990.html"));
    const TUpdateStore::TBook *c = again.Find(QStringLiteral("s.test/c"));
    QCOMPARE(c->keys.size(), TUpdateStore::kKeysKept);
    // 999 follow 2001, so the kept newest keys run from 2001 to 3000.
    QCOMPARE(ContentsList::NewAfter(c->keys, QStringLiteral("http://s.test/b/2001.html")), 999);
    QVERIFY(again.Find(QStringLiteral("s.test/d"))->keys.isEmpty());

    QFile f(file);
    QVERIFY(f.open(QIODevice::ReadOnly));
    QByteArray text = f.readAll();
    f.close();
    // The +7 skips the seven characters of "keys":. The next quote opens the first stored keys
    // value, and +1 points just inside it.
    const qsizetype at = text.indexOf('"', text.indexOf("\"keys\":") + 7) + 1;
    QVERIFY(at > 8);
    // Inserts "!!!" into that value so that those keys cannot be read.
    text.insert(at, "!!!");
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(text);
    f.close();
    TUpdateStore damaged;
    // Damaged keys do not fail the whole Load. Only that one book's keys are dropped.
    QVERIFY(damaged.Load(file));
    int dropped = 0;
    // The test counts over both books because the damaged book is whichever one's keys come first
    // in the file.
    for (const char *book : {"s.test/b", "s.test/c"})
        dropped += damaged.Find(QString::fromLatin1(book))->keys.isEmpty();
    QCOMPARE(dropped, 1);
}

// A list sent in pages names its next page, which is no chapter; each
// chapter keeps its link text.
void TestContentsList::listInPagesAndChapterTitles_data()
{
    // Rows pair a pager link, placed between chapters two and three, with the next page it should
    // yield. The next page is empty when none is expected.
    QTest::addColumn<QString>("pager");
    QTest::addColumn<QString>("next");
    QTest::newRow("下一页") << "<a href='index_2.html'>下一页</a>" << "s.test/b/index_2.html";
    QTest::newRow("下页, in brackets") << "<a href='?page=2'>[下页]</a>" << "s.test/b/?page=2";
    QTest::newRow("Next »") << "<a href='/b/p/2/'>Next &raquo;</a>" << "s.test/b/p/2/";
    // A next page on another site is not taken.
    QTest::newRow("another site") << "<a href='http://other.test/b/2'>下一页</a>" << "";
    // 上一页 points back, so there is no next page.
    QTest::newRow("the last page") << "<a href='index.html'>上一页</a>" << "";
    // A link to the next chapter is not the list's next page.
    QTest::newRow("a chapter that says next") << "<a href='4.html'>下一章</a>" << "";
}

void TestContentsList::listInPagesAndChapterTitles()
{
    QFETCH(QString, pager);
    QFETCH(QString, next);
    // &lt;夜&gt; must be read into the title as <夜>.
    const QString html = QStringLiteral("<a href='1.html'>第一章 出山</a><a href='2.html'>第二章 &lt;夜&gt;</a>") + pager
        + QStringLiteral("<a href='3.html'>第三章</a>");
    const auto list = ContentsList::Parse(html, QStringLiteral("http://s.test/b/"), QStringLiteral("s.test/b"));
    QCOMPARE(list.nextPage, next);
    QCOMPARE(list.links.first(), QStringLiteral("s.test/b/1.html"));
    // One title for each link, in the same order.
    QCOMPARE(list.titles.size(), list.links.size());
    QCOMPARE(list.titles.mid(0, 2), (QStringList{QStringLiteral("第一章 出山"), QStringLiteral("第二章 <夜>")}));
    // The next page never appears among the chapters; an empty next is trivially absent.
    QVERIFY(!list.links.contains(next));
}

void TestContentsList::bookNameAndAuthor_data()
{
    // Rows take either a saved file or inline markup, and give the expected book name and author;
    // both are empty when the page names neither.
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("html");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("author");
    QTest::newRow("meta of the site") << "novel-zh/biquge-zhushen-index.html" << "" << "主神崛起" << "文抄公";
    QTest::newRow("meta, another site") << "novel-zh/biqukan-doupo-index.html" << "" << "斗破苍穹" << "天蚕土豆";
    QTest::newRow("heading with the site's words") << "novel-zh/999wx-canglang-index.html" << "" << "沧浪之水" << "阎真";
    QTest::newRow("title's first part") << "novel-zh/wenku8-3500-catalog.html" << "" << "swords of stallion" << "三云岳斗";
    // 作者 written with &nbsp; between its two characters, and the name inside 《》, must still be
    // found.
    QTest::newRow("spaced 作者, 《》")
        << "" << "<title>x</title><h1>《测试之书》</h1><p>作&nbsp;&nbsp;者：<a href='/a'>张三</a></p>" << "测试之书" << "张三";
    QTest::newRow("nothing said") << "" << "<p>正文</p>" << "" << "";
}

void TestContentsList::bookNameAndAuthor()
{
    QFETCH(QString, file);
    QFETCH(QString, html);
    QFETCH(QString, title);
    QFETCH(QString, author);
    // Rows with a file ignore the html column, which is empty for them, and decode the file
    // instead with no header.
    if (!file.isEmpty()) {
        QFile f(QStringLiteral(LEKTO_FIXTURES "/") + file);
        QVERIFY2(f.open(QIODevice::ReadOnly), qPrintable(f.fileName()));
        html = ContentsList::Decode(f.readAll(), QByteArray());
    }
    const ContentsList::TBookInfo info = ContentsList::BookInfo(html);
    QCOMPARE(info.title, title);
    QCOMPARE(info.author, author);
}

// Runs the tests under a core application, without a GUI.
QTEST_GUILESS_MAIN(TestContentsList)
#include "tst_contentslist.moc"
