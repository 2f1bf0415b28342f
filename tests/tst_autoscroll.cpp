// Auto-scroll on the real engine: F7 and the keys it takes while it runs,
// its speed kept in "Lekto.ini", and the turn to the next chapter at a
// chapter's end, in the reading view and on a plain page in pure mode.
// Nothing here measures a speed or a time: the page moved, or it did not.
#include "autoscroll.h"
#include "chaptersite.h"
#include "chapterturns.h"
#include "downloadsui.h"
#include "panel.h"
#include "readingview.h"
#include "viewscroll.h"

#include <QtTest/QSignalSpy>
#include <QtWidgets/QLabel>

#include <algorithm>

using namespace ChapterSite;

namespace {

const QString kSite = QStringLiteral("http://scroll.example.com/s/");

QString page(int n)
{
    return kSite + QString::number(n) + QStringLiteral(".html");
}

// The pages of the cases below, a book of their own.
const QString kCases = QStringLiteral("http://scroll.example.com/t/");

QString casePage(int n)
{
    return kCases + QString::number(n) + QStringLiteral(".html");
}

// A chapter of `lines` paragraphs, long enough for the reading view to take
// it; its bars name the chapters around it (none after the last).
QByteArray scrollChapter(int n, int lines, bool last = false, const QByteArray &extra = {})
{
    const QByteArray c = QByteArray::number(n);
    QByteArray body = "<html><head><title>卷 第" + c + "章</title></head><body>" + extra + "<h1>第" + c + "章</h1><div id=content>";
    for (int i = 1; i <= lines; ++i)
        body += "<p>　　第" + QByteArray::number(i) + "段：夜色渐深，窗外的雨还没有停，他把书页轻轻翻过，灯下的字一行一行地亮起来。</p>";
    body += "</div><a href='" + QByteArray::number(n - 1) + ".html'>上一章</a> <a href='index.html'>目录</a>";
    if (!last)
        body += " <a href='" + QByteArray::number(n + 1) + ".html'>下一章</a>";
    return body + "</body></html>";
}

// Where the page stands: the document's, or (for the reading view) the same.
double scrollY(LektoHarness &h)
{
    return h.js(QStringLiteral("window.scrollY")).toDouble();
}

bool atBottom(LektoHarness &h)
{
    return h.js(QStringLiteral("(function(){var e=document.scrollingElement;return e.scrollTop+e.clientHeight>=e.scrollHeight-2;})()")).toBool();
}

QString shownAddress(TFLekto &w)
{
    const THtmlDocument2 *doc = w.WB1->Doc2();
    return doc ? doc->URL : QString();
}

// Whether the page goes on moving down from where it is.
bool moves(LektoHarness &h, int ms = 20000)
{
    const double from = scrollY(h);
    return waitUntil([&] { return scrollY(h) > from + 2; }, ms);
}

// The frames the loop has drawn in the page shown, oldest first.
QList<TScrollFrame> loopFrames(TFLekto &w)
{
    QList<TScrollFrame> out;
    bool done = false;
    w.WB1->Scroll().Frames([&](const QList<TScrollFrame> &f) {
        out = f;
        done = true;
    });
    waitUntil([&] { return done; }, 10000);
    return out;
}

// The largest move from one frame to the next beyond what the speed allows
// for the time between them (the loop counts at most 250 ms a frame), in
// pixels: above a pixel or two of rounding, the page jumped.
double largestJump(const QList<TScrollFrame> &frames, double speed)
{
    double worst = 0;
    for (qsizetype i = 1; i < frames.size(); ++i) {
        const double dt = std::min(frames[i].ms - frames[i - 1].ms, 250.0);
        worst = std::max(worst, frames[i].y - frames[i - 1].y - speed * dt / 1000);
    }
    return worst;
}

// Whether it stays where it is for a while.
bool staysPut(LektoHarness &h, int ms = 1000)
{
    const double at = scrollY(h);
    spin(ms);
    return scrollY(h) == at;
}

} // namespace

class TestAutoScroll : public ChapterSiteTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void speedSteps_data();
    void speedSteps();
    void startsAndStops_data();
    void startsAndStops();
    void spacePausesAndResumes();
    void speedKeysKeptInSettings();
    void textFieldKeepsItsKeys();
    void badSettingClamped_data();
    void badSettingClamped();
    void turnsAtChapterEnd_data();
    void turnsAtChapterEnd();
    void stopsWhereNothingFollows_data();
    void stopsWhereNothingFollows();
    void endsWhereNothingIsRead_data();
    void endsWhereNothingIsRead();
    void readersTurnKeepsItsState_data();
    void readersTurnKeepsItsState();
    void readersWheelIsFollowed();
    void pageLeftTakesItsLoopAlong();
    void pageCannotFakeOrStopIt_data();
    void pageCannotFakeOrStopIt();
    void readersNavigationAtTheEndWins();
    void failedTurnStops_data();
    void failedTurnStops();
    void pageStillArriving();
    void turnToChapterThatNeverCompletes();
    void boxThatScrollsIsScrolled();

