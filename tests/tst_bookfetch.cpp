// Fetching a book's pages on the program's own connections: one request at a
// time per site with a pause between, the site's word on when to come back,
// tries, redirects, bounded bodies, and no cookie or login. Sites are stood
// in for by a logging server reached as the fetcher's proxy.
#include "bookfetch.h"
#include "eventwait.h"
#include "testhttpserver.h"

#include <QtCore/QDateTime>
#include <QtTest/QtTest>

#include <memory>

namespace {

using Response = TestHttpServer::Response;

Response page(const QByteArray &body = "<title>章</title><p>正文</p>")
{
    return Response{200, "text/html; charset=utf-8", body, {}, false};
}

Response status(int code, QList<QPair<QByteArray, QByteArray>> headers = {})
{
    return Response{code, "text/html", "status " + QByteArray::number(code), headers, false};
}

Response redirect(const QByteArray &location)
{
    return status(302, {{"Location", location}});
}

QList<TestHttpServer::Request> requestsTo(const TestHttpServer &server, const QByteArray &hostAndPort)
{
    QList<TestHttpServer::Request> out;
    for (const auto &r : server.requests())
        if (r.target.startsWith("http://" + hostAndPort + "/"))
            out << r;
    return out;
}

} // namespace

Q_DECLARE_METATYPE(TestHttpServer::Response)

class TestBookFetch : public QObject
{
    Q_OBJECT

    std::unique_ptr<TestHttpServer> FServer;
    std::unique_ptr<TBookFetcher> FFetcher;
    QList<TBookFetcher::TAnswer> FAnswers;

    // Asks for every address and waits for all the answers, in the order they came.
    QList<TBookFetcher::TAnswer> fetchAll(const QStringList &urls, int ms = 20000)
    {
        FAnswers.clear();
        for (const QString &u : urls)
            FFetcher->Fetch(QUrl(u));
        waitUntil([&] { return FAnswers.size() >= urls.size(); }, ms);
        return FAnswers;
    }
    TBookFetcher::TAnswer fetchOne(const QString &url)
    {
        const auto answers = fetchAll({url});
        return answers.value(0);
    }

private slots:
    void init()
    {
        FServer = std::make_unique<TestHttpServer>();
        FFetcher = std::make_unique<TBookFetcher>();
        FFetcher->SetProxy(QStringLiteral("127.0.0.1"), FServer->port());
        FFetcher->SetPauseMs(50);
        FAnswers.clear();
        connect(FFetcher.get(), &TBookFetcher::fetched, this,
                [this](const TBookFetcher::TAnswer &a) { FAnswers << a; });
    }
    void cleanup()
    {
        FFetcher.reset();
        FServer.reset();
    }

    void retryAfterValue_data()
    {
        QTest::addColumn<QByteArray>("value");
        QTest::addColumn<qint64>("ms");
        QTest::newRow("seconds") << QByteArray("120") << qint64(120000);
        QTest::newRow("seconds, spaced") << QByteArray(" 3 ") << qint64(3000);
        QTest::newRow("zero") << QByteArray("0") << qint64(0);
        QTest::newRow("date, 90 s on") << QByteArray("Sat, 12 Dec 2026 10:01:30 GMT") << qint64(90000);
        QTest::newRow("date, the old form") << QByteArray("Saturday, 12-Dec-26 10:01:30 GMT") << qint64(90000);
        QTest::newRow("date, asctime") << QByteArray("Sat Dec 12 10:01:30 2026") << qint64(90000);
        QTest::newRow("date past") << QByteArray("Sat, 12 Dec 2026 09:00:00 GMT") << qint64(0);
        QTest::newRow("endless digits") << QByteArray("99999999999999999999999") << qint64(999999999) * 1000;
        QTest::newRow("none") << QByteArray() << qint64(-1);
        QTest::newRow("negative") << QByteArray("-5") << qint64(-1);
        QTest::newRow("fraction") << QByteArray("1.5") << qint64(-1);
        QTest::newRow("words") << QByteArray("soon") << qint64(-1);
    }
    void retryAfterValue()
    {
        QFETCH(QByteArray, value);
        QFETCH(qint64, ms);
        const QDateTime now(QDate(2026, 12, 12), QTime(10, 0, 0), Qt::UTC);
        QCOMPARE(TBookFetcher::RetryAfterMs(value, now), ms);
    }

