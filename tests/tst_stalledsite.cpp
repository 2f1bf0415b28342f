// A site that takes the connection and never answers: the view says so
// after a while, the hint line offers 重试, and 停止 still ends the wait.
#include "browserview.h"
#include "lektoharness.h"
#include "testhttpserver.h"

#include <QtNetwork/QTcpServer>
#include <QtNetwork/QTcpSocket>
#include <QtTest/QSignalSpy>

namespace {

// Accepts every connection, reads what comes and answers nothing, keeping
// the socket open.
class SilentServer : public QObject
{
public:
    SilentServer()
    {
        FServer.listen(QHostAddress::LocalHost);
        connect(&FServer, &QTcpServer::newConnection, this, [this] {
            while (QTcpSocket *s = FServer.nextPendingConnection()) {
                ++connections;
                connect(s, &QTcpSocket::readyRead, s, [this, s] {
                    const QByteArray got = s->readAll();
                    requests += int(got.count("HTTP/1.1\r\n"));
                });
            }
        });
    }
    QString url(const QString &path) const { return QStringLiteral("http://127.0.0.1:%1%2").arg(FServer.serverPort()).arg(path); }
    int connections = 0;
    int requests = 0;

private:
    QTcpServer FServer;
};

// Short enough for a test, long enough that a page served at once is in
// well before it.
constexpr int kWaitMs = 600;

} // namespace

class TestStalledSite : public QObject
{
    Q_OBJECT

    SilentServer FSilent;
    TestHttpServer FServer;
    TestHttpServer FLate; // answers every request well after the wait

    QString silent() const { return FSilent.url(QStringLiteral("/chapter.html")); }

    struct Events {
        QList<QUrl> said, ended;
        int completions = 0;
        explicit Events(TBrowserView &v)
        {
            QObject::connect(&v.AnswerWatch(), &TAnswerWatch::siteNotAnswering, &v, [this](const QUrl &u) { said << u; });
            QObject::connect(&v.AnswerWatch(), &TAnswerWatch::siteNotAnsweringEnded, &v, [this](const QUrl &u) { ended << u; });
            v.OnDocumentComplete = [this](TBrowserView *, TBrowserObject, QString &) { ++completions; };
        }
    };

    static QVariant evalJs(TBrowserView &v, const QString &js)
    {
        QVariant result;
        bool done = false;
        v.page()->runJavaScript(js, QWebEngineScript::ApplicationWorld, [&](const QVariant &r) { result = r; done = true; });
        waitUntil([&] { return done; }, 10000);
        return result;
    }

private slots:
    void initTestCase()
    {
        TAnswerWatch::SetNoAnswerMs(kWaitMs);
        FServer.route("/page.html", "<title>page</title><p>text</p><a id=silent href='" + silent().toLatin1() + "'>silent</a>");
        FServer.route("/held.html", "<title>held</title><link rel=stylesheet href='/hang.css'><p>text</p>");
        FServer.route("/hang.css", TestHttpServer::Response{200, "text/css", {}, {}, true});
        // Its first 2 KiB at once, the rest long after the wait.
        FServer.route("/parts.html", TestHttpServer::Response{200, "text/html; charset=utf-8",
                                                              "<title>parts</title>" + QByteArray(8000, 'x'), {}, false, kWaitMs * 3});
        FLate.delayAnswers(kWaitMs * 3);
        FLate.route("/late.html", "<title>late</title><p>text</p>");
    }

    void silentSiteIsSaid_data();
    void silentSiteIsSaid();
    void theWordGoes_data();
    void theWordGoes();
    void answeringSiteIsNotSaid_data();
    void answeringSiteIsNotSaid();
    void hintLineOffersRetryAndStopEndsTheWait();
};

void TestStalledSite::silentSiteIsSaid_data()
{
    QTest::addColumn<QString>("how");
    QTest::newRow("typed") << "typed";
    QTest::newRow("a link of the page") << "link";
    // The engine reports no new start for a load that replaces a running one.
    QTest::newRow("over a page still loading") << "over";
}

void TestStalledSite::silentSiteIsSaid()
{
    QFETCH(QString, how);
    TBrowserView v;
    v.resize(400, 300);
    v.show();
    Events e(v);
    if (how == "link") {
        v.Navigate(FServer.url("/page.html"));
        QVERIFY(waitUntil([&] { return e.completions == 1; }));
        QVERIFY(evalJs(v, "document.getElementById('silent').click();true").toBool());
    } else if (how == "over") {
        v.Navigate(FServer.url("/held.html"));
        QVERIFY(waitUntil([&] { return evalJs(v, "document.title").toString() == "held"; }));
        QVERIFY(v.IsLoading());
        spin(kWaitMs * 2);
        QVERIFY(e.said.isEmpty()); // that site did answer
        v.Navigate(silent());
    } else {
        v.Navigate(silent());
    }
    QVERIFY(waitUntil([&] { return !e.said.isEmpty(); }, 10000));
    QCOMPARE(e.said, QList<QUrl>{QUrl(silent())});
    QCOMPARE(v.AnswerWatch().NotAnsweringUrl(), QUrl(silent()));
    QVERIFY(v.IsLoading());
    QVERIFY(FSilent.requests >= 1);
    // Said once while the wait goes on.
    spin(kWaitMs * 2);
    QCOMPARE(e.said.size(), 1);
    QVERIFY(e.ended.isEmpty());
}