private:
    // The window, its settings file written first (an empty speed: none).
    TFLekto &openWith(LektoHarness &h, const QString &speed = QString())
    {
        if (!speed.isNull()) {
            QSettings settings(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("autoScroll/speed"), speed);
        }
        TFLekto &w = h.open();
        w.resize(1100, 700);
        w.FChapterTurns->SetFetchAhead(false);
        spin(200);
        return w;
    }
    static QString hint(TFLekto &w) { return w.pHint->Caption(); }
    static QVariant keptSpeed(LektoHarness &h)
    {
        QSettings settings(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
        return settings.value(QStringLiteral("autoScroll/speed"));
    }
};

void TestAutoScroll::initTestCase()
{
    serveSites();
    // Its own script marks a page where the page's scripts run.
    const QByteArray script = "<script>document.documentElement.setAttribute('data-page-script','ran')</script>";
    FProxy.route(page(1).toLatin1(), scrollChapter(1, 30, false, script));  // about two screens
    FProxy.route(page(2).toLatin1(), scrollChapter(2, 300, false, script)); // many screens
    FProxy.route(page(3).toLatin1(), scrollChapter(3, 40, true));
    FProxy.route(page(4).toLatin1(), scrollChapter(4, 300, false, "<input id=field>"));
    FProxy.route(page(5).toLatin1(), scrollChapter(5, 30)); // its next chapter is not there
    // A page that would stop the loop, or pass for it, from its own scripts.
    FProxy.route(page(9).toLatin1(),
                 scrollChapter(9, 300, false,
                               "<div id=lektoAutoScroll>页面自己的元素</div><script>"
                               "window.lektoAutoScroll={lektoOurs:true,state:function(){return ['x',true,false,true,9];},"
                               "stop:function(){},start:function(){return 'x';}};"
                               "window.scrollTo=function(){};window.scrollBy=function(){};"
                               "setInterval(function(){dispatchEvent(new WheelEvent('wheel',{deltaY:1}));"
                               "dispatchEvent(new Event('pagehide'));dispatchEvent(new KeyboardEvent('keydown',{key:'a'}));},20);"
                               "</script>"));
    // A frame of another site named as the loop is.
    FProxy.route(page(19).toLatin1(), scrollChapter(19, 300, false, "<iframe name=lektoAutoScroll src='http://other.example.com/f.html'></iframe>"));
    FProxy.route("http://other.example.com/f.html", "<title>别处</title><p>别处的框架</p>");
    // A page that cancels every frame asked for, ours among them.
    FProxy.route(page(18).toLatin1(),
                 scrollChapter(18, 300, false,
                               "<script>setInterval(function(){var id=requestAnimationFrame(function(){});"
                               "for(var i=Math.max(0,id-500);i<=id;i++)cancelAnimationFrame(i);},20);</script>"));

    // The reader's ← at a chapter's end: the chapter before answers late.
    FProxy.route(casePage(10).toLatin1(), scrollChapter(10, 30));
    FProxy.route(casePage(9).toLatin1(), TestHttpServer::Response{200, "text/html", scrollChapter(9, 30), {}, true});
    FProxy.route(casePage(11).toLatin1(), scrollChapter(11, 30));
    // Turns that come to nothing: an answer with no page, one refused.
    FProxy.route(casePage(12).toLatin1(), scrollChapter(12, 30));
    FProxy.route(casePage(13).toLatin1(), TestHttpServer::Response{204, "text/html", {}, {}, false});
    FProxy.route(casePage(14).toLatin1(), scrollChapter(14, 30));
    FProxy.route(casePage(15).toLatin1(), scrollChapter(15, 30));
    // A page whose picture never comes, and whose text comes in two parts:
    // the rest a moment after the reader has reached the end of the first.
    FProxy.route(kCases.toLatin1() + "never.png", TestHttpServer::Response{200, "image/png", {}, {}, true});
    FProxy.route(casePage(20).toLatin1(),
                 scrollChapter(20, 30, false,
                               "<img src=never.png width=1 height=1><script>var more=false;addEventListener('scroll',function(){"
                               "var e=document.scrollingElement;if(more||e.scrollTop+e.clientHeight<e.scrollHeight-2)return;more=true;"
                               "setTimeout(function(){var c=document.getElementById('content');for(var i=0;i<60;i++){"
                               "var p=document.createElement('p');p.textContent='　　后来的段落，夜深了，雨声渐渐小了下去。';c.appendChild(p);}"
                               "document.documentElement.setAttribute('data-more','came');},1500);});</script>"));
    FProxy.route(casePage(21).toLatin1(), scrollChapter(21, 30));
    // A turn to a chapter whose picture never comes.
    FProxy.route(casePage(22).toLatin1(), scrollChapter(22, 30));
    FProxy.route(casePage(23).toLatin1(), scrollChapter(23, 300, false, "<img src=never.png width=1 height=1>"));
    // The text in a box as high as the view; the body's margins let the
    // document scroll too, a few pixels.
    {
        QByteArray box = "<html><head><title>框 第30章</title></head><body><div id=box style='height:100vh;overflow:auto'>";
        for (int i = 1; i <= 200; ++i)
            box += "<p>第" + QByteArray::number(i) + "段：框里的字，一行一行。</p>";
        FProxy.route(casePage(30).toLatin1(), box + "<a href='31.html'>下一章</a></div></body></html>");
    }
    FProxy.route(casePage(31).toLatin1(), scrollChapter(31, 30));
}

