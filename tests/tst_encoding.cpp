/*
 * Checks how pages are decoded: a store that keeps one charset choice per site, how the engine
 * reads pages that declare no charset or a wrong one, the 编码 submenu that rereads the page shown,
 * and that a right click on the page offers that submenu. The web tests serve fixture bytes or
 * GBK-encoded text from a local TestHttpServer and load them in a TBrowserView. They read
 * document.characterSet back through a script and compare the titles reported at each completion.
 * Reports hooks OnDocumentComplete so a test can wait for a count of completions and then see that
 * no extra one followed.
 */
#include "browserview.h"
#include "pageencoding.h"
#include "testhttpserver.h"
#include "testmain.h"

#include <QtCore/QFile>
#include <QtCore/QStringEncoder>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWidgets/QMenu>

using PageEncoding::TChoice;

namespace {

// Titles the two chapter fixtures show once their bytes are decoded in the right charset; rows
// compare them with the completion titles.
const QString kZonghengTitle = QStringLiteral("剑来_第十四章 五月初五_奇幻·玄幻小说阅读页 - 纵横中文网");
const QString kBiqugeTitle = QStringLiteral("第四章 队友（求收藏！！！）_主神崛起_笔趣阁");

// A missing fixture ends the whole run through qFatal instead of failing a single row, since no
// row that uses it can run without its bytes.
QByteArray fixture(const QString &name)
{
    QFile f(QStringLiteral(LEKTO_FIXTURES "/") + name);
    if (!f.open(QIODevice::ReadOnly))
        qFatal("missing fixture %s", qPrintable(name));
    return f.readAll();
}

// Builds page bodies that are GBK rather than UTF-8, so the engine's detector or the menu choice
// has something to get right.
QByteArray gbk(const QString &text)
{
    QStringEncoder encoder("GBK");
    return encoder.encode(text);
}

// The GBK chapter with its declaration taken out.
QByteArray undeclaredGbkChapter()
{
    // The meta string must match the fixture exactly; if it no longer does, the run stops, so the
    // row never quietly tests a page that still declares its charset.
    QByteArray page = fixture("novel-zh/biquge-zhushen-ch4.html");
    const QByteArray meta = "<meta http-equiv=\"Content-Type\" content=\"text/html; charset=gbk\" />";
    if (!page.contains(meta))
        qFatal("the GBK fixture no longer declares its charset as expected");
    return page.replace(meta, "");
}

// Runs in the application world, away from the page's own scripts, and spins until the callback
// answers. If no answer comes within 10 s, it warns and returns an empty QVariant, so the caller's
// comparison fails instead of hanging.
QVariant evalJs(TBrowserView &v, const QString &js)
{
    QVariant result;
    bool done = false;
    v.page()->runJavaScript(js, QWebEngineScript::ApplicationWorld, [&](const QVariant &r) {
        result = r;
        done = true;
    });
    if (!waitUntil([&] { return done; }, 10000))
        qWarning("script did not answer");
    return result;
}

// The title of every completion the view reports: what the history records.
struct Reports {
    // One entry per completion, in order. A completion without a document is recorded as "<no
    // document>".
    QStringList completedTitles;
    void attach(TBrowserView &v)
    {
        v.OnDocumentComplete = [this](TBrowserView *s, TBrowserObject, QString &) {
            completedTitles << (s->Doc2() ? s->Doc2()->title : QStringLiteral("<no document>"));
        };
    }
    // The 600 ms spin after reaching n lets a second, unwanted completion arrive, so checks such
    // as a size of exactly 1 or 2 can catch it.
    bool waitCompletions(int n)
    {
        if (!waitUntil([&] { return completedTitles.size() >= n; }))
            return false;
        spin(600); // a second completion would have come by now
        return true;
    }
};

// Looks the submenu up by its caption among actions that carry a menu. Returns nullptr when there
// is none.
QMenu *encodingSubmenu(QMenu &menu)
{
    for (QAction *a : menu.actions())
        if (a->menu() && a->text() == QStringLiteral("编码"))
            return a->menu();
    return nullptr;
}

} // namespace

