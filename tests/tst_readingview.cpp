// The reading view on the real engine: the saved chapter pages at their own
// addresses, and small pages made for each case.
#include "readingsite.h"
#include "findbar.h"
#include "printing.h"

#include <QtCore/QProcess>
#include <QtGui/QImage>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QCheckBox>
#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QSpinBox>
#include <QtWidgets/QToolButton>

#include "readingpanel.h"
#include "readingview.h"

using namespace ChapterSite;

namespace {

// A story line of some length, numbered so each is told apart.
QByteArray storyLine(int n)
{
    // The 段 right after the number keeps each line unique as a search term: 第1段 is not found
    // inside 第12段, which everythingKeepsWorking relies on when it expects exactly one hit for 第7段.
    return "第" + QByteArray::number(n) + "段：夜色渐深，窗外的雨还没有停，他把书页轻轻翻过，灯下的字一行一行地亮起来。";
}

// The nav and tool rows stand for site furniture the view must hide. printsTheView expects 选择字体大小
// to be absent from the print, and keysFromThePage expects it back once the view is off.
QByteArray siteChrome()
{
    return "<div class=nav><a href='/'>首页</a> <a href='/top.html'>排行榜</a> <a href='/full.html'>全本小说</a></div>"
           "<div class=tool><span>选择背景颜色：</span><a href='#'>绿</a><a href='#'>白</a><span>选择字体大小：</span>"
           "<a href='#'>大</a><a href='#'>小</a> <a href='/mark'>加入书签</a></div>";
}

// A chapter in <br>-separated lines, with the site's ad lines among them.
QByteArray brChapter(int n, const QByteArray &extraLines = {})
{
    // The title, the h1 and the neighbour links all come from n. For n = 2 the links go to 1.html
    // and 3.html. The yellow body background (#ff0, so rgb(255, 255, 0)) is the site style that
    // keysFromThePage expects back after the view is turned off.
    QByteArray body = "<html><head><title>第" + QByteArray::number(n) + "章 夜雨_某书_某某小说网</title>"
                      "<style>body{font-size:12px;background:#ff0}</style></head><body>" + siteChrome()
                      + "<div class=bookname><h1>第" + QByteArray::number(n) + "章 夜雨</h1>"
                      "<a href='" + QByteArray::number(n - 1) + ".html'>上一章</a> ← <a href='index.html'>章节目录</a> → "
                      "<a href='" + QByteArray::number(n + 1) + ".html'>下一章</a></div><div id=content>";
    for (int i = 1; i <= 12; ++i) {
        body += "&nbsp;&nbsp;&nbsp;&nbsp;" + storyLine(i) + "<br><br>";
        if (i == 3)
            body += "&nbsp;&nbsp;&nbsp;&nbsp;请记住本站域名：read.example.com<br><br>";
        if (i == 6)
            body += "手机用户请浏览m.read.example.com阅读，更优质的阅读体验。<br><br>";
        if (i == 9)
            body += extraLines;
    }
    // The recommendation block follows the content div and is not expected among the paragraphs.
    body += "</div><div class=hot><h3>热门推荐</h3><a href='/b/9.html'>别的书</a></div></body></html>";
    return body;
}

// A chapter in paragraphs, inside wrappers.
QByteArray pChapter()
{
    // The page title carries a suffix, but ownPages expects 第二章 旧信, the h2 text. The full-width
    // indent inside each <p> must also be stripped, because the expected paragraphs equal
    // storyLine exactly.
    QByteArray body = "<title>第二章 旧信 - 英文也行</title>" + siteChrome()
                      + "<main><article><header><h2 class=chapter-title>第二章 旧信</h2></header>"
                        "<div class=chapter-body><div class=inner>";
    for (int i = 1; i <= 10; ++i)
        body += "<p>　　" + storyLine(i) + "</p>";
    // The table-of-contents link here is ./, while the <br> chapter uses index.html. Both are
    // expected to come out under the same bar label, 目录.
    body += "</div></div></article><nav><a href='1.html'>上一章</a> <a href='./'>目录</a> <a href='3.html'>下一章</a></nav></main>";
    return body;
}

// One page of two of a chapter sent in pages.
QByteArray pagedChapter(int page)
{
    // Lines are numbered page * 100 + i, so page 1 holds 第101段 to 第108段 and page 2 holds 第201段 to
    // 第208段. This keeps the two halves apart.
    const QByteArray p = QByteArray::number(page);
    QByteArray body = "<title>第五章 远行（" + p + "/2）</title><h1>第五章 远行（" + p + "/2）</h1><div id=chaptercontent>";
    for (int i = 1; i <= 8; ++i)
        body += storyLine(page * 100 + i) + "<br>";
    // Only page 1 carries the "chapter continues" notice. The expected paragraphs in ownPages are
    // just the eight story lines, so the notice must not be read.
    if (page == 1)
        body += "本章未完，请点击下一页继续阅读<br>";
    body += "</div>";
    // Page 1 ends with 下一页 to 5_2.html rather than a next chapter, so its expected bar labels are
    // 上一章, 目录, 下一页.
    body += page == 1 ? "<a href='4.html'>上一章</a> <a href='index.html'>目录</a> <a href='5_2.html'>下一页</a>"
                      : "<a href='5.html'>上一页</a> <a href='index.html'>目录</a> <a href='6.html'>下一章</a>";
    return body;
}

QByteArray indexPage()
{
    // The index page has forty chapter links with long names, plus its own 下一页 link. ownPages
    // expects no view and no hint for it.
    QByteArray body = "<title>某书最新章节列表</title><h1>某书</h1><p>作者：某某　简介：一本书。</p><dl>";
    for (int i = 1; i <= 40; ++i)
        body += "<dd><a href='" + QByteArray::number(i) + ".html'>第" + QByteArray::number(i) + "章 夜雨之后的很长的章节名字</a></dd>";
    body += "</dl><a href='index_2.html'>下一页</a>";
    return body;
}

} // namespace