    // The server's log shows each site asked one request at a time, in the
    // order asked, each at least the pause after the answer before; while
    // two sites are asked side by side.
    void oneAtATimePerSite()
    {
        FServer->delayAnswers(150);
        QStringList urls;
        for (const char *host : {"a.example", "b.example"})
            for (int i = 1; i <= 3; ++i) {
                const QString u = QStringLiteral("http://%1/book/%2.html").arg(QLatin1String(host)).arg(i);
                FServer->route(u.toLatin1(), page("<p>" + QByteArray::number(i) + "</p>"));
                urls << u;
            }
        const QList<TBookFetcher::TAnswer> answers = fetchAll(urls);
        QCOMPARE(answers.size(), 6);
        for (const auto &a : answers) {
            QVERIFY2(a.ok, qPrintable(a.error));
            QCOMPARE(a.answeredFrom, a.asked);
        }
        for (const char *host : {"a.example", "b.example"}) {
            const auto log = requestsTo(*FServer, host);
            QCOMPARE(log.size(), 3);
            for (int i = 0; i < 3; ++i)
                QCOMPARE(log[i].path, QByteArray("/book/") + QByteArray::number(i + 1) + ".html");
            for (int i = 1; i < 3; ++i) {
                QVERIFY(log[i - 1].answeredMs >= 0);
                QVERIFY2(log[i].arrivedMs >= log[i - 1].answeredMs + 50,
                         qPrintable(QStringLiteral("%1: asked %2 ms after the answer before")
                                        .arg(QLatin1String(host))
                                        .arg(log[i].arrivedMs - log[i - 1].answeredMs)));
            }
        }
        // The sites overlap: b's first request came before a's first answer.
        const auto a = requestsTo(*FServer, "a.example"), b = requestsTo(*FServer, "b.example");
        QVERIFY(b[0].arrivedMs < a[0].answeredMs);
        QVERIFY(a[0].arrivedMs < b[0].answeredMs);
        // Each asked page answered once, each with its own body.
        QSet<quint64> ids;
        for (const auto &x : answers) {
            ids.insert(x.id);
            QCOMPARE(x.body, "<p>" + x.asked.fileName().left(1).toLatin1() + "</p>");
        }
        QCOMPARE(ids.size(), 6);
        QCOMPARE(FFetcher->Pending(), 0);
    }

    // Many sites at once are asked a few at a time, each once.
    void fewSitesAtOnce()
    {
        FServer->delayAnswers(200);
        QStringList urls;
        for (int i = 0; i < 10; ++i) {
            urls << QStringLiteral("http://site%1.example/1.html").arg(i);
            FServer->route(urls.last().toLatin1(), page());
        }
        QCOMPARE(fetchAll(urls).size(), 10);
        const auto log = FServer->requests();
        QCOMPARE(log.size(), 10);
        int most = 0;
        for (const auto &r : log) {
            int atOnce = 0; // requests under way when r came
            for (const auto &o : log)
                atOnce += o.arrivedMs <= r.arrivedMs && o.answeredMs > r.arrivedMs ? 1 : 0;
            most = qMax(most, atOnce);
        }
        QVERIFY2(most >= 2 && most <= 4, qPrintable(QString::number(most)));
    }

    // The pause counts from the last answer of the site even when the next
    // page is asked later, and per server: another port is another site.
    void pauseAfterTheLastAnswer()
    {
        FFetcher->SetPauseMs(300);
        FServer->route("http://a.example/1.html", page());
        FServer->route("http://a.example/2.html", page());
        FServer->route("http://a.example:8080/3.html", page());
        QVERIFY(fetchOne("http://a.example/1.html").ok);
        const auto answers = fetchAll({"http://a.example/2.html", "http://a.example:8080/3.html"});
        QCOMPARE(answers.size(), 2);
        const auto log = FServer->requests();
        QCOMPARE(log.size(), 3);
        // The other port was not held back by the pause; the same one was.
        QCOMPARE(log[1].target, QByteArray("http://a.example:8080/3.html"));
        QVERIFY(log[2].arrivedMs >= log[0].answeredMs + 300);
    }

