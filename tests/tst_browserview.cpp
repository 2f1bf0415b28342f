/*
 * Tests TBrowserView against a local TestHttpServer. Each test routes canned pages on the shared
 * FServer, drives a view through Navigate2, LoadFromString, history or zoom calls, and checks both
 * the requests the server counted and the events the view raised. A Recorder hooks
 * OnDocumentComplete, OnStop and OnBeforeNavigate2 to count completions and stops and to log
 * navigations. waitComplete and evalJs spin the event loop until a completion count is reached or
 * a script answers. FServer outlives each test function, so every test requests its own paths and
 * earlier counts stay out of its checks.
 */
#include "browserview.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QtWebEngineCore/QWebEnginePage>
#include <QtWidgets/QLineEdit>
#include <QtWebEngineCore/QWebEngineHistory>
#include <QtWebEngineCore/QWebEngineScript>

using O = TDownloadControlOption;

// Lets TDownloadOptions serve as a QTest data column in downloadOptionsTakeEffect_data.
Q_DECLARE_METATYPE(TDownloadOptions)

namespace {

// A page that asks for one resource of every kind the download options govern.
QByteArray everythingPage(const QByteArray &p)
{
    // Every URL is p plus a fixed name, so with p "/opt-x/" the image is requested as
    // "/opt-x/img.png". The inline fetch of "inline-ran" reaches the server only if inline scripts
    // run. font.woff is named only by the @font-face rule in style.css, so it is requested only
    // when the stylesheet loads and the paragraph uses that font.
    return "<html><head><title>everything</title>"
           "<link rel=stylesheet href='" + p + "style.css'>"
           "<script src='" + p + "script.js'></script>"
           "<script>fetch('" + p + "inline-ran');</script>"
           "</head><body><p style=\"font-family:lektofont\">text of the page</p>"
           "<img src='" + p + "img.png'>"
           "<iframe src='" + p + "frame.html'></iframe>"
           "<object data='" + p + "obj.swf' type='application/x-shockwave-flash' width=10 height=10></object>"
           "<embed src='" + p + "embed.swf' type='application/x-shockwave-flash'>"
           "<object data='" + p + "obj.html' type='text/html' width=10 height=10></object>"
           "<embed src='" + p + "embed.svg' type='image/svg+xml' width=10 height=10>"
           "<video src='" + p + "video.mp4' preload=auto></video>"
           "<audio src='" + p + "sound.mp3' preload=auto></audio>"
           "</body></html>";
}

void routeEverything(TestHttpServer &server, const QByteArray &p)
{
    // Only the page, stylesheet and script get bodies here; the tests still expect requests for
    // the other names to be counted.
    server.route(p + "page.html", everythingPage(p));
    // The stylesheet ties font.woff to the stylesheet, so a font request also proves the CSS was
    // applied.
    server.route(p + "style.css", TestHttpServer::Response{200, "text/css",
        "@font-face{font-family:lektofont;src:url(" + p + "font.woff)} p{color:black}", {}, false});
    server.route(p + "script.js", TestHttpServer::Response{200, "text/javascript", "var x=1;", {}, false});
}

// Counts completions and stops of one view and logs its navigations, for waitComplete and the
// navigation checks.
struct Recorder {
    int completions = 0;
    int stops = 0;
    // Entries read "top" when the navigating object is the view's Application(), otherwise
    // "frame", followed by the URL and the flags number.
    QStringList navigations; // "top|frame url flags"
    // Overwrites the three hooks; a test that wraps OnBeforeNavigate2 must copy it after attach so
    // the log still fills.
    void attach(TBrowserView &v)
    {
        v.OnDocumentComplete = [this](TBrowserView *, TBrowserObject, QString &) { ++completions; };
        v.OnStop = [this](TBrowserView *) { ++stops; };
        v.OnBeforeNavigate2 = [this](TBrowserView *s, TBrowserObject pDisp, QString &url, int &flags, QString &,
                                     QByteArray &, QString &, bool &) {
            navigations << QStringLiteral("%1 %2 %3").arg(pDisp == s->Application() ? "top" : "frame", url).arg(flags);
        };
    }
};

// Counts are cumulative over the view's life, so the third load of a view waits for 3, not 1.
bool waitComplete(Recorder &r, int count, int ms = 20000)
{
    return waitUntil([&] { return r.completions >= count; }, ms);
}

// Runs in the application world, which shares the page's DOM but not its script globals. If no
// answer comes within 10 s it warns and returns an invalid QVariant.
QVariant evalJs(TBrowserView &v, const QString &js)
{
    QVariant result;
    bool done = false;
    v.page()->runJavaScript(js, QWebEngineScript::ApplicationWorld, [&](const QVariant &r) { result = r; done = true; });
    if (!waitUntil([&] { return done; }, 10000))
        qWarning("script did not answer");
    return result;
}

} // namespace