// All test cases share the routes set once in initTestCase. Each case builds its own LektoHarness
// and window.
class TestReadingView : public ReadingSiteTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void savedChapters_data();
    void savedChapters();
    void savedIndexPagesLeftAlone_data();
    void savedIndexPagesLeftAlone();
    void ownPages_data();
    void ownPages();
    void userRulesAndBadRule();
    void keysFromThePage();
    void everythingKeepsWorking();
    void printsTheView_data();
    void printsTheView();
    void nightDarkensTheWindow();
    void settingsKeptAcrossRestart();
    void settingsPanelFromHelpAndCorner();
    void halfPureMode();
    void pageCannotPassForTheView();
};

void TestReadingView::initTestCase()
{
    serveSites();
    // The saved page has no charset of its own; its site says UTF-8.
    FProxy.route("http://book.zongheng.com/chapter/672340/37010929.html",
                 TestHttpServer::Response{200, "text/html; charset=utf-8", fixture("novel-zh/zongheng-jianlai-ch14.html"), {}, false});
    // Chapters 1 to 3 are served because chapter 1's next link leads to 2.html
    // (everythingKeepsWorking turns to it) and halfPureMode opens 3.html.
    for (int n = 1; n <= 3; ++n)
        FProxy.route("http://read.example.com/br/" + QByteArray::number(n) + ".html", brChapter(n));
    FProxy.route("http://read.example.com/p/2.html", pChapter());
    FProxy.route("http://read.example.com/paged/5.html", pagedChapter(1));
    FProxy.route("http://read.example.com/paged/5_2.html", pagedChapter(2));
    FProxy.route("http://read.example.com/br/index.html", indexPage());
    // This page's content div holds one sentence, which is too little text for a chapter. ownPages
    // expects the page left as it is, with the "text not found" hint.
    FProxy.route("http://read.example.com/short/1.html",
                 "<title>短</title><div id=content>只有一句话。</div><a href='2.html'>下一章</a>");
    // A page that takes the view's id, and hides anti-copy text in lines.
    QByteArray hostile = brChapter(1, "他说<span style='font-size:0'>隐藏乱码甲</span>了一句<span style='opacity:0'>隐藏乱码乙</span>话。<br><br>"
                                      "<span style='font-size:0'><span style='font-size:16px'>她点了点头。</span></span><br><br>");
    // The inserted elements take the ids lekto-reader, lekto-reader-style, lektoReader and
    // lektoReaderStyle. pageCannotPassForTheView checks that their text never shows in the view
    // and is still in the page after the view is turned off.
    hostile.replace("<body>", "<body><div id=lekto-reader>页面自己的元素</div><style id=lekto-reader-style>h1{color:red}</style>"
                              "<div id=lektoReader>页面自己的元素</div><style id=lektoReaderStyle>h1{color:red}</style>");
    // The hidden spans sit inside a sentence. The expected text 他说了一句话。 only appears when they are
    // removed and the pieces around them join with no gap.
    FProxy.route("http://read.example.com/hostile/1.html", hostile);
    // With the rules from userRulesAndBadRule, the first extra line is removed by the plain-text
    // rule. The regex rule turns 他笑了【求月票，求推荐】。 into 他笑了。, which leaves 12 story lines plus that
    // one, 13 paragraphs in all.
    FProxy.route("http://read.example.com/rules/1.html",
                 brChapter(1, "本站首发，转载必究<br><br>　　他笑了【求月票，求推荐】。<br><br>"));
}