    void retryAfterHonoured()
    {
        FServer->route("http://a.example/busy.html", status(503, {{"Retry-After", "1"}}));
        FAnswers.clear();
        FFetcher->Fetch(QUrl("http://a.example/busy.html"));
        QVERIFY(waitUntil([&] { return FServer->requests().size() == 1; }));
        FServer->route("http://a.example/busy.html", page("<p>now</p>"));
        QVERIFY(waitUntil([&] { return FAnswers.size() == 1; }));
        const auto log = FServer->requests();
        QCOMPARE(log.size(), 2);
        QVERIFY2(FAnswers[0].ok, qPrintable(FAnswers[0].error));
        QCOMPARE(FAnswers[0].status, 200);
        QCOMPARE(FAnswers[0].body, QByteArray("<p>now</p>"));
        QVERIFY2(log[1].arrivedMs >= log[0].answeredMs + 1000,
                 qPrintable(QString::number(log[1].arrivedMs - log[0].answeredMs)));
    }

    // What is tried again and what is not, from the server's count.
    void tries_data()
    {
        QTest::addColumn<Response>("response");
        QTest::addColumn<int>("asked");
        QTest::addColumn<bool>("ok");
        QTest::addColumn<int>("status");
        QTest::newRow("200") << page() << 1 << true << 200;
        QTest::newRow("500, three tries") << status(500) << 3 << false << 500;
        QTest::newRow("502") << status(502) << 3 << false << 502;
        QTest::newRow("429 with no word") << status(429) << 3 << false << 429;
        QTest::newRow("503 asking too long a wait") << status(503, {{"Retry-After", "3600"}}) << 1 << false << 503;
        QTest::newRow("404 asked once") << status(404) << 1 << false << 404;
        QTest::newRow("410") << status(410) << 1 << false << 410;
        QTest::newRow("403") << status(403) << 1 << false << 403;
        QTest::newRow("401 asking for a login") << status(401, {{"WWW-Authenticate", "Basic realm=\"vip\""}}) << 1 << false << 401;
        Response cut = page(QByteArray(5000, 'x'));
        cut.cutAfter = 100;
        QTest::newRow("connection lost") << cut << 3 << false << 200;
    }
    void tries()
    {
        QFETCH(Response, response);
        QFETCH(int, asked);
        QFETCH(bool, ok);
        QFETCH(int, status);
        FServer->route("http://a.example/p.html", response);
        const TBookFetcher::TAnswer a = fetchOne("http://a.example/p.html");
        QCOMPARE(FAnswers.size(), 1);
        QCOMPARE(a.ok, ok);
        QCOMPARE(FServer->requests().size(), asked);
        if (ok) {
            QCOMPARE(a.body, response.body);
            QVERIFY(a.contentType.startsWith("text/html"));
        } else {
            QVERIFY(!a.error.isEmpty());
            QVERIFY(a.body.isEmpty());
        }
        if (status != 200 || ok)
            QCOMPARE(a.status, status);
        // Nothing more comes later: answered once.
        spin(200);
        QCOMPARE(FAnswers.size(), 1);
        QCOMPARE(FServer->requests().size(), asked);
    }

    // A site that says nothing is given up after the timeout, and tried
    // again; one that keeps sending, however slowly, is not.
    void timeouts()
    {
        FFetcher->SetTimeoutMs(700);
        Response silent = page();
        silent.hang = true;
        FServer->route("http://a.example/silent.html", silent);
        TBookFetcher::TAnswer a = fetchOne("http://a.example/silent.html");
        QCOMPARE(FAnswers.size(), 1);
        QVERIFY(!a.ok);
        QVERIFY(!a.error.isEmpty());
        QCOMPARE(FServer->requests().size(), TBookFetcher::kTries);

        // 400 ms before the first bytes and 400 ms between them and the
        // rest: longer in all than the timeout, never silent as long.
        Response slow = page(QByteArray(10000, 'y'));
        slow.trickleMs = 400;
        FServer->route("http://b.example/slow.html", slow);
        FServer->delayAnswers(400);
        a = fetchOne("http://b.example/slow.html");
        QVERIFY2(a.ok, qPrintable(a.error));
        QCOMPARE(a.body.size(), 10000);
        QCOMPARE(requestsTo(*FServer, "b.example").size(), 1);
    }