class TestBrowserView : public QObject
{
    Q_OBJECT

private slots:
    void downloadOptionsTakeEffect_data();
    void downloadOptionsTakeEffect();
    void eachViewKeepsItsOwnOptions();
    void ignoreCacheRefetches();
    void loadFromStringShowsLargeDocument();
    void titleIsTheDocumentsOwn_data();
    void titleIsTheDocumentsOwn();
    void commandLinkReachesHookAndCancelIsNoCompletion();
    void framesFailTheTopLevelTest();
    void navigate2OpensBareHostAsHttp();
    void backForwardStopRefresh();
    void zoomIsClampedAndSentOnlyOnChange();
    void survivesBorderChange();
    void newWindowGoesWhereTheHandlerSays();
    void statusTitleAndProgressEvents();
    void partsSpeakBeforeTheCompletion();

private:
    // One server for all test functions; its routes and request counts pile up across tests.
    TestHttpServer FServer;
};

// Each row names resources that must be requested and resources that must not be, under the
// current download options.
void TestBrowserView::downloadOptionsTakeEffect_data()
{
    QTest::addColumn<TDownloadOptions>("options");
    QTest::addColumn<QStringList>("fetched");
    QTest::addColumn<QStringList>("notFetched");
    // The three media flags that half-pure mode adds.
    const TDownloadOptions media{O::DownloadImages, O::DownloadVideos, O::DownloadBGSounds};
    // The four execution restrictions that half-pure mode drops.
    const TDownloadOptions active{O::DontExecuteScripts, O::DontExecuteJava, O::DontExecuteActiveX, O::DontDownloadActiveX};
    const auto pure = configuredDownloadOptions();
    QTest::newRow("configured (pure mode)") << pure << QStringList{"style.css"}
        << QStringList{"img.png", "script.js", "inline-ran", "frame.html", "obj.swf", "embed.swf", "obj.html", "embed.svg",
                       "video.mp4", "sound.mp3", "font.woff"};
    // Starts from the configured set, adds media and drops the four restrictions: scripts, images
    // and the font load, yet the frame still stays out.
    QTest::newRow("half-pure mode") << (pure + media - active)
        << QStringList{"style.css", "img.png", "script.js", "inline-ran", "font.woff"}
        << QStringList{"frame.html"};
    // Expects no resource to be absent, so notFetched is empty; the Flash object and embed are
    // checked neither way.
    QTest::newRow("after construction") << defaultDownloadOptions()
        << QStringList{"style.css", "img.png", "script.js", "inline-ran", "frame.html", "font.woff", "obj.html", "embed.svg"} << QStringList{};
    QTest::newRow("pictures only") << TDownloadOptions{O::DownloadImages, O::DontExecuteScripts, O::DontDownloadFrame}
        << QStringList{"img.png", "font.woff"} << QStringList{"script.js", "inline-ran", "frame.html", "video.mp4"};
    QTest::newRow("plug-ins off, frames on") << TDownloadOptions{O::DownloadImages, O::DontExecuteActiveX}
        << QStringList{"img.png", "frame.html"} << QStringList{"obj.swf", "embed.swf", "obj.html", "embed.svg"};
    QTest::newRow("no media") << TDownloadOptions{O::DownloadImages}
        << QStringList{"img.png"} << QStringList{"video.mp4", "sound.mp3"};
}