void TestAutoScroll::speedSteps_data()
{
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("faster");
    QTest::addColumn<int>("slower");
    QTest::newRow("the default") << ScrollSpeed::kDefault << 50 << 30;
    QTest::newRow("the slowest") << ScrollSpeed::kMin << 6 << ScrollSpeed::kMin;
    QTest::newRow("the fastest") << ScrollSpeed::kMax << ScrollSpeed::kMax << 500;
    QTest::newRow("between steps") << 45 << 50 << 40;
    QTest::newRow("below the slowest") << 1 << ScrollSpeed::kMin << ScrollSpeed::kMin;
    QTest::newRow("above the fastest") << 5000 << ScrollSpeed::kMax << ScrollSpeed::kMax;
}

// Each step up and down is about a quarter, and a step down undoes a step up.
void TestAutoScroll::speedSteps()
{
    QFETCH(int, speed);
    QFETCH(int, faster);
    QFETCH(int, slower);
    QCOMPARE(ScrollSpeed::Faster(speed), faster);
    QCOMPARE(ScrollSpeed::Slower(speed), slower);
    for (int s = ScrollSpeed::kMin; s < ScrollSpeed::kMax; s = ScrollSpeed::Faster(s)) {
        const int up = ScrollSpeed::Faster(s);
        QVERIFY2(up > s && up <= s * 1.34 + 1, qPrintable(QString::number(s)));
        QCOMPARE(ScrollSpeed::Slower(up), s);
    }
}

void TestAutoScroll::startsAndStops_data()
{
    QTest::addColumn<bool>("fullScreen");
    QTest::newRow("in the window") << false;
    QTest::newRow("full screen") << true;
}

// F7 starts the page moving and F7 again stops it where it is; then the
// arrows are the page's own again.
void TestAutoScroll::startsAndStops()
{
    QFETCH(bool, fullScreen);
    LektoHarness h;
    TFLekto &w = openWith(h);
    QVERIFY(w.IsPureMode());
    QVERIFY(h.type(page(2)));
    if (fullScreen) {
        w.EnterFullScreen();
        spin(500);
        QVERIFY(w.IsFullScreen());
    }
    QCOMPARE(scrollY(h), 0.0);
    press(w, Qt::Key_F7);
    QVERIFY(w.FAutoScroll->IsOn());
    QVERIFY(hint(w).startsWith(QStringLiteral("自动滚屏：每秒 40 像素")));
    // The hint line is hidden in full screen: the note over the page says it.
    QCOMPARE(w.FDownloadsUi->FDownloadNote->isVisible(), fullScreen);
    if (fullScreen)
        QCOMPARE(w.FDownloadsUi->LblDownloadNote->text(), hint(w));
    QVERIFY2(moves(h), "the page scrolls by itself");
    QVERIFY(moves(h));

    press(w, Qt::Key_F7);
    QVERIFY(!w.FAutoScroll->IsOn());
    QCOMPARE(hint(w), QStringLiteral("自动滚屏已停止"));
    QVERIFY(scrollY(h) > 0);
    QVERIFY2(staysPut(h), "stopped where it was");
    const double at = scrollY(h);
    press(w, Qt::Key_Down);
    QVERIFY2(waitUntil([&] { return scrollY(h) > at; }, 5000), "↓ scrolls the page again");
    QVERIFY(h.errors.isEmpty());
}

