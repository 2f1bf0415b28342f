// Finding the chapter in pages the program fetched on its own, in a hidden
// page that reaches nothing on the network: the saved real chapters at their
// own addresses, chapters in pages, pages that are none, pages too large,
// and the reader going away with a page under way.
#include "bookpagereader.h"
#include "chapterpages.h"
#include "contentslist.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QtTest/QtTest>

#include <memory>

using ChapterSite::Chapter;
using ChapterSite::kChapters;

namespace {

QString decoded(const QByteArray &bytes)
{
    return ContentsList::Decode(bytes, "text/html");
}

// The made-up chapters with enough running text to be one (the reading
// view wants a few hundred characters), in a block of its own: the finder
// weighs the elements below <body>.
const QByteArray kLongParagraph = QByteArray("夜雨落在青石板上，少年撑着伞走过长街。").repeated(20);

QString chapter(const QByteArray &book, int n, const QByteArray &extra = {})
{
    return QString::fromUtf8(ChapterSite::chapter(book, n, extra + "<div id=content><p>" + kLongParagraph + "</p></div>"));
}

QString chapterPage(int n, int page, int pages)
{
    return QString::fromUtf8(ChapterSite::chapterPage(n, page, pages).replace("<p>正文第0段。</p>", "<div id=content><p>" + kLongParagraph + "</p></div>"));
}

} // namespace

class TestBookPageReader : public QObject
{
    Q_OBJECT

    std::unique_ptr<TBookPageReader> FReader;
    QList<QPair<quint64, Reading::TChapter>> FRead;

    Reading::TChapter readOne(const QString &html, const QString &address, int ms = 30000)
    {
        FRead.clear();
        const quint64 id = FReader->Read(html, QUrl(address));
        waitUntil([&] { return !FRead.isEmpty(); }, ms);
        if (FRead.size() != 1 || FRead[0].first != id)
            return {};
        return FRead[0].second;
    }

private slots:
    void init()
    {
        FReader = std::make_unique<TBookPageReader>();
        FRead.clear();
        connect(FReader.get(), &TBookPageReader::read, this,
                [this](quint64 id, const Reading::TChapter &c) { FRead << qMakePair(id, c); });
    }
    void cleanup() { FReader.reset(); }