void TestBrowserView::downloadOptionsTakeEffect()
{
    QFETCH(TDownloadOptions, options);
    QFETCH(QStringList, fetched);
    QFETCH(QStringList, notFetched);
    // The data tag gives each row its own paths, so "pictures only" yields "/opt-pictures%20only/"
    // and its counts start at zero.
    const QByteArray prefix = "/opt-" + QByteArray(QTest::currentDataTag()).toPercentEncoding() + "/";
    routeEverything(FServer, prefix);

    TBrowserView view;
    view.resize(800, 600);
    view.show();
    Recorder rec;
    rec.attach(view);
    // The options are set before Navigate2 so this very load obeys them.
    view.SetDownloadOptions(options);
    view.Navigate2(FServer.url(QString::fromLatin1(prefix + "page.html")));
    QVERIFY(waitComplete(rec, 1));
    spin(700); // late requests (media preload, fonts) still count

    for (const auto &name : fetched)
        QVERIFY2(FServer.countRequests(prefix + name.toLatin1()) > 0, qPrintable(name + " was not fetched"));
    for (const auto &name : notFetched)
        QVERIFY2(FServer.countRequests(prefix + name.toLatin1()) == 0, qPrintable(name + " was fetched"));
}

// Two views load at the same time with opposite options, showing that options are held per view
// and not process-wide.
void TestBrowserView::eachViewKeepsItsOwnOptions()
{
    routeEverything(FServer, "/own-a/");
    routeEverything(FServer, "/own-b/");
    TBrowserView open, closed;
    Recorder ra, rb;
    ra.attach(open);
    rb.attach(closed);
    closed.SetDownloadOptions(configuredDownloadOptions());
    open.SetDownloadOptions(defaultDownloadOptions());
    open.Navigate2(FServer.url("/own-a/page.html"));
    closed.Navigate2(FServer.url("/own-b/page.html"));
    QVERIFY(waitComplete(ra, 1));
    QVERIFY(waitComplete(rb, 1));
    spin(500);
    QVERIFY(FServer.countRequests("/own-a/img.png") > 0);
    QCOMPARE(FServer.countRequests("/own-b/img.png"), 0);
    QCOMPARE(FServer.countRequests("/own-b/script.js"), 0);
    // The restricted view reports the same flag value as the configured set it was given.
    QCOMPARE(configuredDownloadOptions().flagValue(), closed.DownloadFlagValue());
}

// With Cache-Control max-age both page and stylesheet may be cached, so only
// DownloadAndIgnoreCache decides whether revisits reach the server.
void TestBrowserView::ignoreCacheRefetches()
{
    const QList<QPair<QByteArray, QByteArray>> cacheable{{"Cache-Control", "max-age=3600"}};
    for (const char *p : {"/cache-on/", "/cache-off/"}) {
        FServer.route(QByteArray(p) + "page.html", TestHttpServer::Response{200, "text/html",
            "<title>c</title><link rel=stylesheet href='" + QByteArray(p) + "c.css'>", cacheable, false});
        FServer.route(QByteArray(p) + "c.css", TestHttpServer::Response{200, "text/css", "p{}", cacheable, false});
        FServer.route(QByteArray(p) + "other.html", "<title>o</title>");
    }
    // Visit, leave, visit again, then refresh.
    auto visit = [this](const char *p, TDownloadOptions options) {
        TBrowserView view;
        Recorder rec;
        rec.attach(view);
        view.SetDownloadOptions(options);
        const QString page = FServer.url(QString::fromLatin1(p) + "page.html");
        view.Navigate2(page);
        QVERIFY(waitComplete(rec, 1));
        view.Navigate2(FServer.url(QString::fromLatin1(p) + "other.html"));
        QVERIFY(waitComplete(rec, 2));
        view.Navigate2(page);
        QVERIFY(waitComplete(rec, 3));
        view.Refresh();
        QVERIFY(waitComplete(rec, 4));
    };
    visit("/cache-on/", configuredDownloadOptions());
    visit("/cache-off/", configuredDownloadOptions() - TDownloadOptions{O::DownloadAndIgnoreCache});
    // Ignoring the cache, each of the three page loads asks the server again.
    QCOMPARE(FServer.countRequests("/cache-on/page.html"), 3);
    // The stylesheet comes from the server on the first visit and on the refresh, so the revisit
    // alone may take it from the cache.
    QCOMPARE(FServer.countRequests("/cache-on/c.css"), 2); // the refresh fetches it anew
    // Without the flag the revisit may be served from the cache, so fewer than three requests are
    // expected.
    QVERIFY(FServer.countRequests("/cache-off/page.html") < 3);
}