// Space holds the page where it is (and scrolls it no screenful), and
// Space again lets it go on from there.
void TestAutoScroll::spacePausesAndResumes()
{
    LektoHarness h;
    // Slow: what moves between two looks is the loop's few pixels, never a
    // screenful, however long the machine takes between them.
    TFLekto &w = openWith(h, QStringLiteral("5"));
    QVERIFY(h.type(page(2)));
    press(w, Qt::Key_F7);
    QVERIFY(moves(h));
    const double before = scrollY(h);
    press(w, Qt::Key_Space);
    QVERIFY(w.FAutoScroll->IsPaused());
    QVERIFY(hint(w).startsWith(QStringLiteral("自动滚屏已暂停")));
    const double paused = scrollY(h);
    QVERIFY2(paused - before < h.js("innerHeight").toDouble() / 2, "Space paged the page down as well");
    QVERIFY2(staysPut(h), "paused, it stays");

    // Held down, Space is one press: still paused, and the page not paged.
    for (int i = 0; i < 4; ++i) {
        QKeyEvent held(QEvent::KeyPress, Qt::Key_Space, Qt::NoModifier, QStringLiteral(" "), i > 0);
        QApplication::sendEvent(w.WB1->focusProxy(), &held);
    }
    QTest::keyRelease(w.WB1->focusProxy(), Qt::Key_Space);
    QVERIFY(!w.FAutoScroll->IsPaused());
    press(w, Qt::Key_Space);
    QVERIFY(w.FAutoScroll->IsPaused());
    QVERIFY2(staysPut(h), "paused, it stays");

    press(w, Qt::Key_Space);
    QVERIFY(!w.FAutoScroll->IsPaused());
    QCOMPARE(hint(w), QStringLiteral("自动滚屏：每秒 5 像素"));
    QVERIFY2(moves(h), "resumed");
    QVERIFY(scrollY(h) - paused < h.js("innerHeight").toDouble() / 2);
    QVERIFY2(largestJump(loopFrames(w), 5) < 2, "resumed with a jump");
    press(w, Qt::Key_F7);
}

// ↑ and ↓ step the speed (the page itself not scrolled by them) and the
// speed is kept for the next run of the program.
void TestAutoScroll::speedKeysKeptInSettings()
{
    LektoHarness h;
    {
        TFLekto &w = openWith(h);
        QVERIFY(!keptSpeed(h).isValid());
        QCOMPARE(w.FAutoScroll->Speed(), ScrollSpeed::kDefault);
        QVERIFY(h.type(page(2)));
        // Before it runs, the arrows are the page's.
        press(w, Qt::Key_Up);
        QCOMPARE(w.FAutoScroll->Speed(), ScrollSpeed::kDefault);

        press(w, Qt::Key_F7);
        QVERIFY(moves(h));
        press(w, Qt::Key_Space);
        const double at = scrollY(h);
        press(w, Qt::Key_Up);
        QCOMPARE(w.FAutoScroll->Speed(), 50);
        QCOMPARE(hint(w), QStringLiteral("自动滚屏：每秒 50 像素（已暂停）"));
        press(w, Qt::Key_Up);
        QCOMPARE(w.FAutoScroll->Speed(), 60);
        QVERIFY(waitUntil([&] { return keptSpeed(h).toInt() == 60; }, 10000));
        press(w, Qt::Key_Down);
        QCOMPARE(w.FAutoScroll->Speed(), 50);
        QVERIFY(waitUntil([&] { return keptSpeed(h).toInt() == 50; }, 10000));
        spin(300);
        QCOMPARE(scrollY(h), at); // neither the arrows nor the paused loop moved it
        press(w, Qt::Key_Space);
        QCOMPARE(hint(w), QStringLiteral("自动滚屏：每秒 50 像素"));
        QVERIFY(moves(h));
        // A speed not yet written when the window closes is written then.
        press(w, Qt::Key_Down);
        QCOMPARE(w.FAutoScroll->Speed(), 40);
    }
    h.window.reset();
    QCOMPARE(keptSpeed(h).toInt(), 40);
    TFLekto &again = openWith(h);
    QCOMPARE(again.FAutoScroll->Speed(), 40);
    QVERIFY(!again.FAutoScroll->IsOn()); // it never starts by itself
}