    void redirects_data()
    {
        QTest::addColumn<QByteArray>("location");
        QTest::addColumn<bool>("followed");
        QTest::addColumn<QString>("arrivesAt");
        QTest::newRow("within the site") << QByteArray("/moved/p.html") << true << "http://a.example/moved/p.html";
        QTest::newRow("to www") << QByteArray("http://www.a.example/p.html") << true << "http://www.a.example/p.html";
        QTest::newRow("another host") << QByteArray("http://other.example/p.html") << false << "other.example";
        QTest::newRow("loopback") << QByteArray("http://127.0.0.1/admin") << false << "127.0.0.1";
        QTest::newRow("local network") << QByteArray("http://192.168.1.1/") << false << "192.168.1.1";
        QTest::newRow("another port") << QByteArray("http://a.example:8080/p.html") << false << "a.example:8080";
        QTest::newRow("not the web") << QByteArray("file:///etc/passwd") << false << "file:";
    }
    void redirects()
    {
        QFETCH(QByteArray, location);
        QFETCH(bool, followed);
        QFETCH(QString, arrivesAt);
        FServer->route("http://a.example/r.html", redirect(location));
        for (const char *target : {"http://a.example/moved/p.html", "http://www.a.example/p.html", "http://other.example/p.html",
                                   "http://a.example:8080/p.html"})
            FServer->route(target, page("<p>arrived</p>"));
        const TBookFetcher::TAnswer a = fetchOne("http://a.example/r.html");
        QCOMPARE(FAnswers.size(), 1);
        QCOMPARE(a.asked, QUrl("http://a.example/r.html"));
        if (followed) {
            QVERIFY2(a.ok, qPrintable(a.error));
            QCOMPARE(a.body, QByteArray("<p>arrived</p>"));
            QCOMPARE(a.answeredFrom, QUrl(arrivesAt));
            QCOMPARE(FServer->requests().size(), 2);
        } else {
            QVERIFY(!a.ok);
            QVERIFY2(a.error.contains(arrivesAt), qPrintable(a.error));
            QCOMPARE(FServer->requests().size(), 1); // the refused target never asked
        }
    }

    void endlessRedirects()
    {
        FServer->route("http://a.example/loop.html", redirect("/loop.html"));
        const TBookFetcher::TAnswer a = fetchOne("http://a.example/loop.html");
        QVERIFY(!a.ok);
        QVERIFY(!a.error.isEmpty());
        QCOMPARE(FServer->requests().size(), 6); // the page and five hops
    }

    // A body over the bound fails; a large answer is given up when it says
    // so, while the server is still sending it.
    void bodyBounded_data()
    {
        QTest::addColumn<qint64>("size");
        QTest::addColumn<bool>("ok");
        QTest::newRow("at the bound") << TBookFetcher::kMaxBytes << true;
        QTest::newRow("a byte over") << TBookFetcher::kMaxBytes + 1 << false;
    }
    void bodyBounded()
    {
        QFETCH(qint64, size);
        QFETCH(bool, ok);
        FServer->route("http://a.example/big.html", page(QByteArray(size, 'x')));
        const TBookFetcher::TAnswer a = fetchOne("http://a.example/big.html");
        QCOMPARE(a.ok, ok);
        QCOMPARE(a.body.size(), ok ? size : 0);
        if (!ok)
            QVERIFY(!a.error.isEmpty());
        QCOMPARE(FServer->requests().size(), 1); // no second try for what will not shrink
    }
    void largeBodyNotReadToItsEnd()
    {
        Response r = page(QByteArray(TBookFetcher::kMaxBytes + 4096, 'x'));
        r.trickleMs = 60000; // the rest would follow a minute later
        FServer->route("http://a.example/big.html", r);
        const TBookFetcher::TAnswer a = fetchOne("http://a.example/big.html");
        QCOMPARE(FAnswers.size(), 1);
        QVERIFY(!a.ok);
        QCOMPARE(FServer->requests().value(0).answeredMs, qint64(-1)); // still being sent
    }