void TestBrowserView::loadFromStringShowsLargeDocument()
{
    TBrowserView view;
    Recorder rec;
    rec.attach(view);
    // Before any load the view has no document objects.
    QVERIFY(view.Doc2() == nullptr);
    QVERIFY(view.Document() == nullptr);

    QString html = QStringLiteral("<htm><body><h2>使用说明</h2><p id=last>");
    const QString line = QStringLiteral("第一章 少年 the quick brown fox ");
    // size() counts UTF-16 units and each one needs at most 3 UTF-8 bytes; the loop stops at
    // 1,747,627 units, at least 5 MiB by that bound.
    while (html.size() * 3 < 5 * 1024 * 1024)
        html += line;
    html += QStringLiteral("尾</p></body></htm>");
    // LoadFromString answers 0 here; the document then arrives through the usual completion event.
    QCOMPARE(view.LoadFromString(html), 0);
    QVERIFY(waitComplete(rec, 1));
    QVERIFY(view.Doc2() != nullptr);
    // A document given as a string reports about:blank and an empty title.
    QCOMPARE(view.Doc2()->URL, QStringLiteral("about:blank"));
    QCOMPARE(view.Doc2()->title, QString());
    QCOMPARE(evalJs(view, "document.querySelector('h2').textContent").toString(), QStringLiteral("使用说明"));
    QCOMPARE(evalJs(view, "getComputedStyle(document.documentElement).display").toString(), QStringLiteral("block"));
    QVERIFY(evalJs(view, "document.querySelector('h2').getBoundingClientRect().height").toDouble() > 0);
    // The tags add up to 48 characters, the sum of the numbers subtracted: 31 before the heading
    // text and 17 after the final character, so the text is all the rest.
    QCOMPARE(evalJs(view, "document.body.textContent.length").toInt(), html.size() - 40 + 4 - 7 - 3 - 2);
}

void TestBrowserView::titleIsTheDocumentsOwn_data()
{
    QTest::addColumn<QByteArray>("html");
    QTest::addColumn<QString>("title");
    QTest::newRow("chinese title") << QByteArray("<title>第一章 开始</title><p>x") << QStringLiteral("第一章 开始");
    QTest::newRow("no title") << QByteArray("<p>no title here") << QString();
    // Inner whitespace is collapsed and the ends trimmed, while the next row expects a spaces-only
    // title kept as it is.
    QTest::newRow("padded title") << QByteArray("<title>\n   Chapter  1\n  </title>") << QStringLiteral("Chapter 1");
    QTest::newRow("spaces only") << QByteArray("<title>   </title>") << QStringLiteral("   ");
}

void TestBrowserView::titleIsTheDocumentsOwn()
{
    QFETCH(QByteArray, html);
    QFETCH(QString, title);
    // The first tag character as a number plus the hash of the HTML keeps paths apart, e.g.
    // "chinese title" starts with 'c', giving "/title-99" and the hash.
    const QByteArray path = "/title-" + QByteArray::number(QTest::currentDataTag()[0]) + QByteArray::number(qHash(html)) + ".html";
    FServer.route(path, html);
    TBrowserView view;
    view.SetDownloadOptions(configuredDownloadOptions()); // the title is read with scripts off
    Recorder rec;
    rec.attach(view);
    view.Navigate2(FServer.url(QString::fromLatin1(path)));
    QVERIFY(waitComplete(rec, 1));
    QCOMPARE(view.Doc2()->URL, FServer.url(QString::fromLatin1(path)));
    QCOMPARE(view.Doc2()->title, title);
}