// In a text field of the page Space is a space and the arrows are the
// field's, while the page goes on scrolling.
void TestAutoScroll::textFieldKeepsItsKeys()
{
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("5")); // slow: the click finds the field where it was measured
    QVERIFY(h.type(page(4)));
    press(w, Qt::Key_F7);
    QVERIFY(moves(h));
    QVERIFY(h.mouseClick(QStringLiteral("#field"), Qt::LeftButton, false));
    QVERIFY(waitUntil([&] { return w.WB1->EditableHasFocus(); }, 5000));
    QTest::keyClick(w.WB1->focusProxy(), Qt::Key_Space);
    QTest::keyClick(w.WB1->focusProxy(), Qt::Key_Up);
    QTest::keyClick(w.WB1->focusProxy(), Qt::Key_Space);
    QVERIFY(waitUntil([&] { return h.js("document.getElementById('field').value").toString() == QStringLiteral("  "); }, 5000));
    QVERIFY(!w.FAutoScroll->IsPaused());
    QCOMPARE(w.FAutoScroll->Speed(), 5);
    QVERIFY(moves(h));
    press(w, Qt::Key_F7);
}

void TestAutoScroll::badSettingClamped_data()
{
    QTest::addColumn<QString>("kept");
    QTest::addColumn<int>("speed");
    QTest::addColumn<int>("afterUp");
    QTest::newRow("a speed between steps") << "45" << 45 << 50;
    QTest::newRow("a fraction") << "12.6" << 13 << 15;
    QTest::newRow("too slow") << "-3" << ScrollSpeed::kMin << 6;
    QTest::newRow("too fast") << "99999" << ScrollSpeed::kMax << ScrollSpeed::kMax;
    QTest::newRow("no number") << "fast" << ScrollSpeed::kDefault << 50;
    QTest::newRow("empty") << "" << ScrollSpeed::kDefault << 50;
    QTest::newRow("infinite") << "inf" << ScrollSpeed::kDefault << 50;
    QTest::newRow("not a number") << "nan" << ScrollSpeed::kDefault << 50;
}

// A speed edited by hand into something else runs within bounds, and the
// next step writes a sound one.
void TestAutoScroll::badSettingClamped()
{
    QFETCH(QString, kept);
    QFETCH(int, speed);
    QFETCH(int, afterUp);
    QCOMPARE(ScrollSpeed::FromSetting(kept), speed);
    LektoHarness h;
    TFLekto &w = openWith(h, kept);
    QCOMPARE(w.FAutoScroll->Speed(), speed);
    QVERIFY(h.type(page(2)));
    press(w, Qt::Key_F7);
    QVERIFY(moves(h));
    press(w, Qt::Key_Up);
    QCOMPARE(w.FAutoScroll->Speed(), afterUp);
    if (afterUp != speed)
        QVERIFY(waitUntil([&] { return keptSpeed(h).toInt() == afterUp; }, 10000));
    else
        QCOMPARE(hint(w), QStringLiteral("自动滚屏：每秒 600 像素（已是最快）"));
    press(w, Qt::Key_F7);
}

void TestAutoScroll::turnsAtChapterEnd_data()
{
    QTest::addColumn<bool>("reading");
    QTest::newRow("reading view") << true;
    QTest::newRow("plain page, pure mode") << false;
}

// Scrolled to the end of a chapter, it turns to the next one and scrolls
// that one from its top.
void TestAutoScroll::turnsAtChapterEnd()
{
    QFETCH(bool, reading);
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("600"));
    QVERIFY(w.IsPureMode());
    if (reading != w.FReadingView->Settings().enabled)
        w.FReadingView->Toggle();
    QVERIFY(h.type(page(1)));
    QCOMPARE(w.WB1->Reading().Shown(), reading);
    press(w, Qt::Key_F7);
    const int before = h.completions;
    QVERIFY2(waitUntil([&] { return shownAddress(w) == page(2) && h.completions > before; }, 60000),
             qPrintable(shownAddress(w)));
    QCOMPARE(w.WB1->Reading().Shown(), reading);
    QVERIFY(w.FAutoScroll->IsOn());
    QVERIFY2(moves(h), "the next chapter scrolls too");
    // Where it set out in it: its first frame there, however late this looks.
    const QList<TScrollFrame> frames = loopFrames(w);
    QVERIFY(!frames.isEmpty());
    QVERIFY2(frames.first().y < 2, qPrintable(QString::number(frames.first().y)));
    // All along with the page's own scripts off.
    QVERIFY(!h.js("document.documentElement.hasAttribute('data-page-script')").toBool());
    press(w, Qt::Key_F7);
    QVERIFY(h.errors.isEmpty());
}