// A page whose element has the view's id is still shown in the view, and
// text a page hides from the eye (font-size 0, transparent) is not read.
void TestReadingView::pageCannotPassForTheView()
{
    LektoHarness h;
    TFLekto &w = openReading(h);
    QVERIFY(h.type(QStringLiteral("http://read.example.com/hostile/1.html")));
    // The window's flag can be set after the harness returns from loading, so the test waits for
    // it rather than reading it once.
    QVERIFY(waitUntil([&] { return w.WB1->Reading().Shown(); }, 10000));
    const Shown s = shown(h);
    QVERIFY(s.present);
    QCOMPARE(s.title, QStringLiteral("第1章 夜雨"));
    const QString text = s.paragraphs.join(QLatin1Char('\n'));
    // On failure, the whole extracted text is printed as the message.
    QVERIFY2(text.contains(QStringLiteral("他说了一句话。")), qPrintable(text));
    QVERIFY(!text.contains(QStringLiteral("隐藏乱码")));
    QVERIFY(!text.contains(QStringLiteral("页面自己的元素")));
    // Text that sets its own size inside a size-0 wrapper (a layout trick) is read.
    QVERIFY2(text.contains(QStringLiteral("她点了点头。")), qPrintable(text));
    // Off and on again: the view goes and comes, the page's element stays the page's.
    w.FReadingView->Toggle();
    // Once the view is off, the page's own elements with the colliding ids must still be in the
    // document.
    QVERIFY(waitUntil([&] { return !w.WB1->Reading().Shown(); }, 10000));
    QVERIFY(h.js(QStringLiteral("document.body.textContent")).toString().contains(QStringLiteral("页面自己的元素")));
    w.FReadingView->Toggle();
    // The test waits on both the window's flag and what the page shows, since after toggling one
    // can be ready before the other.
    QVERIFY(waitUntil([&] { return w.WB1->Reading().Shown() && shown(h).present; }, 10000));
    QVERIFY(h.errors.isEmpty());
}

void TestReadingView::savedChapters_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<QString>("title");
    QTest::addColumn<int>("paragraphs");
    QTest::addColumn<QString>("first");
    QTest::addColumn<QString>("last");
    QTest::addColumn<QStringList>("absent"); // the site's furniture
    // Rows index kChapters by position, so they must stay in that array's order. The paragraph
    // counts are exact, so any change in extraction from these saved pages shows here.
    const Chapter *c = kChapters;
    QTest::newRow("biquge (GBK, <br> lines)") << c[0].address << "第四章 队友（求收藏！！！）" << 89 << "“主神殿开启！请轮回者做好准备！”"
                                              << "【所有轮回者确认！开始本次任务！】" << QStringList{"投推荐票", "加入书签", "笔趣阁"};
    QTest::newRow("999wx (gb2312, text beside the site's rows)")
        << c[1].address << "22.第22章 活下去的理由" << 20 << "正午，一棵香樟树孤零零地站在蜿蜒的小路旁"
        << "至少胡义为自己重新找到了一个应该活下去的理由。" << QStringList{"选择背景颜色", "选择字体大小", "加入书签", "报告错误", "温馨提示"};
    QTest::newRow("zongheng (UTF-8, <p>)") << c[2].address << "第十四章 五月初五" << 71 << "年轻道人已经想好一大堆措辞"
                                          << "走在泥瓶巷里的少年，好像想起了谁，一下子就泪流满面了。" << QStringList{"捧场", "月票", "剑来最新章节"};
    QTest::newRow("royalroad (English, nested blocks)") << c[3].address << "ONE HUNDRED TWO: What kind of wordchain?" << 222 << "102"
                                                       << "I’ll do all manner of favors for you, baby brother." << QStringList{"Report Chapter", "Fiction Page"};
    QTest::newRow("ao3 (English)") << c[4].address << "Chapter 1: Greetings of a Cryptid" << 103 << "Izuku was struggling to understand"
                                  << "dealing with him again in another week." << QStringList{"Chapter Text", "Kudos", "Work Search"};
    QTest::newRow("hostednovel (English, footnotes)") << c[5].address << "LGS - Chapter 1 - The Black Ox Speaks" << 70
                                                     << "Under the pitch-black sky" << "2 chapters a day." << QStringList{"Sign in", "Bookmark"};
}