    void strip_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("stripped");
        QTest::newRow("script") << "<p>a</p><script>var x='<p>';</script><p>b</p>" << "<p>a</p><p>b</p>";
        QTest::newRow("script with attributes, upper case") << "a<SCRIPT type=text/javascript src=x.js></SCRIPT >b" << "ab";
        QTest::newRow("style") << "a<style>p{color:red}</style>b" << "ab";
        QTest::newRow("comment") << "a<!-- <p>hidden</p> -->b" << "ab";
        QTest::newRow("a comment holding a script") << "a<!-- <script>x</script> -->b<script>y</script>c" << "abc";
        QTest::newRow("a script holding a comment's opening") << "a<script>'<!--'</script>b-->c" << "ab-->c";
        QTest::newRow("unclosed script") << "a<script>never closed <p>text</p>" << "a";
        QTest::newRow("unclosed comment") << "a<!-- never closed" << "a";
        QTest::newRow("names that only begin alike") << "<scripts>a</scripts><styled>b</styled>"
                                                     << "<scripts>a</scripts><styled>b</styled>";
        QTest::newRow("noscript kept") << "<noscript>a</noscript>" << "<noscript>a</noscript>";
        QTest::newRow("nothing to cut") << "<p>第一章</p>" << "<p>第一章</p>";
    }
    void strip()
    {
        QFETCH(QString, html);
        QFETCH(QString, stripped);
        QCOMPARE(TBookPageReader::StripForReading(html), stripped);
    }

    // Many openings of each kind and no closing for most: still one pass
    // over the page for each kind (this would take minutes if quadratic).
    void stripIsLinear()
    {
        QString html;
        for (int i = 0; i < 200000; ++i)
            html += QStringLiteral("<p>x</p><!---->");
        html += QStringLiteral("<style>");
        QElapsedTimer t;
        t.start();
        const QString out = TBookPageReader::StripForReading(html);
        QCOMPARE(out.size(), 200000 * 8);
        qInfo("stripped %lld characters in %lld ms", qint64(html.size()), t.elapsed());
    }

    // The saved real chapters at their own addresses: the chapter found as
    // the reading view finds it when shown, its neighbours absolute on the
    // real site.
    void realChapters_data()
    {
        QTest::addColumn<int>("index");
        QTest::addColumn<QString>("title");
        QTest::addColumn<int>("paragraphs");
        QTest::addColumn<QString>("first");
        QTest::addColumn<QString>("last");
        QTest::newRow("biquge (GBK, <br> lines)") << 0 << "第四章 队友（求收藏！！！）" << 89 << "“主神殿开启！请轮回者做好准备！”"
                                                  << "【所有轮回者确认！开始本次任务！】";
        QTest::newRow("999wx (gb2312)") << 1 << "22.第22章 活下去的理由" << 20 << "正午，一棵香樟树孤零零地站在蜿蜒的小路旁"
                                        << "至少胡义为自己重新找到了一个应该活下去的理由。";
        QTest::newRow("zongheng (UTF-8, <p>)") << 2 << "第十四章 五月初五" << 71 << "年轻道人已经想好一大堆措辞"
                                              << "走在泥瓶巷里的少年，好像想起了谁，一下子就泪流满面了。";
        QTest::newRow("royalroad (English)") << 3 << "ONE HUNDRED TWO: What kind of wordchain?" << 222 << "102"
                                            << "I’ll do all manner of favors for you, baby brother.";
        QTest::newRow("ao3 (English)") << 4 << "Chapter 1: Greetings of a Cryptid" << 103 << "Izuku was struggling to understand"
                                      << "dealing with him again in another week.";
        QTest::newRow("hostednovel (English)") << 5 << "LGS - Chapter 1 - The Black Ox Speaks" << 70 << "Under the pitch-black sky"
                                              << "2 chapters a day.";
    }
    void realChapters()
    {
        QFETCH(int, index);
        QFETCH(QString, title);
        QFETCH(int, paragraphs);
        QFETCH(QString, first);
        QFETCH(QString, last);
        const Chapter &c = kChapters[index];
        const QByteArray bytes = ChapterSite::fixture(QString::fromLatin1(c.file));
        QVERIFY2(!bytes.isEmpty(), c.file);
        const Reading::TChapter chapter = readOne(decoded(bytes), QString::fromLatin1(c.address));
        QCOMPARE(FRead.size(), 1);
        QVERIFY2(chapter.found, c.file);
        QVERIFY(!chapter.already);
        QCOMPARE(chapter.title, title);
        const QStringList lines = Reading::TRules().Clean(chapter.lines);
        QCOMPARE(lines.size(), paragraphs);
        QVERIFY2(lines.first().startsWith(first), qPrintable(lines.first()));
        QVERIFY2(lines.last().contains(last), qPrintable(lines.last()));
        QCOMPARE(chapter.next, QUrl(QString::fromLatin1(c.next)));
        if (*c.previous)
            QCOMPARE(chapter.previous, QUrl(QString::fromLatin1(c.previous)));
        QVERIFY(!chapter.nextIsPage);
    }

    // A chapter sent in pages turns to its next page first; its last page
    // turns to the next chapter.
    void chapterInPages()
    {
        Reading::TChapter c = readOne(chapterPage(3, 1, 2), "http://book.example.com/paged/3.html");
        QVERIFY(c.found);
        QCOMPARE(c.title, QStringLiteral("丁 第3章（1/2）"));
        QCOMPARE(c.next, QUrl("http://book.example.com/paged/3_2.html"));
        QVERIFY(c.nextIsPage);
        QCOMPARE(c.previous, QUrl("http://book.example.com/paged/2_2.html"));
        QVERIFY(c.previousIsPage);
        QCOMPARE(c.contents, QUrl("http://book.example.com/paged/index.html"));
        c = readOne(chapterPage(3, 2, 2), "http://book.example.com/paged/3_2.html");
        QVERIFY(c.found);
        QCOMPARE(c.next, QUrl("http://book.example.com/paged/4.html"));
        QVERIFY(!c.nextIsPage);
        QCOMPARE(c.previous, QUrl("http://book.example.com/paged/3.html"));
        QVERIFY(c.previousIsPage);
    }

    // A page's element named like the reading view's own does not make the
    // page pass for one the view is shown in.
    void elementNamedLikeTheView()
    {
        const Reading::TChapter c = readOne(chapter("戊", 2, "<div id=lektoReader>x</div>"), "http://book.example.com/e/2.html");
        QVERIFY(c.found);
        QVERIFY(!c.already);
        QCOMPARE(c.title, QStringLiteral("戊 第2章"));
        QVERIFY(!c.lines.isEmpty());
    }

    // Pages with no chapter: a real contents page, a page of text with
    // nothing to turn to, a page with links and little text, nothing at all.
    void noChapter_data()
    {
        QTest::addColumn<QString>("html");
        QTest::addColumn<QString>("address");
        QTest::newRow("contents page") << decoded(ChapterSite::fixture("novel-zh/biquge-zhushen-index.html"))
                                       << "http://www.biquge.com.tw/14_14055/";
        QTest::newRow("text with no neighbours")
            << "<title>公告</title>" + QStringLiteral("<p>很长的一段公告文字，没有上一章也没有下一章。</p>").repeated(40)
            << "http://book.example.com/notice.html";
        QTest::newRow("links and little text") << chapter("甲", 2).left(60)
                                                      + QStringLiteral("<a href=1.html>上一章</a><a href=3.html>下一章</a>")
                                               << "http://book.example.com/b/2.html";
        QTest::newRow("empty") << QString() << "http://book.example.com/empty.html";
        QTest::newRow("not html") << QStringLiteral("\x01\x02 %PDF-1.4 binary") << "http://book.example.com/x.pdf";
    }
    void noChapter()
    {
        QFETCH(QString, html);
        QFETCH(QString, address);
        const Reading::TChapter c = readOne(html, address);
        QCOMPARE(FRead.size(), 1);
        QVERIFY(!c.found);
    }

    // Nothing of the page reaches the network: no picture, style sheet,
    // frame, script, font, prefetch or refresh; and its own scripts do not
    // run (an onerror or onload would navigate away). The server sees no
    // request, and the chapter is read all the same.
    void pageReachesNothing()
    {
        TestHttpServer server;
        const QString s = server.url(QString());
        QString extra = QStringLiteral(
                            "<meta http-equiv=refresh content='0;url=%1/refresh'>"
                            "<link rel=stylesheet href='%1/style.css'><link rel=icon href='%1/favicon.ico'>"
                            "<link rel=prefetch href='%1/prefetch'><link rel=preload as=image href='%1/preload.png'>"
                            "<link rel=dns-prefetch href='%1'><link rel=preconnect href='%1'>"
                            "<base target=_self>"
                            "<img src='%1/picture.png' onerror=\"location='%1/onerror'\">"
                            "<img srcset='%1/srcset.png 2x'><picture><source srcset='%1/source.png'><img></picture>"
                            "<iframe src='%1/frame.html'></iframe><object data='%1/object'></object><embed src='%1/embed'>"
                            "<video poster='%1/poster.png' src='%1/video.mp4' autoplay></video><audio src='%1/audio.mp3' autoplay></audio>"
                            "<div style=\"background:url('%1/background.png')\">背景</div>"
                            "<svg><image href='%1/svg.png'/></svg>"
                            "<form action='%1/form' method=post><input type=image src='%1/input.png'></form>"
                            "<script src='%1/script.js'></script><script>location='%1/script'</script>")
                            .arg(s);
        const QString styleInBody = QStringLiteral("<style>@import url('%1/import.css');@font-face{font-family:x;src:url('%1/font.woff')}"
                                                   "p{font-family:x;background:url('%1/p.png')}</style>")
                                        .arg(s);
        QString html = QStringLiteral("<html><head><title>甲 第2章</title></head><body onload=\"location='%1/onload'\">").arg(s)
            + extra + chapter("甲", 2) + styleInBody + QStringLiteral("</body></html>");
        const Reading::TChapter c = readOne(html, "http://book.example.com/b/2.html");
        QVERIFY(c.found);
        QCOMPARE(c.next, QUrl("http://book.example.com/b/3.html"));
        spin(1500); // a refresh, a late picture
        QStringList asked;
        for (const auto &r : server.requests())
            asked << QString::fromLatin1(r.target);
        QVERIFY2(asked.isEmpty(), qPrintable(asked.join(QLatin1Char(' '))));
        QCOMPARE(FRead.size(), 1);
    }

    // The same page with its scripts and styles left in would reach the
    // server through the parser: here the reader's own stripping is out of
    // the way (an uncut <style> in the body, and no <script>), so what holds
    // the requests back is the profile.
    void profileBlocksWhatStrippingLeaves()
    {
        TestHttpServer server;
        const QString s = server.url(QString());
        const QString html = chapter("甲", 5)
            + QStringLiteral("<link rel=stylesheet href='%1/late.css'><img src='%1/late.png'><iframe src='%1/late.html'></iframe>"
                             "<p style=\"background-image:url(%1/inline.png)\">正文</p>")
                  .arg(s);
        const Reading::TChapter c = readOne(html, "http://book.example.com/b/5.html");
        QVERIFY(c.found);
        spin(800);
        QCOMPARE(server.requests().size(), 0);
    }

    // Too large for the engine even once its scripts and styles are cut:
    // answered with no chapter at once, and the next page is read.
    void tooLarge()
    {
        const QString huge = chapter("甲", 1) + QStringLiteral("<p>很长</p>").repeated(300000);
        FRead.clear();
        const quint64 big = FReader->Read(huge, QUrl("http://book.example.com/b/1.html"));
        const quint64 next = FReader->Read(chapter("甲", 2), QUrl("http://book.example.com/b/2.html"));
        QVERIFY(waitUntil([&] { return FRead.size() == 2; }, 20000));
        QCOMPARE(FRead[0].first, big);
        QVERIFY(!FRead[0].second.found);
        QCOMPARE(FRead[1].first, next);
        QVERIFY(FRead[1].second.found);
    }

    // Large with its scripts, small without them: read.
    void largeOnlyByItsScripts()
    {
        const QString script = QStringLiteral("<script>var s='") + QString(3 * 1024 * 1024, QLatin1Char('x'))
            + QStringLiteral("';</script><!--") + QString(1024 * 1024, QLatin1Char('y')) + QStringLiteral("-->");
        const Reading::TChapter c = readOne(script + chapter("甲", 2), "http://book.example.com/b/2.html");
        QCOMPARE(FRead.size(), 1);
        QVERIFY(c.found);
        QCOMPARE(c.title, QStringLiteral("甲 第2章"));
    }

    void queuedInOrder()
    {
        // One that is no chapter among them keeps its place.
        QList<quint64> ids;
        for (int i = 1; i <= 4; ++i) {
            ids << FReader->Read(chapter("乙", i), QUrl(QStringLiteral("http://book.example.com/b2/%1.html").arg(i)));
            if (i == 2)
                ids << FReader->Read(QStringLiteral("<p>无</p>"), QUrl("http://book.example.com/b2/none.html"));
        }
        QVERIFY(waitUntil([&] { return FRead.size() == 5; }));
        spin(200);
        QCOMPARE(FRead.size(), 5);
        const QStringList titles{"乙 第1章", "乙 第2章", "", "乙 第3章", "乙 第4章"};
        for (int i = 0; i < 5; ++i) {
            QCOMPARE(FRead[i].first, ids[i]);
            QCOMPARE(FRead[i].second.found, !titles[i].isEmpty());
            if (FRead[i].second.found)
                QCOMPARE(FRead[i].second.title, titles[i]);
        }
    }

    void cancelAllAnswersNothing()
    {
        for (int i = 1; i <= 3; ++i)
            FReader->Read(chapter("丙", i), QUrl(QStringLiteral("http://book.example.com/c/%1.html").arg(i)));
        spin(30); // the first is under way
        FReader->CancelAll();
        spin(1500);
        QCOMPARE(FRead.size(), 0);
        const Reading::TChapter c = readOne(chapter("丙", 9), "http://book.example.com/c/9.html");
        QCOMPARE(FRead.size(), 1);
        QCOMPARE(c.title, QStringLiteral("丙 第9章"));
    }

    void destroyedWithAPageUnderWay()
    {
        const QString html = decoded(ChapterSite::fixture(QString::fromLatin1(kChapters[0].file)));
        for (int wait : {0, 20, 100, 300}) {
            init();
            FReader->Read(html, QUrl(QString::fromLatin1(kChapters[0].address)));
            FReader->Read(html, QUrl(QString::fromLatin1(kChapters[0].address)));
            spin(wait);
            const int before = FRead.size();
            FReader.reset();
            spin(300);
            QCOMPARE(FRead.size(), before);
        }
    }

    // A receiver may drop the reader on its first answer.
    void destroyedByItsReceiver()
    {
        int answers = 0;
        connect(FReader.get(), &TBookPageReader::read, this, [&](quint64, const Reading::TChapter &) {
            ++answers;
            FReader.reset();
        });
        FReader->Read(QStringLiteral("<p>无</p>"), QUrl("http://book.example.com/1.html"));
        FReader->Read(chapter("丁", 1), QUrl("http://book.example.com/2.html"));
        QVERIFY(waitUntil([&] { return !FReader; }));
        spin(500);
        QCOMPARE(answers, 1);
    }
};

LEKTO_WEB_TEST_MAIN(TestBookPageReader)
#include "tst_bookpagereader.moc"