void TestAutoScroll::stopsWhereNothingFollows_data()
{
    QTest::addColumn<QString>("address"); // empty: the start page
    QTest::addColumn<QString>("word");
    QTest::newRow("the last chapter") << page(3) << QStringLiteral("已到页末，没有下一章，自动滚屏已停止");
    QTest::newRow("the start page") << QString() << QStringLiteral("已到页末，自动滚屏已停止");
}

// With nothing to turn to, it scrolls to the end and stops there, saying so.
void TestAutoScroll::stopsWhereNothingFollows()
{
    QFETCH(QString, address);
    QFETCH(QString, word);
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("600"));
    if (!address.isEmpty())
        QVERIFY(h.type(address));
    const QString shown = shownAddress(w);
    const int completions = h.completions;
    press(w, Qt::Key_F7);
    QVERIFY(waitUntil([&] { return !w.FAutoScroll->IsOn(); }, 30000));
    QCOMPARE(hint(w), word);
    QVERIFY(atBottom(h));
    spin(500);
    QCOMPARE(shownAddress(w), shown);
    QCOMPARE(h.completions, completions);
}

void TestAutoScroll::endsWhereNothingIsRead_data()
{
    QTest::addColumn<int>("from");
    QTest::addColumn<bool>("toStartPage"); // else: the turn at the chapter's end
    QTest::addColumn<QString>("word");
    QTest::newRow("the next chapter cannot be opened") << 5 << false << QStringLiteral("网页没能打开，自动滚屏已停止");
    QTest::newRow("the reader goes to the start page") << 2 << true << QStringLiteral("自动滚屏已停止");
}

// Where the page that comes has nothing to read on, it ends.
void TestAutoScroll::endsWhereNothingIsRead()
{
    QFETCH(int, from);
    QFETCH(bool, toStartPage);
    QFETCH(QString, word);
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("600"));
    QVERIFY(h.type(page(from)));
    press(w, Qt::Key_F7);
    const int before = h.completions;
    if (toStartPage) {
        QVERIFY(moves(h)); // many screens: still far from its end
        w.BtnStartClick();
    }
    QVERIFY(waitUntil([&] { return h.completions > before; }, 30000));
    QVERIFY(waitUntil([&] { return !w.FAutoScroll->IsOn(); }, 5000));
    QCOMPARE(hint(w), word);
    QVERIFY(staysPut(h));
}

void TestAutoScroll::readersTurnKeepsItsState_data()
{
    QTest::addColumn<bool>("paused");
    QTest::newRow("running") << false;
    QTest::newRow("paused") << true;
}

// The reader's own turn: the next chapter scrolls from its top, or stays
// held if it was paused.
void TestAutoScroll::readersTurnKeepsItsState()
{
    QFETCH(bool, paused);
    LektoHarness h;
    TFLekto &w = openWith(h);
    QVERIFY(h.type(page(2)));
    press(w, Qt::Key_F7);
    QVERIFY(moves(h));
    if (paused)
        press(w, Qt::Key_Space);
    const int before = h.completions;
    press(w, Qt::Key_Right);
    QVERIFY(waitUntil([&] { return shownAddress(w) == page(3) && h.completions > before; }, 20000));
    QVERIFY(w.FAutoScroll->IsOn());
    QCOMPARE(w.FAutoScroll->IsPaused(), paused);
    if (paused) {
        QVERIFY2(staysPut(h), "still paused");
        QCOMPARE(scrollY(h), 0.0);
        press(w, Qt::Key_Space);
    }
    QVERIFY(moves(h));
    press(w, Qt::Key_F7);
}

// The reader's wheel moves the page while it scrolls by itself: it goes on
// from where the wheel left it, never pulled back, and keeps running.
void TestAutoScroll::readersWheelIsFollowed()
{
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("5"));
    QVERIFY(h.type(page(2)));
    press(w, Qt::Key_F7);
    QVERIFY(moves(h));
    const double before = scrollY(h);
    QWidget *surface = w.WB1->focusProxy();
    const QPoint at(200, 200);
    for (int i = 0; i < 6; ++i) {
        QWheelEvent wheel(QPointF(at), QPointF(surface->mapToGlobal(at)), QPoint(), QPoint(0, -120), Qt::NoButton,
                          Qt::NoModifier, Qt::NoScrollPhase, false);
        QApplication::sendEvent(surface, &wheel);
        spin(30);
    }
    QVERIFY2(waitUntil([&] { return scrollY(h) > before + 300; }, 5000), "the wheel scrolls the page");
    spin(1000);
    const double wheeled = scrollY(h);
    QVERIFY2(wheeled > before + 300, "pulled back to where it was before the wheel");
    QVERIFY(w.FAutoScroll->IsOn());
    QVERIFY(moves(h));
    QVERIFY(scrollY(h) > wheeled);
    press(w, Qt::Key_F7);
}