void TestReadingView::savedChapters()
{
    QFETCH(QString, address);
    QFETCH(QString, title);
    QFETCH(int, paragraphs);
    QFETCH(QString, first);
    QFETCH(QString, last);
    QFETCH(QStringList, absent);
    LektoHarness h;
    TFLekto &w = openReading(h);
    QVERIFY(h.type(address));
    const Shown s = shown(h);
    QVERIFY2(s.present, qPrintable(address));
    QCOMPARE(s.title, title);
    QCOMPARE(s.paragraphs.size(), paragraphs);
    QVERIFY2(s.paragraphs.first().startsWith(first), qPrintable(s.paragraphs.first()));
    QVERIFY2(s.paragraphs.last().contains(last), qPrintable(s.paragraphs.last()));
    // The bars lead where the page's own links do, and where the keys turn.
    const Chapter &c = *std::find_if(std::begin(kChapters), std::end(kChapters), [&](const Chapter &x) { return address == x.address; });
    const QString bar = s.bar.join('\n');
    // Bar entries hold a label, an equals sign and a target, so searching for "=" plus the address
    // matches the link target, not the label.
    QVERIFY2(bar.contains(QStringLiteral("=") + c.next), qPrintable(bar));
    // The previous link is checked only when the entry has one.
    if (*c.previous)
        QVERIFY2(bar.contains(QStringLiteral("=") + c.previous), qPrintable(bar));
    // What the reader sees is the view alone.
    const QString seen = h.js("document.body.innerText").toString();
    for (const QString &word : absent)
        QVERIFY2(!seen.contains(word), qPrintable(word));
    // The page is still the site's page: its address and its own title.
    QCOMPARE(w.EdUrl->text(), address);
    QCOMPARE(w.windowTitle(), h.js("document.title").toString());
    // The next address parsed into the document must match the saved page's own next link, which
    // is the one the keys follow.
    QVERIFY(w.WB1->Doc2() && w.WB1->Doc2()->chapter.next == QUrl(c.next));
    QVERIFY(w.FReadingView->Button()->isVisible());
    QVERIFY(h.errors.isEmpty());
}

void TestReadingView::savedIndexPagesLeftAlone_data()
{
    QTest::addColumn<QString>("address");
    // Saved pages that have neither a next nor a previous address become rows. If there are none,
    // this test runs no rows.
    for (const Chapter &c : kChapters)
        if (!*c.next && !*c.previous)
            QTest::newRow(c.file) << c.address;
}

void TestReadingView::savedIndexPagesLeftAlone()
{
    QFETCH(QString, address);
    LektoHarness h;
    TFLekto &w = openReading(h);
    QVERIFY(h.type(address));
    // kReader is a script expression for the view's element, and !! turns it into a boolean. The
    // result is false when no view was built in the page.
    QVERIFY(!h.js(QStringLiteral("!!%1").arg(QLatin1String(kReader))).toBool());
    QVERIFY(!w.WB1->Reading().Shown());
    QVERIFY(!w.FReadingView->Button()->isVisible());
    // Such pages are passed over quietly, so the "not found" hint must not appear.
    QVERIFY(!w.pHint->Caption().contains(QStringLiteral("没有找到")));
}

void TestReadingView::ownPages_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<bool>("view");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<QStringList>("labels"); // the bottom bar's links
    QTest::addColumn<QString>("hint");
    QStringList twelve;
    for (int i = 1; i <= 12; ++i)
        twelve << QString::fromUtf8(storyLine(i));
    // The <p> chapter has ten lines, so its expected paragraphs are the first ten of the same
    // story lines.
    QStringList ten = twelve.mid(0, 10);
    QStringList paged;
    for (int i = 1; i <= 8; ++i)
        paged << QString::fromUtf8(storyLine(100 + i));
    QTest::newRow("<br> lines, ad lines removed") << "http://read.example.com/br/2.html" << true << "第2章 夜雨" << twelve
                                                  << QStringList{"上一章", "目录", "下一章"} << "";
    QTest::newRow("<p> in wrappers") << "http://read.example.com/p/2.html" << true << "第二章 旧信" << ten
                                     << QStringList{"上一章", "目录", "下一章"} << "";
    QTest::newRow("in pages") << "http://read.example.com/paged/5.html" << true << "第五章 远行（1/2）" << paged
                              << QStringList{"上一章", "目录", "下一页"} << "";
    // An empty hint makes ownPages skip the hint check for this row.
    QTest::newRow("index page") << "http://read.example.com/br/index.html" << false << "" << QStringList() << QStringList() << "";
    QTest::newRow("text not found") << "http://read.example.com/short/1.html" << false << "" << QStringList() << QStringList()
                                    << "阅读视图：没有找到本章的正文，网页按原样显示。";
}

void TestReadingView::ownPages()
{
    QFETCH(QString, address);
    QFETCH(bool, view);
    QFETCH(QString, title);
    QFETCH(QStringList, paragraphs);
    QFETCH(QStringList, labels);
    QFETCH(QString, hint);
    LektoHarness h;
    TFLekto &w = openReading(h);
    const QString before = h.js("1").toString();
    QVERIFY(h.type(address));
    const Shown s = shown(h);
    QCOMPARE(s.present, view);
    // The harness's reading of the page and the window's own flag must agree.
    QCOMPARE(w.WB1->Reading().Shown(), view);
    if (view) {
        QCOMPARE(s.title, title);
        QCOMPARE(s.paragraphs, paragraphs);
        QStringList got;
        for (const QString &b : s.bar)
            got << b.section('=', 0, 0);
        QCOMPARE(got, labels);
    } else {
        // The page as it is, its own text shown.
        QVERIFY(!h.js("document.body.innerText").toString().isEmpty());
    }
    if (!hint.isEmpty())
        QCOMPARE(w.pHint->Caption(), hint);
    QVERIFY(h.errors.isEmpty());
    // None of these pages may raise a message; only a bad rule should.
    QVERIFY(h.messages.isEmpty());
}