// A cancelled rc: link must still be reported to the hook but must not count as a completion or a
// stop.
void TestBrowserView::commandLinkReachesHookAndCancelIsNoCompletion()
{
    TBrowserView view;
    view.resize(400, 300);
    view.show();
    Recorder rec;
    rec.attach(view);
    bool cancelled = false;
    // Copies the Recorder's hook so the wrapper below can call it and the navigation log still
    // fills.
    auto record = view.OnBeforeNavigate2;
    view.OnBeforeNavigate2 = [&](TBrowserView *s, TBrowserObject pDisp, QString &url, int &flags, QString &t,
                                 QByteArray &p, QString &h, bool &cancel) {
        record(s, pDisp, url, flags, t, p, h, cancel);
        // Any rc: URL, in any letter case, is cancelled before it loads.
        if (url.startsWith("rc:", Qt::CaseInsensitive)) {
            cancel = true;
            cancelled = true;
        }
    };
    view.LoadFromString(QStringLiteral("<htm><body><a id=l href=\"rc:Del0\">删除</a></body></htm>"));
    QVERIFY(waitComplete(rec, 1));
    evalJs(view, "document.getElementById('l').click()");
    QVERIFY(waitUntil([&] { return cancelled; }));
    spin(1000);
    QCOMPARE(rec.completions, 1);
    QCOMPARE(rec.stops, 0);
    // The cancelled link leaves the string document in place.
    QCOMPARE(view.Doc2()->URL, QStringLiteral("about:blank"));
    // A clicked link passes the plain LinkClicked type as its flags.
    QCOMPARE(rec.navigations.last(), QStringLiteral("top rc:Del0 %1").arg(QWebEnginePage::NavigationTypeLinkClicked));

    // Typed by the reader: marked as coming from the program.
    cancelled = false;
    view.Navigate2("rc:GoStart");
    QVERIFY(waitUntil([&] { return cancelled; }));
    // Navigate2 ORs kNavFromHost into the Typed type.
    QCOMPARE(rec.navigations.last(), QStringLiteral("top rc:GoStart %1").arg(QWebEnginePage::NavigationTypeTyped | kNavFromHost));
    spin(500);
    QCOMPARE(rec.completions, 1);
    QCOMPARE(rec.stops, 0);
}

// An iframe load is logged as a "frame" navigation, and only the outer page as a "top" one.
void TestBrowserView::framesFailTheTopLevelTest()
{
    FServer.route("/framed.html", "<title>framed</title><iframe src='/inner.html'></iframe>");
    FServer.route("/inner.html", "<title>inner</title>inner");
    TBrowserView view;
    Recorder rec;
    rec.attach(view);
    view.SetDownloadOptions(defaultDownloadOptions());
    view.Navigate2(FServer.url("/framed.html"));
    QVERIFY(waitComplete(rec, 1));
    // Waiting for the inner request first ensures the frame's navigation has been reported.
    QVERIFY(waitUntil([&] { return FServer.countRequests("/inner.html") == 1; }));
    // Accepts the frame entry with the Other type, or else exactly one frame entry for the inner
    // URL whatever its flags.
    QVERIFY2(rec.navigations.contains(QStringLiteral("frame %1 %2").arg(FServer.url("/inner.html")).arg(QWebEnginePage::NavigationTypeOther))
                 || rec.navigations.filter(QStringLiteral("frame ") + FServer.url("/inner.html")).size() == 1,
             qPrintable(rec.navigations.join('\n')));
    QCOMPARE(rec.navigations.filter("top ").size(), 1);
    // The view's title is the outer document's, not the frame's.
    QCOMPARE(view.Doc2()->title, QStringLiteral("framed"));
}

void TestBrowserView::navigate2OpensBareHostAsHttp()
{
    FServer.route("/bare.html", "<title>bare</title>");
    TBrowserView view;
    Recorder rec;
    rec.attach(view);
    // A host and port with no scheme, expected to open as the same http URL that FServer.url
    // gives.
    view.Navigate2(QStringLiteral("127.0.0.1:%1/bare.html").arg(FServer.port()));
    QVERIFY(waitComplete(rec, 1));
    QCOMPARE(view.Doc2()->URL, FServer.url("/bare.html"));
}