// A page left takes its loop along: coming back to it (from the engine's
// cache of pages, where it may have been kept alive) it stands still once
// auto-scroll was stopped elsewhere.
void TestAutoScroll::pageLeftTakesItsLoopAlong()
{
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("100"));
    QVERIFY(h.type(page(2)));
    press(w, Qt::Key_F7);
    QVERIFY(moves(h));
    QVERIFY(h.mouseClickLink(QStringLiteral("3.html")));
    QCOMPARE(shownAddress(w), page(3));
    QVERIFY(moves(h));
    press(w, Qt::Key_F7);
    QVERIFY(!w.FAutoScroll->IsOn());
    w.WB1->GoBack();
    QVERIFY(waitUntil([&] { return shownAddress(w) == page(2) && !w.WB1->IsLoading(); }, 20000));
    spin(300);
    QVERIFY2(staysPut(h), "the loop of a page left runs on");
    QVERIFY(!w.WB1->Scroll().Running());
}

void TestAutoScroll::pageCannotFakeOrStopIt_data()
{
    QTest::addColumn<int>("n");
    QTest::newRow("its element and variable named as ours, faked events") << 9;
    QTest::newRow("a frame of another site named as ours") << 19;
    QTest::newRow("every frame asked for cancelled") << 18;
}

// A page's own scripts (half-pure mode) neither pass for the loop nor stop
// it: its element, frame and variable of the same name, its faked events,
// its own scrollTo and scrollBy, its cancelling of frames.
void TestAutoScroll::pageCannotFakeOrStopIt()
{
    QFETCH(int, n);
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("100"));
    w.pHalfClick();
    QVERIFY(!w.IsPureMode());
    QVERIFY(h.type(page(n)));
    if (n == 9)
        QVERIFY(h.js("document.getElementById('lektoAutoScroll')!==null").toBool());
    press(w, Qt::Key_F7);
    QVERIFY(moves(h));
    spin(1500); // looks taken meanwhile would have heard of a faked end
    QVERIFY(w.FAutoScroll->IsOn());
    QVERIFY(w.WB1->Scroll().Running());
    QCOMPARE(shownAddress(w), page(n));
    QVERIFY(moves(h));
    QVERIFY(moves(h));
    press(w, Qt::Key_F7);
    QVERIFY(h.errors.isEmpty());
}

// At a chapter's end the reader goes elsewhere (←) and the page asked for
// is slow to come: the old page, still shown, turns nothing meanwhile.
void TestAutoScroll::readersNavigationAtTheEndWins()
{
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("600"));
    QVERIFY(h.type(casePage(10)));
    press(w, Qt::Key_F7);
    press(w, Qt::Key_Space);
    QVERIFY(w.FAutoScroll->IsPaused());
    QVERIFY(!atBottom(h));
    press(w, Qt::Key_Left);
    QVERIFY(waitUntil([&] { return !requestsFor(casePage(9)).isEmpty(); }, 10000));
    QSignalSpy turns(w.FAutoScroll, &TAutoScroll::turnWanted);
    press(w, Qt::Key_Space); // goes on in the page still shown, to its end
    QVERIFY(!w.FAutoScroll->IsPaused());
    QVERIFY(waitUntil([&] { return atBottom(h); }, 30000));
    spin(3000); // the view's height past the end, and looks at it
    qDebug() << "DBG" << w.FAutoScroll->IsOn() << hint(w) << w.WB1->Scroll().Running() << h.js("window.lektoAutoScroll.state()") << w.WB1->Doc2()->chapter.next;
    for (auto &r : FProxy.requests()) qDebug() << "REQ" << r.target;
    QCOMPARE(turns.count(), 0);
    QVERIFY2(requestsFor(casePage(11)).isEmpty(), "the end turned to the next chapter in place of the reader's way");
    QCOMPARE(shownAddress(w), casePage(10));
    QVERIFY(w.WB1->IsLoading());
    QVERIFY(w.FAutoScroll->IsOn());
    press(w, Qt::Key_F7);
}