void TestReadingView::userRulesAndBadRule()
{
    LektoHarness h;
    TFLekto &w = openReading(h, "# 我的规则\n本站首发，转载必究\n/([坏的/\n/【求月票[^】]*】/\n");
    Q_UNUSED(w);
    QVERIFY(h.type("http://read.example.com/rules/1.html"));
    // The warning can come after the load finishes, so the test waits for it before counting.
    QVERIFY(waitUntil([&] { return !h.messages.isEmpty(); }, 5000));
    QCOMPARE(h.messages.size(), 1);
    QVERIFY2(h.messages[0].startsWith(QStringLiteral("警告|")), qPrintable(h.messages[0]));
    QVERIFY2(h.messages[0].contains(QStringLiteral("第3行 /([坏的/")), qPrintable(h.messages[0]));
    const Shown s = shown(h);
    QVERIFY(s.present);
    QCOMPARE(s.paragraphs.size(), 13);
    QVERIFY(!s.paragraphs.join('\n').contains(QStringLiteral("本站首发")));
    QVERIFY(s.paragraphs.contains(QStringLiteral("他笑了。")));
    // The file is the reader's: left as written.
    QFile f(h.dir.filePath(QString::fromLatin1(Reading::TRules::kFileName)));
    QVERIFY(f.open(QIODevice::ReadOnly));
    QVERIFY(f.readAll().contains("/([坏的/"));
    f.close();
    // Said once, not at every page.
    QVERIFY(h.type("http://read.example.com/br/1.html"));
    // spin gives any second warning time to arrive. The count must stay at 1 after another page
    // loads with the same bad file.
    spin(200);
    QCOMPARE(h.messages.size(), 1);
    // The file mended, the next page takes it as it is now.
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    // This rule removes 第1段：夜色渐深， from the first line, so that paragraph then starts at 窗外的雨还没有停.
    f.write("/第1段：[^，]*，/\n");
    f.close();
    QVERIFY(h.type("http://read.example.com/rules/1.html"));
    const Shown mended = shown(h);
    QVERIFY(mended.paragraphs.first().startsWith(QStringLiteral("窗外的雨还没有停")));
    QVERIFY(mended.paragraphs.join('\n').contains(QStringLiteral("本站首发")));
    // The corrected file raises no new message.
    QCOMPARE(h.messages.size(), 1);
}

void TestReadingView::keysFromThePage()
{
    LektoHarness h;
    TFLekto &w = h.open();
    w.resize(1280, 800);
    QVERIFY(h.type("http://read.example.com/br/1.html"));
    QVERIFY(!shown(h).present);
    // The site's own computed background is recorded so it can be compared after the view is
    // turned off.
    const QString site = h.js("getComputedStyle(document.body).backgroundColor").toString();
    press(w, Qt::Key_F9);
    QVERIFY(waitUntil([&] { return w.WB1->Reading().Shown(); }, 5000));
    QVERIFY(w.FReadingView->Settings().enabled);
    QCOMPARE(shown(h).paragraphs.size(), 12);
    // The view's first theme paints the body white, rgb(255, 255, 255).
    QCOMPARE(h.js("getComputedStyle(document.body).backgroundColor").toString(), QStringLiteral("rgb(255, 255, 255)"));
    // Four presses of Shift+F9 pass through three other themes and come back to white. The first
    // is the green that settingsPanelFromHelpAndCorner ties to the EyeCare theme, and the third is
    // the rgb(28, 30, 33) that settingsKeptAcrossRestart ties to Night.
    const QStringList themes{"rgb(204, 232, 207)", "rgb(244, 236, 216)", "rgb(28, 30, 33)", "rgb(255, 255, 255)"};
    for (const QString &colour : themes) {
        press(w, Qt::Key_F9, Qt::ShiftModifier);
        QVERIFY(waitUntil([&] { return h.js("getComputedStyle(document.body).backgroundColor").toString() == colour; }, 5000));
    }
    // Off: the site's page as it was, its style sheet back.
    press(w, Qt::Key_F9);
    QVERIFY(waitUntil([&] { return !shown(h).present; }, 5000));
    QVERIFY(!w.FReadingView->Settings().enabled);
    QVERIFY(!w.WB1->Reading().Shown());
    QCOMPARE(h.js("getComputedStyle(document.body).backgroundColor").toString(), site);
    QVERIFY(h.js("document.body.innerText").toString().contains(QStringLiteral("选择字体大小")));
    QVERIFY(h.errors.isEmpty());
}