class TestEncoding : public QObject
{
    Q_OBJECT

private slots:
    void choicesAreKeptBySite();
    void undeclaredPagesReadRight_data();
    void undeclaredPagesReadRight();
    void encodingMenuRereadsThePage_data();
    void encodingMenuRereadsThePage();
    void rightClickOffersEncodingMenu();

private:
    TestHttpServer FServer;
};

void TestEncoding::choicesAreKeptBySite()
{
    TPageEncodings e;
    // a2 differs from a1 in scheme, host case, path and fragment, so sharing a1's choice shows the
    // key is the site and nothing finer. b is another site and starts at Auto.
    const QUrl a1("http://www.a.com/book/1.html"), a2("https://WWW.A.com/book/2.html#top"), b("http://b.net/1.html");
    QCOMPARE(e.Choice(a1), TChoice::Auto);
    QCOMPARE(e.DefaultFor(a1), QStringLiteral("UTF-8"));
    e.Choose(a1, TChoice::Big5);
    QCOMPARE(e.Choice(a2), TChoice::Big5);
    QCOMPARE(e.DefaultFor(a2), QStringLiteral("Big5"));
    QCOMPARE(e.Choice(b), TChoice::Auto);
    e.Choose(b, TChoice::Gbk);
    QCOMPARE(e.DefaultFor(b), QStringLiteral("GBK"));
    // Choosing Auto through a2 clears the a.com choice, so a1 falls back to UTF-8 while b keeps
    // GBK.
    e.Choose(a2, TChoice::Auto);
    QCOMPARE(e.DefaultFor(a1), QStringLiteral("UTF-8"));
    QCOMPARE(e.DefaultFor(b), QStringLiteral("GBK"));
    // Our own documents and blank pages: UTF-8, which they are.
    QCOMPARE(e.DefaultFor(QUrl()), QStringLiteral("UTF-8"));
}

void TestEncoding::undeclaredPagesReadRight_data()
{
    // Columns: the Content-Type sent, the body, the title expected (left empty where it is not
    // checked) and the charset the engine should report.
    QTest::addColumn<QByteArray>("contentType");
    QTest::addColumn<QByteArray>("body");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("charset");

    const QByteArray html = "text/html";
    QTest::newRow("zongheng: utf-8, no charset") << html << fixture("novel-zh/zongheng-jianlai-ch14.html") << kZonghengTitle
                                                 << "UTF-8";
    QTest::newRow("zongheng: utf-8 header") << QByteArray("text/html; charset=utf-8")
                                            << fixture("novel-zh/zongheng-jianlai-ch14.html") << kZonghengTitle << "UTF-8";
    // The engine's detector knows GBK when it sees it, a few words too.
    QTest::newRow("gbk chapter, no charset") << html << undeclaredGbkChapter() << kBiqugeTitle << "GBK";
    QTest::newRow("gbk chapter, declared") << html << fixture("novel-zh/biquge-zhushen-ch4.html") << kBiqugeTitle << "GBK";
    QTest::newRow("short gbk page, no charset")
        << html << QByteArray("<html><head><title>") + gbk(QStringLiteral("第四章 队友")) + "</title></head><body><p>"
               + gbk(QStringLiteral("正文")) + "</p></body></html>"
        << QStringLiteral("第四章 队友") << "GBK";
    QTest::newRow("utf-8 with a byte-order mark") << html << fixture("novel-zh/siluke-quanzhi-index.html")
                                                  << QStringLiteral("全职高手全文免费阅读,全职高手最新章节无弹窗-思路客") << "UTF-8";
    // A page's own declaration stands, wrong as it may be.
    QTest::newRow("wenku8: declares gbk, is utf-8") << html << fixture("novel-zh/wenku8-2379-utf8-declared-gbk.html")
                                                    << QString() << "GBK";
}