void TestAutoScroll::failedTurnStops_data()
{
    QTest::addColumn<int>("n");
    QTest::addColumn<bool>("refused");
    QTest::newRow("an answer with no page") << 12 << false;
    QTest::newRow("refused before it sets out") << 14 << true;
}

// A turn that sets out and comes to nothing ends auto-scroll, saying so,
// rather than leave it on with nothing moving.
void TestAutoScroll::failedTurnStops()
{
    QFETCH(int, n);
    QFETCH(bool, refused);
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("600"));
    QVERIFY(h.type(casePage(n)));
    ChapterSite::Navigations navigations;
    navigations.cancel = refused;
    navigations.watch(w);
    press(w, Qt::Key_F7);
    QVERIFY(waitUntil([&] { return !w.FAutoScroll->IsOn(); }, 60000));
    QCOMPARE(hint(w), QStringLiteral("没能翻到下一章，自动滚屏已停止"));
    QCOMPARE(navigations.count(casePage(n + 1)), 1);
    QCOMPARE(shownAddress(w), casePage(n));
    QVERIFY(!w.WB1->Scroll().Running());
}

// A page still arriving: the loop waits at the end of what has come and
// goes on smoothly when more comes, never by the time it waited; and a
// page that never completes (its picture never comes) turns once nothing
// more has come for a while.
void TestAutoScroll::pageStillArriving()
{
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("600"));
    w.pHalfClick();
    if (w.FReadingView->Settings().enabled)
        w.FReadingView->Toggle();
    w.EdUrl->setText(casePage(20));
    w.BtnGo->click();
    QVERIFY(waitUntil([&] { return h.js("document.getElementById('content')!==null&&!!document.querySelector('a[href=\"21.html\"]')").toBool(); }, 20000));
    QVERIFY(w.WB1->IsLoading());
    const int completions = h.completions;
    press(w, Qt::Key_F7);
    QVERIFY(waitUntil([&] { return h.js("document.documentElement.getAttribute('data-more')").toString() == QStringLiteral("came"); }, 30000));
    QVERIFY(moves(h)); // into what came
    QVERIFY2(largestJump(loopFrames(w), 600) < 2, "it jumped by the time it waited for the rest");
    QCOMPARE(h.completions, completions);
    QVERIFY(waitUntil([&] { return shownAddress(w) == casePage(21); }, 60000));
    QVERIFY(w.FAutoScroll->IsOn());
    QVERIFY(waitUntil([&] { return h.completions > completions; }, 20000));
    QVERIFY(moves(h));
    press(w, Qt::Key_F7);
}

// The chapter turned to never completes (its picture never comes): it is
// scrolled all the same, once it is shown.
void TestAutoScroll::turnToChapterThatNeverCompletes()
{
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("600"));
    w.pHalfClick(); // pictures load
    if (w.FReadingView->Settings().enabled)
        w.FReadingView->Toggle();
    QVERIFY(h.type(casePage(22)));
    const int completions = h.completions;
    press(w, Qt::Key_F7);
    QVERIFY(waitUntil([&] { return shownAddress(w) == casePage(23); }, 60000));
    QVERIFY(waitUntil([&] { return h.js("!!document.querySelector('a[href=\"24.html\"]')").toBool(); }, 20000));
    QVERIFY(moves(h));
    QVERIFY(w.FAutoScroll->IsOn());
    QCOMPARE(h.completions, completions);
    QVERIFY(w.WB1->IsLoading());
    press(w, Qt::Key_F7);
}

// Text in a box of its own, as high as the view, is what scrolls, though
// the document around it scrolls a few pixels too; it turns at the box's end.
void TestAutoScroll::boxThatScrollsIsScrolled()
{
    LektoHarness h;
    TFLekto &w = openWith(h, QStringLiteral("100"));
    if (w.FReadingView->Settings().enabled)
        w.FReadingView->Toggle();
    QVERIFY(h.type(casePage(30)));
    QVERIFY(h.js("document.scrollingElement.scrollHeight>innerHeight").toBool());
    QVERIFY(!w.WB1->Reading().Shown());
    press(w, Qt::Key_F7);
    const auto inBox = [&] { return h.js("document.getElementById('box')?document.getElementById('box').scrollTop:-1").toDouble(); };
    QVERIFY2(waitUntil([&] { return inBox() > 50; }, 20000), qPrintable(shownAddress(w)));
    QCOMPARE(shownAddress(w), casePage(30));
    QVERIFY(w.FAutoScroll->IsOn());
    press(w, Qt::Key_F7);
}

LEKTO_WEB_TEST_MAIN(TestAutoScroll)
#include "tst_autoscroll.moc"