void TestReadingView::everythingKeepsWorking()
{
    LektoHarness h;
    TFLekto &w = openReading(h);
    w.resize(900, 500);
    QVERIFY(h.type("http://read.example.com/br/1.html"));
    QVERIFY(w.WB1->Reading().Shown());
    // History: the chapter's own address and title.
    QCOMPARE(h.bookTitles(), QStringList{"第1章 夜雨_某书_某某小说网"});
    // Find: the view's text, once per line (the site's hidden copy not counted).
    int active = -1, count = -1;
    // The connection is tied to scope. Because scope is declared after active and count, it is
    // destroyed first, which drops the lambda before the variables it captures.
    QObject scope;
    QObject::connect(&w.WB1->Find(), &TViewFind::found, &scope, [&](int a, int c) { active = a; count = c; });
    w.WB1->Find().FindText(QStringLiteral("第7段"), false);
    QVERIFY(waitUntil([&] { return count >= 0; }, 5000));
    // One hit means the search saw the chapter text once, even though the page holds the text in
    // more than one place.
    QCOMPARE(count, 1);
    w.WB1->Find().StopFinding();
    // Zoom scales the view.
    const double width = h.js(QStringLiteral("%1.getBoundingClientRect().width").arg(QLatin1String(kReader))).toDouble();
    w._ZoomProc(150);
    // The window is 900 px wide, so at 150% the page's CSS width is at most 600 px, which is below
    // 700. The check shows the zoom took effect.
    QVERIFY(waitUntil([&] { return h.js("window.innerWidth").toInt() < 700; }, 5000));
    QVERIFY(shown(h).present);
    w._ZoomProc(100);
    // Back at 100%, the view's width must return to within one pixel of the baseline.
    QVERIFY(waitUntil([&] {
        return qAbs(h.js(QStringLiteral("%1.getBoundingClientRect().width").arg(QLatin1String(kReader))).toDouble() - width) < 1;
    }, 5000));
    // → turns to the next chapter, which shows in the view as well.
    h.js("window.scrollTo(0, document.documentElement.scrollHeight / 2)");
    QVERIFY(waitUntil([&] { return w.WB1->ScrollRatio() > 0.2; }, 5000));
    const int place = h.js("window.scrollY").toInt();
    // completions counts finished loads. Taking it before the key press lets waitComplete wait for
    // exactly the load that the press starts.
    int before = h.completions;
    press(w, Qt::Key_Right);
    QVERIFY(h.waitComplete(before + 1));
    QCOMPARE(w.EdUrl->text(), QStringLiteral("http://read.example.com/br/2.html"));
    QCOMPARE(shown(h).title, QStringLiteral("第2章 夜雨"));
    // The new chapter opens at the top, not at the scroll position carried over from the previous
    // one.
    QCOMPARE(h.js("window.scrollY").toInt(), 0);
    // 后退 goes back to the chapter, in the view, at the place left.
    before = h.completions;
    w.WB1->GoBack();
    QVERIFY(h.waitComplete(before + 1));
    QCOMPARE(shown(h).title, QStringLiteral("第1章 夜雨"));
    // This check makes the scroll comparison meaningful: a place of 0 would match a page that was
    // never restored.
    QVERIFY(place > 0);
    QVERIFY(waitUntil([&] { return h.js("window.scrollY").toInt() == place; }, 5000));
    // Full screen shows it too.
    w.BtnFullClick();
    QVERIFY(w.IsFullScreen());
    QVERIFY(shown(h).present);
    w.LeaveFullScreen();
    QVERIFY(h.errors.isEmpty());
}

void TestReadingView::printsTheView_data()
{
    QTest::addColumn<int>("theme");
    // The theme goes into the column as an int, the enum's value, and is converted back with
    // Reading::TTheme(theme) in the test.
    QTest::newRow("day") << int(Reading::TTheme::Day);
    QTest::newRow("night: printed in the day colours") << int(Reading::TTheme::Night);
}