void TestStalledSite::theWordGoes_data()
{
    QTest::addColumn<QString>("then");
    QTest::newRow("停止") << "stop";
    QTest::newRow("another page") << "another";
    QTest::newRow("重试: asked again, and said again") << "retry";
    QTest::newRow("the answer comes late") << "late";
}

void TestStalledSite::theWordGoes()
{
    QFETCH(QString, then);
    TBrowserView v;
    v.resize(400, 300);
    v.show();
    Events e(v);
    const QUrl waited(then == "late" ? FLate.url("/late.html") : silent());
    v.Navigate(waited.toString());
    QVERIFY(waitUntil([&] { return !e.said.isEmpty(); }, 10000));
    const int asked = FSilent.requests;
    if (then == "stop") {
        v.Stop();
        QCOMPARE(e.ended, QList<QUrl>{waited});
        QVERIFY(waitUntil([&] { return !v.IsLoading(); }));
    } else if (then == "another") {
        v.Navigate(FServer.url("/page.html"));
        QVERIFY(waitUntil([&] { return !e.ended.isEmpty(); }));
        QCOMPARE(e.ended, QList<QUrl>{waited});
        QVERIFY(waitUntil([&] { return e.completions == 1; }));
        QCOMPARE(evalJs(v, "document.title").toString(), QStringLiteral("page"));
    } else if (then == "retry") {
        v.AnswerWatch().RetryNotAnswering();
        QCOMPARE(e.ended, QList<QUrl>{waited});
        QVERIFY(waitUntil([&] { return FSilent.requests > asked; }));
        QVERIFY(waitUntil([&] { return e.said.size() == 2; }, 10000));
        QCOMPARE(e.said.last(), waited);
        v.Stop();
    } else {
        QVERIFY(waitUntil([&] { return e.completions == 1; }));
        QCOMPARE(e.ended, QList<QUrl>{waited});
        QCOMPARE(evalJs(v, "document.title").toString(), QStringLiteral("late"));
    }
    QVERIFY(v.AnswerWatch().NotAnsweringUrl().isEmpty());
    // Nothing more is said of it.
    const qsizetype said = e.said.size();
    spin(kWaitMs * 2);
    QCOMPARE(e.said.size(), said);
    QVERIFY(v.AnswerWatch().NotAnsweringUrl().isEmpty());
}

void TestStalledSite::answeringSiteIsNotSaid_data()
{
    QTest::addColumn<QString>("path");
    QTest::newRow("a page held open by its style sheet") << "/held.html";
    QTest::newRow("a page that comes in two parts") << "/parts.html";
}

// A site that has begun to answer is no silent site, however long the
// rest of its page takes.
void TestStalledSite::answeringSiteIsNotSaid()
{
    QFETCH(QString, path);
    TBrowserView v;
    v.resize(400, 300);
    v.show();
    Events e(v);
    v.Navigate(FServer.url(path));
    QVERIFY(waitUntil([&] { return evalJs(v, "document.title").toString() == path.mid(1).chopped(5); }));
    spin(kWaitMs * 2);
    QVERIFY(v.IsLoading());
    QVERIFY(e.said.isEmpty());
    QVERIFY(v.AnswerWatch().NotAnsweringUrl().isEmpty());
}

void TestStalledSite::hintLineOffersRetryAndStopEndsTheWait()
{
    LektoHarness h;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url("/page.html")));
    auto *retry = w.pHint->findChild<QPushButton *>(QStringLiteral("BtnRetry"));
    QVERIFY(retry);
    QVERIFY(!retry->isVisible());
    const auto saysNoAnswer = [&] { return w.pHint->Caption().contains(QStringLiteral("没有响应")) && retry->isVisible(); };
    w.EdUrl->setText(silent());
    w.BtnGo->click();
    QVERIFY(waitUntil(saysNoAnswer, 10000));
    QVERIFY2(w.pHint->Caption().contains(QStringLiteral("127.0.0.1")), qPrintable(w.pHint->Caption()));
    QCOMPARE(w.windowTitle(), QStringLiteral("正在打开..."));
    // A link passed over meanwhile does not take the word away.
    w.WB1->OnStatusTextChange(w.WB1, FServer.url("/other.html"));
    QCOMPARE(w.pHint->Caption(), FServer.url("/other.html"));
    w.WB1->OnStatusTextChange(w.WB1, QString());
    QVERIFY(saysNoAnswer());

    // 重试 asks the site again; the word goes, and comes back while it is silent.
    const int asked = FSilent.requests;
    QTest::mouseClick(retry, Qt::LeftButton);
    QVERIFY(!saysNoAnswer());
    QVERIFY(!retry->isVisible());
    QVERIFY(waitUntil([&] { return FSilent.requests > asked; }));
    QVERIFY(waitUntil(saysNoAnswer, 10000));

    // 停止 ends the wait: the page still shown is said again, and nothing more of the site.
    w.Button4->click();
    QVERIFY(!saysNoAnswer());
    QVERIFY(!retry->isVisible());
    QVERIFY(w.pHint->Caption().isEmpty());
    QVERIFY(waitUntil([&] { return w.windowTitle() == QStringLiteral("page"); }, 5000));
    spin(kWaitMs * 2);
    QVERIFY(!saysNoAnswer());
    QVERIFY(!w.WB1->IsLoading());
    QCOMPARE(h.bookTitles(), QStringList{"page"});
}

LEKTO_WEB_TEST_MAIN(TestStalledSite)
#include "tst_stalledsite.moc"