void TestEncoding::undeclaredPagesReadRight()
{
    QFETCH(QByteArray, contentType);
    QFETCH(QByteArray, body);
    QFETCH(QString, title);
    QFETCH(QString, charset);
    // The percent-encoded data tag gives each row its own path, so each row has its own route and
    // its own request count. The tags hold spaces and colons.
    const QByteArray path = "/undeclared/" + QByteArray(QTest::currentDataTag()).toPercentEncoding() + ".html";
    FServer.route(path, TestHttpServer::Response{200, contentType, body, {}, false});

    TBrowserView view;
    Reports reports;
    reports.attach(view);
    view.Navigate2(FServer.url(QString::fromLatin1(path)));
    QVERIFY(reports.waitCompletions(1));
    QCOMPARE(evalJs(view, "document.characterSet").toString(), charset);
    // One completion, with the page's right title: that is what the history records.
    QCOMPARE(reports.completedTitles.size(), 1);
    if (!title.isEmpty())
        QCOMPARE(reports.completedTitles.first(), title);
    // One request only: reading the page did not make the engine fetch it a second time.
    QCOMPARE(FServer.countRequests(path), 1);
}

void TestEncoding::encodingMenuRereadsThePage_data()
{
    QTest::addColumn<QString>("page");
    QTest::addColumn<QString>("choice");
    QTest::addColumn<QString>("charset");
    QTest::addColumn<QString>("title");

    // A page that names no charset is read as chosen, when the engine's
    // detector does not know better.
    QTest::newRow("undeclared utf-8 as GBK") << "/menu/zongheng.html" << "GBK" << "GBK" << QString();
    QTest::newRow("undeclared utf-8 as Big5") << "/menu/zongheng.html" << "Big5" << "Big5" << QString();
    QTest::newRow("undeclared utf-8 as UTF-8") << "/menu/zongheng.html" << "UTF-8" << "UTF-8" << kZonghengTitle;
    // GBK bytes that are valid UTF-8 too ("小说" is "С˵"): the reader says which.
    QTest::newRow("gbk that reads as utf-8, as GBK") << "/menu/ambiguous.html" << "GBK" << "GBK" << QStringLiteral("小说目录");
    // A page that names its charset keeps it.
    QTest::newRow("declared gbk as UTF-8") << "/menu/declared.html" << "UTF-8" << "GBK" << kBiqugeTitle;
}

void TestEncoding::encodingMenuRereadsThePage()
{
    QFETCH(QString, page);
    QFETCH(QString, choice);
    QFETCH(QString, charset);
    QFETCH(QString, title);
    // Four routes: an undeclared UTF-8 chapter, GBK bytes that are valid UTF-8 too, a page that
    // declares GBK, and a UTF-8 page on the same site for the follow-on navigation.
    FServer.route("/menu/zongheng.html", TestHttpServer::Response{200, "text/html", fixture("novel-zh/zongheng-jianlai-ch14.html"), {}, false});
    FServer.route("/menu/ambiguous.html", TestHttpServer::Response{200, "text/html", "<title>" + gbk(QStringLiteral("小说目录")) + "</title>", {}, false});
    FServer.route("/menu/declared.html", TestHttpServer::Response{200, "text/html", fixture("novel-zh/biquge-zhushen-ch4.html"), {}, false});
    FServer.route("/menu/next.html", TestHttpServer::Response{200, "text/html", QStringLiteral("<title>下一章</title>").toUtf8(), {}, false});

    TBrowserView view;
    Reports reports;
    reports.attach(view);
    view.Navigate2(FServer.url(page));
    QVERIFY(reports.waitCompletions(1));

    QMenu menu;
    view.Encodings().AddMenu(&menu);
    QMenu *sub = encodingSubmenu(menu);
    QVERIFY(sub);
    QStringList captions, checked;
    for (QAction *a : sub->actions()) {
        captions << a->text();
        QVERIFY(a->isCheckable());
        if (a->isChecked())
            checked << a->text();
    }
    // The captions must be in this order, because later steps pick an action and a kChoices entry
    // by the same index.
    QCOMPARE(captions, (QStringList{"自动", "GBK", "UTF-8", "Big5"}));
    QCOMPARE(checked, QStringList{"自动"});

    // The choice in the data must be one of the four captions; indexOf gives its position in the
    // submenu.
    sub->actions().at(captions.indexOf(choice))->trigger();
    // The page completes again, with what it now says: the history's record
    // of it takes the new title.
    QVERIFY(reports.waitCompletions(2));
    QCOMPARE(reports.completedTitles.size(), 2);
    QCOMPARE(evalJs(view, "document.characterSet").toString(), charset);
    if (!title.isEmpty())
        QCOMPARE(reports.completedTitles.last(), title);

    // A freshly built menu shows the new choice checked, so the choice is kept by Encodings() and
    // not by any one menu.
    QMenu again;
    view.Encodings().AddMenu(&again);
    checked.clear();
    for (QAction *a : encodingSubmenu(again)->actions())
        if (a->isChecked())
            checked << a->text();
    QCOMPARE(checked, QStringList{choice});

    // The choice holds for the site's next page too, until 自动 is chosen again.
    view.Navigate2(FServer.url("/menu/next.html"));
    QVERIFY(reports.waitCompletions(3));
    // The caption's index maps onto kChoices, which assumes the submenu lists the choices in
    // kChoices order.
    QCOMPARE(view.Encodings().Choice(), PageEncoding::kChoices[size_t(captions.indexOf(choice))]);
    // Going back to Auto rereads the page, which is the fourth completion; next.html is UTF-8 with
    // no charset and reads as UTF-8 again.
    view.Encodings().Choose(TChoice::Auto);
    QVERIFY(reports.waitCompletions(4));
    QCOMPARE(reports.completedTitles.last(), QStringLiteral("下一章"));
    QCOMPARE(evalJs(view, "document.characterSet").toString(), QStringLiteral("UTF-8"));
}