void TestReadingView::printsTheView()
{
    QFETCH(int, theme);
    QTemporaryDir folder;
    // The dialog hook is replaced so that printing writes a PDF into the temporary folder and asks
    // no one. The scope guard puts the saved hook back on every exit, including a failed QVERIFY
    // that returns early.
    auto saved = Dialogs::printDialog;
    const QString pdf = folder.filePath(QStringLiteral("章节.pdf"));
    Dialogs::printDialog = [&](QPrinter &printer) {
        printer.setOutputFormat(QPrinter::PdfFormat);
        printer.setOutputFileName(pdf);
        return true;
    };
    auto restore = qScopeGuard([&] { Dialogs::printDialog = saved; });
    LektoHarness h;
    TFLekto &w = openReading(h);
    // The style is copied, changed and set back before the page loads, so the print starts from a
    // view already in that theme.
    Reading::TStyle style = w.FReadingView->Settings().style;
    style.theme = Reading::TTheme(theme);
    w.FReadingView->SetStyle(style);
    QVERIFY(h.type("http://read.example.com/br/1.html"));
    w.FPrinting->PrintPage();
    // The PDF counts as written only once printing has ended and the file has content. A file that
    // exists but is still empty would make pdftotext fail.
    QVERIFY(waitUntil([&] { return !w.FPrinting->IsPrinting() && QFileInfo(pdf).size() > 0; }, 30000));
    QProcess p;
    // With "-" as the output, pdftotext writes the text to standard output, where it is read
    // below.
    p.start(QStringLiteral("pdftotext"), {pdf, QStringLiteral("-")});
    QVERIFY(p.waitForFinished(30000));
    const QString text = QString::fromUtf8(p.readAllStandardOutput());
    QVERIFY2(text.contains(QStringLiteral("第12段")), qPrintable(text.left(300)));
    QVERIFY(!text.contains(QStringLiteral("选择字体大小")));
    QVERIFY(!text.contains(QStringLiteral("请记住本站域名")));

    // The title, the first ink on the page, is dark on the white paper.
    QProcess render;
    // Only page 1 is rendered, at 60 dpi, to PNG files named from the "page" prefix. The exact
    // file name is not fixed, which is why the folder is searched with a pattern.
    render.start(QStringLiteral("pdftoppm"), {QStringLiteral("-r"), QStringLiteral("60"), QStringLiteral("-f"), QStringLiteral("1"),
                                              QStringLiteral("-l"), QStringLiteral("1"), QStringLiteral("-png"), pdf,
                                              folder.filePath(QStringLiteral("page"))});
    QVERIFY(render.waitForFinished(30000));
    const QStringList pages = QDir(folder.path()).entryList({QStringLiteral("page*.png")});
    QVERIFY(!pages.isEmpty());
    const QImage page = QImage(folder.filePath(pages.first())).convertToFormat(QImage::Format_Grayscale8);
    int first = -1, darkest = 255;
    // The scan stops at the first row with a pixel darker than 235, the first ink, and goes on for
    // 12 more rows from there, about a fifth of an inch at 60 dpi. It keeps the darkest grey found
    // in that band.
    for (int y = 0; y < page.height() && (first < 0 || y < first + 12); ++y)
        for (int x = 0; x < page.width(); ++x) {
            const int g = qGray(page.pixel(x, y));
            if (g < 235 && first < 0)
                first = y;
            if (first >= 0)
                darkest = std::min(darkest, g);
        }
    QVERIFY(first >= 0);
    // Below 90 means the title is printed dark even in the night row, so a night page is not
    // printed light on white.
    QVERIFY2(darkest < 90, qPrintable(QStringLiteral("the title's darkest grey: %1").arg(darkest)));
}

// At night the window's own controls go dark with the page; back in the
// day they are the system's again, and a restart keeps what was chosen.
void TestReadingView::nightDarkensTheWindow()
{
    LektoHarness h;
    {
        // The inner block ends the reference to the first window before h.window.reset() destroys
        // it. The second window then starts from the settings the first one saved.
        TFLekto &w = openReading(h);
        const int dayLightness = w.EdUrl->palette().color(QPalette::Base).lightness();
        QVERIFY(dayLightness > 150);
        Reading::TStyle style = w.FReadingView->Settings().style;
        style.theme = Reading::TTheme::Night;
        w.FReadingView->SetStyle(style);
        // Each pointer is cast to QWidget* so that the braced list has a single element type.
        for (QWidget *control : {static_cast<QWidget *>(w.EdUrl), static_cast<QWidget *>(w.BtnStart), static_cast<QWidget *>(w.pHint)}) {
            QVERIFY(control->palette().color(QPalette::Window).lightness() < 80);
            QVERIFY(control->palette().color(QPalette::Base).lightness() < 80);
            QVERIFY(control->palette().color(QPalette::WindowText).lightness() > 150);
        }
        // The grab takes a 20 × 8 strip starting 4 px inside the address box, and its middle pixel
        // is tested. This shows the dark palette is actually painted, not just set.
        const QImage shot = w.grab(QRect(w.EdUrl->mapTo(&w, QPoint(4, 4)), QSize(20, 8))).toImage();
        QVERIFY2(qGray(shot.pixel(10, 4)) < 80, "the address box is drawn dark");
        w.close();
        h.window.reset();
    }
    TFLekto &w = h.open();
    QVERIFY(w.EdUrl->palette().color(QPalette::Base).lightness() < 80);
    // The theme cycle wraps, so the next theme after Night is Day, and the window's palette turns
    // light again.
    w.FReadingView->NextTheme(); // night → day
    QCOMPARE(w.FReadingView->Settings().style.theme, Reading::TTheme::Day);
    QVERIFY(w.EdUrl->palette().color(QPalette::Base).lightness() > 150);
}