    // No cookie a site sets is sent back, and no login or address's
    // name and password is sent.
    void noCookiesNoLogins()
    {
        Response first = page();
        first.headers << qMakePair(QByteArray("Set-Cookie"), QByteArray("session=abc; Path=/"));
        FServer->route("http://a.example/1.html", first);
        FServer->route("http://a.example/2.html", status(401, {{"WWW-Authenticate", "Basic realm=\"vip\""}}));
        FServer->route("http://a.example/3.html", page());
        FFetcher->SetUserAgent("Mozilla/5.0 LektoTest");
        const auto answers = fetchAll({"http://a.example/1.html", "http://a.example/2.html", "http://reader:secret@a.example/3.html"});
        QCOMPARE(answers.size(), 3);
        QVERIFY(answers[0].ok);
        QVERIFY(!answers[1].ok);
        QVERIFY(answers[2].ok);
        const auto log = FServer->requests();
        QCOMPARE(log.size(), 3);
        for (const auto &r : log) {
            QVERIFY2(!r.headers.contains("cookie"), r.target.constData());
            QVERIFY2(!r.headers.contains("authorization"), r.target.constData());
            QVERIFY2(!r.headers.contains("proxy-authorization"), r.target.constData());
            QVERIFY2(!r.target.contains("secret"), r.target.constData());
            QCOMPARE(r.headers.value("user-agent"), QByteArray("Mozilla/5.0 LektoTest"));
        }
    }

    void cancelAllAnswersNothing()
    {
        FServer->delayAnswers(300);
        for (const char *u : {"http://a.example/1.html", "http://a.example/2.html", "http://b.example/1.html"})
            FServer->route(u, page());
        FServer->route("http://a.example/busy.html", status(503, {{"Retry-After", "1"}}));
        FAnswers.clear();
        FFetcher->Fetch(QUrl("http://a.example/1.html"));
        FFetcher->Fetch(QUrl("http://a.example/2.html"));
        FFetcher->Fetch(QUrl("http://b.example/1.html"));
        FFetcher->Fetch(QUrl("ftp://a.example/x")); // would fail at once
        QCOMPARE(FFetcher->Pending(), 4);
        QVERIFY(waitUntil([&] { return FServer->requests().size() == 2; }));
        FFetcher->CancelAll();
        QCOMPARE(FFetcher->Pending(), 0);
        spin(800);
        QCOMPARE(FAnswers.size(), 0);
        QCOMPARE(FServer->requests().size(), 2);
        // It goes on afresh, answering what is asked after.
        FServer->delayAnswers(0);
        const TBookFetcher::TAnswer a = fetchOne("http://b.example/1.html");
        QVERIFY(a.ok);
        QCOMPARE(FAnswers.size(), 1);
    }

    // A page waiting for its next try is dropped as well.
    void cancelAllDuringRetryWait()
    {
        FServer->route("http://a.example/busy.html", status(503, {{"Retry-After", "1"}}));
        FFetcher->Fetch(QUrl("http://a.example/busy.html"));
        QVERIFY(waitUntil([&] { return FServer->requests().size() == 1; }));
        spin(100);
        FFetcher->CancelAll();
        spin(1500);
        QCOMPARE(FAnswers.size(), 0);
        QCOMPARE(FServer->requests().size(), 1);
    }

    void notTheWeb()
    {
        const auto answers = fetchAll({"ftp://a.example/x", "file:///etc/passwd", "http:///nohost"});
        QCOMPARE(answers.size(), 3);
        for (const auto &a : answers) {
            QVERIFY(!a.ok);
            QVERIFY(!a.error.isEmpty());
        }
        QCOMPARE(FServer->requests().size(), 0);
    }

    void destroyedMidRequest()
    {
        FServer->delayAnswers(200);
        FServer->route("http://a.example/1.html", page());
        FServer->route("http://b.example/1.html", status(500));
        FFetcher->Fetch(QUrl("http://a.example/1.html"));
        FFetcher->Fetch(QUrl("http://b.example/1.html"));
        FFetcher->Fetch(QUrl("http://a.example/2.html"));
        QVERIFY(waitUntil([&] { return FServer->requests().size() == 2; }));
        FFetcher.reset();
        spin(500);
        QCOMPARE(FAnswers.size(), 0);
    }

    // A receiver may drop the fetcher on its first answer.
    void destroyedByItsReceiver()
    {
        FServer->route("http://a.example/1.html", page());
        FServer->route("http://b.example/1.html", page());
        int answers = 0;
        connect(FFetcher.get(), &TBookFetcher::fetched, this, [&](const TBookFetcher::TAnswer &) {
            ++answers;
            FFetcher.reset();
        });
        FFetcher->Fetch(QUrl("http://a.example/1.html"));
        FFetcher->Fetch(QUrl("http://b.example/1.html"));
        QVERIFY(waitUntil([&] { return !FFetcher; }));
        spin(300);
        QCOMPARE(answers, 1);
    }
};

QTEST_GUILESS_MAIN(TestBookFetch)
#include "tst_bookfetch.moc"