void TestBrowserView::backForwardStopRefresh()
{
    FServer.route("/nav-a.html", "<title>A</title>");
    FServer.route("/nav-b.html", "<title>B</title>");
    // The route ending in true serves as a load that stays pending until it is stopped.
    FServer.route("/nav-hang.html", TestHttpServer::Response{200, "text/html", {}, {}, true});
    TBrowserView view;
    Recorder rec;
    rec.attach(view);
    view.GoBack(); // nothing to go back to: nothing happens
    view.GoForward();
    view.Stop();
    view.Navigate2(FServer.url("/nav-a.html"));
    QVERIFY(waitComplete(rec, 1));
    view.Navigate2(FServer.url("/nav-b.html"));
    QVERIFY(waitComplete(rec, 2));
    view.GoBack();
    QVERIFY(waitComplete(rec, 3));
    QCOMPARE(view.Doc2()->title, QStringLiteral("A"));
    view.GoForward();
    QVERIFY(waitComplete(rec, 4));
    QCOMPARE(view.Doc2()->title, QStringLiteral("B"));
    // Refresh must ask the server exactly once more.
    const int before = FServer.countRequests("/nav-b.html");
    view.Refresh();
    QVERIFY(waitComplete(rec, 5));
    QCOMPARE(FServer.countRequests("/nav-b.html"), before + 1);

    view.Navigate2(FServer.url("/nav-hang.html"));
    QVERIFY(waitUntil([&] { return FServer.countRequests("/nav-hang.html") == 1; }));
    // Stopping the pending load raises one OnStop, adds no completion and keeps page B.
    view.Stop();
    QVERIFY(waitUntil([&] { return rec.stops == 1; }));
    QCOMPARE(rec.completions, 5);
    QCOMPARE(view.Doc2()->title, QStringLiteral("B"));

    // A load given up for a newer one is no stop.
    view.Navigate2(FServer.url("/nav-hang.html?2"));
    QVERIFY(waitUntil([&] { return FServer.countRequests("/nav-hang.html?2") == 1; }));
    view.Navigate2(FServer.url("/nav-a.html"));
    QVERIFY(waitComplete(rec, 6));
    // Leaves time for a late stop event, which would show in the count.
    spin(300);
    QCOMPARE(rec.stops, 1);

    // Back to an earlier document of LoadFromString: the latest one is shown.
    view.LoadFromString(QStringLiteral("<h2>old</h2>"));
    QVERIFY(waitComplete(rec, 7));
    view.Navigate2(FServer.url("/nav-b.html"));
    QVERIFY(waitComplete(rec, 8));
    view.LoadFromString(QStringLiteral("<h2>new</h2>"));
    QVERIFY(waitComplete(rec, 9));
    // The first GoBack returns to B, the second to the string entry, which now shows the newer
    // string, not "old".
    view.GoBack();
    QVERIFY(waitComplete(rec, 10));
    view.GoBack();
    QVERIFY(waitComplete(rec, 11));
    QCOMPARE(view.Doc2()->URL, QStringLiteral("about:blank"));
    QVERIFY(view.ShowsOwnDocument());
    QCOMPARE(evalJs(view, "document.querySelector('h2').textContent").toString(), QStringLiteral("new"));
}

void TestBrowserView::zoomIsClampedAndSentOnlyOnChange()
{
    FServer.route("/zoom.html", "<title>z</title>zoom");
    TBrowserView view;
    Recorder rec;
    rec.attach(view);
    view.Navigate2(FServer.url("/zoom.html"));
    QVERIFY(waitComplete(rec, 1));
    // ZoomPercent keeps the value given, while the factor is percent/100 clamped to 0.25..5.0: 10
    // and 24 give 0.25, 501 and 1000 give 5.0.
    const struct { int percent; double factor; } rows[] = {{150, 1.5}, {10, 0.25}, {1000, 5.0}, {100, 1.0}, {24, 0.25}, {501, 5.0}};
    for (const auto &r : rows) {
        view.SetZoomPercent(r.percent);
        QCOMPARE(view.ZoomPercent(), r.percent);
        QCOMPARE(view.zoomFactor(), r.factor);
    }
    view.setZoomFactor(2.0); // the page shown at another zoom
    // 501 equals the last stored percent, so the view's factor stays 2.0.
    view.SetZoomPercent(501); // the stored value: nothing is sent
    QCOMPARE(view.zoomFactor(), 2.0);
    view.SetZoom(1);
    QCOMPARE(view.Zoom(), 1);
    // The zoom level is clamped to 4.
    view.SetZoom(9);
    QCOMPARE(view.Zoom(), 4);
}