void TestReadingView::settingsKeptAcrossRestart()
{
    LektoHarness h;
    {
        TFLekto &w = openReading(h);
        // Three steps from Day lead to Night, through the green and the third theme. The check
        // after the restart depends on the view starting in Day.
        w.FReadingView->NextTheme();
        w.FReadingView->NextTheme();
        w.FReadingView->NextTheme();
        Reading::TStyle style = w.FReadingView->Settings().style;
        style.widthChars = 44;
        style.lineHeight = 2.2;
        w.FReadingView->SetStyle(style);
        w.close();
        h.window.reset();
    }
    TFLekto &w = h.open();
    QVERIFY(w.FReadingView->Settings().enabled);
    QCOMPARE(w.FReadingView->Settings().style.theme, Reading::TTheme::Night);
    QCOMPARE(w.FReadingView->Settings().style.widthChars, 44);
    QCOMPARE(w.FReadingView->Settings().style.lineHeight, 2.2);
    // Our own start page is dark at night.
    QVERIFY(h.js("getComputedStyle(document.body).filter").toString().contains(QStringLiteral("invert")));
    QVERIFY(h.type("http://read.example.com/br/1.html"));
    QVERIFY(w.WB1->Reading().Shown());
    QCOMPARE(h.js("getComputedStyle(document.body).backgroundColor").toString(), QStringLiteral("rgb(28, 30, 33)"));
    // 44px is 2.2 times a 20 px font. It matches here only while the view's text is 20 px; the 44
    // in widthChars plays no part in it.
    QCOMPARE(h.js(QStringLiteral("getComputedStyle(%1).lineHeight").arg(QLatin1String(kReader))).toString(), QStringLiteral("44px"));
    QSettings ini(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
    // The width is saved under reading/width in Lekto.ini, in the harness's directory.
    QCOMPARE(ini.value(QStringLiteral("reading/width")).toInt(), 44);
}

// The panel opens from the help page's link and from the view's corner;
// each change shows in the view at once.
void TestReadingView::settingsPanelFromHelpAndCorner()
{
    LektoHarness h;
    TFLekto &w = openReading(h);
    w.ShowReadMe();
    // The harness counts loads in total, so 2 assumes one load had already finished before the
    // help page.
    QVERIFY(h.waitComplete(2));
    // The script returns false when the link is missing, so a missing link fails here rather than
    // as a timeout on the panel.
    QVERIFY(h.js("(function(){var a=document.querySelector('a[href=\"rc:ReadingSettings\"]');if(!a)return false;a.click();return true;})()").toBool());
    // The panel may not exist until it is first opened, so the pointer is checked before
    // visibility.
    QVERIFY(waitUntil([&] { return w.FReadingView->Panel() && w.FReadingView->Panel()->isVisible(); }, 5000));
    w.FReadingView->Panel()->close();
    QVERIFY(h.type("http://read.example.com/br/1.html"));
    QVERIFY(w.FReadingView->Button()->isVisible());
    QTest::mouseClick(w.FReadingView->Button(), Qt::LeftButton);
    QVERIFY(w.FReadingView->Panel()->isVisible());
    w.FReadingView->Panel()->CbTheme->setCurrentIndex(1);
    QVERIFY(waitUntil([&] { return h.js("getComputedStyle(document.body).backgroundColor").toString() == "rgb(204, 232, 207)"; }, 5000));
    w.FReadingView->Panel()->SeWidth->setValue(24);
    // A width of 24 characters at a 20 px font gives the 480px max-width checked below: 24 × 20 =
    // 480.
    w.FReadingView->Panel()->SeSize->setValue(20);
    QVERIFY(waitUntil([&] {
        return h.js(QStringLiteral("getComputedStyle(%1).maxWidth").arg(QLatin1String(kReader))).toString() == "480px";
    }, 5000));
    QCOMPARE(w.FReadingView->Settings().style.theme, Reading::TTheme::EyeCare);
    // Turned off from the panel, as F9 does.
    w.FReadingView->Panel()->CkEnabled->setChecked(false);
    QVERIFY(waitUntil([&] { return !shown(h).present; }, 5000));
    QVERIFY(!w.FReadingView->Settings().enabled);
    QVERIFY(h.errors.isEmpty());
}

// The page's own scripts run in half-pure mode; the view is the same.
void TestReadingView::halfPureMode()
{
    LektoHarness h;
    TFLekto &w = openReading(h);
    const int before = h.completions;
    // Switching to half-pure mode reloads the current page, so the test waits for one more
    // completed load before going on.
    w.pHalfClick();
    h.waitComplete(before + 1);
    QVERIFY(!w.IsPureMode());
    QVERIFY(h.type("http://read.example.com/br/3.html"));
    const Shown s = shown(h);
    QVERIFY(s.present);
    QCOMPARE(s.title, QStringLiteral("第3章 夜雨"));
    // With the page's scripts running, the chapter still gives the same twelve paragraphs as in
    // the other tests.
    QCOMPARE(s.paragraphs.size(), 12);
    QVERIFY(h.errors.isEmpty());
}

// The macro supplies main for this test class. The moc include that follows provides the
// meta-object code that Q_OBJECT needs for a class defined in a .cpp file.
LEKTO_WEB_TEST_MAIN(TestReadingView)
#include "tst_readingview.moc"