void TestEncoding::rightClickOffersEncodingMenu()
{
    FServer.route("/click/page.html", TestHttpServer::Response{200, "text/html",
        QStringLiteral("<title>页</title><body style='height:2000px'><p>正文</p></body>").toUtf8(), {}, false});
    // The view is shown and exposed because the mouse events go to its focus proxy, which only
    // exists once the engine's widget is in place; the wait below covers that.
    TBrowserView view;
    view.resize(600, 400);
    view.show();
    QVERIFY(QTest::qWaitForWindowExposed(&view));
    Reports reports;
    reports.attach(view);
    view.Navigate2(FServer.url("/click/page.html"));
    QVERIFY(reports.waitCompletions(1));
    QVERIFY(waitUntil([&] { return view.focusProxy() != nullptr; }));

    // A right click on the page, as the engine gets it from the window system.
    QWidget *target = view.focusProxy();
    const QPoint at(300, 300);
    // The press carries RightButton in its buttons state and the release carries none, the way a
    // window system reports a click.
    QMouseEvent press(QEvent::MouseButtonPress, at, target->mapToGlobal(at), Qt::RightButton, Qt::RightButton, Qt::NoModifier);
    QMouseEvent release(QEvent::MouseButtonRelease, at, target->mapToGlobal(at), Qt::RightButton, Qt::NoButton, Qt::NoModifier);
    QApplication::sendEvent(target, &press);
    QApplication::sendEvent(target, &release);
    QMenu *shown = nullptr;
    // Scans the top-level widgets for a visible QMenu, since the context menu opens as its own
    // window; the last visible one found is kept.
    QVERIFY(waitUntil([&] {
        for (QWidget *w : QApplication::topLevelWidgets())
            if (auto *m = qobject_cast<QMenu *>(w); m && m->isVisible())
                shown = m;
        return shown != nullptr;
    }, 10000));
    // The engine's own items stay, 编码 comes after them.
    QVERIFY(shown->actions().size() > 2);
    QMenu *sub = encodingSubmenu(*shown);
    QVERIFY(sub);
    QCOMPARE(sub->actions().size(), 4);
    shown->close();
}

LEKTO_WEB_TEST_MAIN(TestEncoding)
#include "tst_encoding.moc"