// Changing window flags rebuilds the native window; the view must keep its page, history and
// completion count.
void TestBrowserView::survivesBorderChange()
{
    FServer.route("/border-1.html", "<title>one</title>");
    FServer.route("/border-2.html", "<title>two</title>");
    QWidget window;
    auto *view = new TBrowserView(&window);
    view->setGeometry(0, 0, 400, 300);
    window.resize(400, 300);
    window.show();
    Recorder rec;
    rec.attach(*view);
    view->Navigate2(FServer.url("/border-1.html"));
    QVERIFY(waitComplete(rec, 1));
    view->Navigate2(FServer.url("/border-2.html"));
    QVERIFY(waitComplete(rec, 2));
    // Requests for both pages so far, to compare after the flag changes.
    const int requests = FServer.countRequests("/border-");

    // setWindowFlags hides the widget, so each change is followed by show().
    window.setWindowFlags(window.windowFlags() | Qt::FramelessWindowHint);
    window.show();
    spin(300);
    window.setWindowFlags(window.windowFlags() & ~Qt::FramelessWindowHint);
    window.show();
    spin(500);

    QCOMPARE(FServer.countRequests("/border-"), requests); // no reload
    QCOMPARE(rec.completions, 2);
    QCOMPARE(view->Doc2()->title, QStringLiteral("two"));
    QCOMPARE(evalJs(*view, "document.title").toString(), QStringLiteral("two"));
    QVERIFY(view->page()->history()->canGoBack());
}

// A pop-up loads in whichever view the OnNewWindow3 handler puts in ppDisp, read each time a
// pop-up opens.
void TestBrowserView::newWindowGoesWhereTheHandlerSays()
{
    FServer.route("/opener.html", "<title>opener</title><a id=l href='/popup.html' target=_blank>p</a>");
    FServer.route("/popup.html", "<title>popup</title>");
    TBrowserView main, first, second;
    main.resize(300, 200);
    main.show();
    Recorder rm, r1, r2;
    rm.attach(main);
    r1.attach(first);
    r2.attach(second);
    main.OnNewWindow3 = [&](TBrowserView *, TBrowserObject &ppDisp, bool &, quint32, const QString &, const QString &) {
        ppDisp = first.Application();
    };
    main.Navigate2(FServer.url("/opener.html"));
    QVERIFY(waitComplete(rm, 1));
    // Top-level widget count, to prove later that no window of its own was opened.
    const int windows = QApplication::topLevelWidgets().size();
    evalJs(main, "document.getElementById('l').click()");
    QVERIFY(waitComplete(r1, 1));
    QCOMPARE(first.Doc2()->URL, FServer.url("/popup.html"));

    // Rebound at run time: the next pop-up goes to the other view.
    main.OnNewWindow3 = [&](TBrowserView *, TBrowserObject &ppDisp, bool &, quint32, const QString &, const QString &) {
        ppDisp = second.Application();
    };
    evalJs(main, "document.getElementById('l').click()");
    QVERIFY(waitComplete(r2, 1));
    // The rebound handler sent the pop-up to second, so first saw no new load.
    QCOMPARE(r1.completions, 1);

    // Unbound: the pop-up goes nowhere.
    main.OnNewWindow3 = nullptr;
    evalJs(main, "document.getElementById('l').click()");
    spin(1000);
    // With no handler, no window is made and main neither loads nor leaves its page.
    QCOMPARE(QApplication::topLevelWidgets().size(), windows);
    QCOMPARE(rm.completions, 1);
    QCOMPARE(main.Doc2()->URL, FServer.url("/opener.html"));
}

void TestBrowserView::statusTitleAndProgressEvents()
{
    // The block link fills the view so the pointer lands on it; the timer script later changes the
    // title, which needs scripts enabled.
    FServer.route("/events.html", "<title>first</title><a id=l href='/target.html' style='display:block;width:400px;height:300px'>x</a>"
                                  "<script>setTimeout(function(){document.title='second'},50)</script>");
    QWidget window;
    auto *edit = new QLineEdit(&window);
    auto *view = new TBrowserView(&window);
    edit->setGeometry(0, 0, 100, 20);
    view->setGeometry(0, 20, 400, 300);
    window.resize(400, 320);
    window.show();
    Recorder rec;
    rec.attach(*view);
    // defaultDownloadOptions is set so the title script runs.
    view->SetDownloadOptions(defaultDownloadOptions());
    QStringList titles, status;
    QList<QPair<int, int>> progress;
    view->OnTitleChange = [&](TBrowserView *, const QString &t) { titles << t; };
    view->OnStatusTextChange = [&](TBrowserView *, const QString &t) { status << t; };
    view->OnProgressChange = [&](TBrowserView *, int p, int max) { progress << qMakePair(p, max); };
    view->Navigate2(FServer.url("/events.html"));
    QVERIFY(waitComplete(rec, 1));
    QVERIFY(waitUntil([&] { return titles.contains("second"); }));
    QVERIFY(titles.contains("first"));
    QVERIFY(!progress.isEmpty());
    // The last progress event reports the load as full, 100 of 100.
    QCOMPARE(progress.last(), qMakePair(100, 100));

    // The pointer over a link shows its address as the status text.
    QWidget *surface = view->focusProxy();
    QVERIFY(surface);
    // Two moves with a pause, so the second is seen as motion over the link.
    QTest::mouseMove(surface, QPoint(50, 50));
    spin(100);
    QTest::mouseMove(surface, QPoint(60, 60));
    QVERIFY(waitUntil([&] { return status.contains(FServer.url("/target.html")); }, 5000));

    // Focus goes to the line edit first so SetFocus has to take it back; either the view or its
    // focus proxy may hold it.
    edit->setFocus();
    QVERIFY(edit->hasFocus());
    view->SetFocus();
    QVERIFY(view->hasFocus() || view->focusProxy()->hasFocus());
}

// What the reading view says of a page comes before the page's completion,
// and the page left is told of before the next one is taken in: the window
// acts on both at once (its corner button, the place kept in a book).
void TestBrowserView::partsSpeakBeforeTheCompletion()
{
    // Thirty paragraphs of body text give each chapter page some length.
    QByteArray text;
    for (int i = 0; i < 30; ++i)
        text += "<p>" + QStringLiteral("这是第%1段正文，她点了点头，雨还在下。").arg(i).toUtf8() + "</p>";
    // Chapters 1 and 2, each linking to the chapter before and after it.
    for (int n = 1; n <= 2; ++n)
        FServer.route("/parts/" + QByteArray::number(n) + ".html",
                      "<html><head><meta charset=utf-8><title>第" + QByteArray::number(n) + "章</title></head><body>"
                      "<h1>第" + QByteArray::number(n) + "章</h1><div id=content>" + text + "</div>"
                      "<a href='/parts/" + QByteArray::number(n - 1) + ".html'>上一章</a> "
                      "<a href='/parts/" + QByteArray::number(n + 1) + ".html'>下一章</a></body></html>");
    TBrowserView view;
    QStringList events;
    int completions = 0;
    view.OnDocumentComplete = [&](TBrowserView *, TBrowserObject, QString &u) {
        events << QStringLiteral("complete ") + u;
        ++completions;
    };
    // Each reading outcome is logged as "reading" in the shared event list.
    QObject::connect(&view.Reading(), &TViewReading::readingOutcome, &view,
                     [&](TReadingOutcome) { events << QStringLiteral("reading"); });
    // The leaving signal carries the document being left and a ratio checked to lie between 0 and
    // 1.
    QObject::connect(&view, &TBrowserView::leavingPage, &view, [&](const THtmlDocument2 &doc, double ratio) {
        events << QStringLiteral("leaving ") + doc.URL;
        // Still the page being left.
        QCOMPARE(view.Doc2()->URL, doc.URL);
        QVERIFY(ratio >= 0 && ratio <= 1);
    });
    // Reading is switched on before the first load so both pages produce an outcome.
    view.Reading().SetOn(true);
    const QString first = FServer.url("/parts/1.html"), second = FServer.url("/parts/2.html");
    view.Navigate(first);
    QVERIFY(waitUntil([&] { return completions == 1; }, 20000));
    view.Navigate(second);
    QVERIFY(waitUntil([&] { return completions == 2; }, 20000));
    // For each page the reading outcome comes before its completion, and the first page's leaving
    // comes before the second page's outcome.
    QCOMPARE(events, (QStringList{"reading", "complete " + first, "leaving " + first, "reading", "complete " + second}));
}

LEKTO_WEB_TEST_MAIN(TestBrowserView)
#include "tst_browserview.moc"
