// The background requests for books' contents pages on their own: where a
// redirect may lead them, which scheme they are asked over, and how many
// books of one site one round asks. Sites are served from 127.0.0.1, or
// stood in for by the same server as a proxy.
#include "eventwait.h"
#include "testhttpserver.h"
#include "updatechecker.h"

#include <QtTest/QtTest>

namespace {

// Builds a canned answer that sends the client elsewhere: the given status (302 unless a test asks
// for 301) and a Location header carrying the target exactly as given, so it may be relative like
// "/a/list.html" or an absolute URL.
TestHttpServer::Response redirect(const QByteArray &location, int status = 302)
{
    TestHttpServer::Response r{status, "text/html", "moved", {}, false};
    r.headers << qMakePair(QByteArray("Location"), location);
    return r;
}

// Makes a job for one book; the two trailing braced fields keep their defaults. guessed marks the
// contents URL's scheme as not known, which the schemes test shows makes the checker try https
// before the URL's own http.
TUpdateChecker::TJob job(const QString &book, const QString &contents, bool guessed = false)
{
    TUpdateChecker::TJob j{book, QUrl(contents), {}, {}};
    j.schemeGuessed = guessed;
    return j;
}

} // namespace

class TestUpdateChecker : public QObject
{
    Q_OBJECT

    // Runs a round to its end; the answers by book.
    QHash<QString, TUpdateChecker::TAnswer> run(TUpdateChecker &checker, const QList<TUpdateChecker::TJob> &jobs,
                                                int *taken = nullptr)
    {
        // Answers are keyed by book, so a second answer for the same book replaces the first;
        // tests count keys to learn how many books were answered.
        QHash<QString, TUpdateChecker::TAnswer> answers;
        bool idle = false;
        // Both connections are made before Check so no Answered or Idle emitted during the round
        // is missed. They are removed before returning because the lambdas hold references to this
        // call's locals, which a later round on the same checker would otherwise write into.
        const auto a = connect(&checker, &TUpdateChecker::Answered, this,
                               [&](const TUpdateChecker::TAnswer &answer) { answers.insert(answer.book, answer); });
        const auto i = connect(&checker, &TUpdateChecker::Idle, this, [&] { idle = true; });
        // Check returns how many of the jobs it took into this round; any it leaves get no answer
        // and must be passed again in a later call.
        const int n = checker.Check(jobs);
        if (taken)
            *taken = n;
        // With nothing taken, no Idle is awaited and an empty hash comes back at once; otherwise
        // the wait is bounded at three times the checker's own timeout, so a round that never ends
        // fails the test instead of stalling it.
        if (n > 0)
            waitUntil([&] { return idle; }, TUpdateChecker::kTimeoutMs * 3);
        disconnect(a);
        disconnect(i);
        return answers;
    }

    static QStringList targets(const TestHttpServer &server)
    {
        QStringList out;
        for (const auto &r : server.requests())
            out << QString::fromLatin1(r.method + ' ' + r.target);
        return out;
    }

private slots:
    void mayRedirect_data()
    {
        QTest::addColumn<QString>("from");
        QTest::addColumn<QString>("to");
        QTest::addColumn<bool>("allowed");
        QTest::newRow("same host, port and scheme") << "http://127.0.0.1:8001/a/" << "http://127.0.0.1:8001/b/list.html" << true;
        QTest::newRow("same host, another port") << "http://127.0.0.1:8001/a/" << "http://127.0.0.1:8002/a/" << false;
        QTest::newRow("the default port written") << "http://h.example/a/" << "http://h.example:80/b/" << true;
        QTest::newRow("up to https") << "http://h.example/a/" << "https://h.example/a/" << true;
        QTest::newRow("up to https on its own port") << "http://h.example:8080/a/" << "https://h.example:8080/a/" << true;
        QTest::newRow("up to https on another port") << "http://h.example:8080/a/" << "https://h.example/a/" << false;
        QTest::newRow("down to http") << "https://h.example/a/" << "http://h.example/a/" << false;
        QTest::newRow("to www") << "http://h.example/a/" << "http://www.h.example/a/" << true;
        QTest::newRow("from www") << "https://www.h.example/a/" << "https://h.example/a/" << true;
        QTest::newRow("another subdomain") << "http://h.example/a/" << "http://m.h.example/a/" << false;
        QTest::newRow("a host that begins alike") << "http://h.example/a/" << "http://h.example.evil.example/a/" << false;
        QTest::newRow("another site") << "http://h.example/a/" << "http://other.example/a/" << false;
        QTest::newRow("public to private") << "http://h.example/a/" << "http://192.168.1.10/a/" << false;
        QTest::newRow("public to link-local") << "http://h.example/a/" << "http://169.254.169.254/latest/" << false;
        QTest::newRow("public to loopback") << "http://h.example/a/" << "http://127.0.0.1/a/" << false;
        QTest::newRow("public to localhost") << "http://h.example/a/" << "http://localhost/a/" << false;
        QTest::newRow("public to IPv6 loopback") << "http://h.example/a/" << "http://[::1]/a/" << false;
        // A site already on a private address may still move within that same address; another
        // private address is another host and is refused.
        QTest::newRow("private, within itself") << "http://192.168.1.10/a/" << "http://192.168.1.10/b/" << true;
        QTest::newRow("private to another private") << "http://192.168.1.10/a/" << "http://192.168.1.11/a/" << false;
        QTest::newRow("with a name and password") << "http://h.example/a/" << "http://u:p@h.example/a/" << false;
        QTest::newRow("to ftp") << "http://h.example/a/" << "ftp://h.example/a/" << false;
        QTest::newRow("to a file") << "http://h.example/a/" << "file:///etc/passwd" << false;
    }
    void mayRedirect()
    {
        QFETCH(QString, from);
        QFETCH(QString, to);
        QFETCH(bool, allowed);
        QCOMPARE(TUpdateChecker::MayRedirect(QUrl(from), QUrl(to)), allowed);
    }

    void isLocalHost_data()
    {
        QTest::addColumn<QString>("host");
        QTest::addColumn<bool>("local");
        for (const char *h : {"127.0.0.1", "127.8.9.10", "10.1.2.3", "172.16.0.1", "172.31.255.255", "192.168.0.1",
                              "169.254.169.254", "100.64.0.1", "0.0.0.0", "::1", "[::1]", "::", "fe80::1", "fd12:3456::1",
                              "::ffff:192.168.0.1", "localhost", "LOCALHOST", "a.localhost", "printer.local", "nas"})
            QTest::newRow(h) << QString::fromLatin1(h) << true;
        for (const char *h : {"8.8.8.8", "172.32.0.1", "192.169.0.1", "100.128.0.1", "::ffff:8.8.8.8", "2606:4700::1111",
                              "example.com", "www.localhost.example.com"})
            QTest::newRow(h) << QString::fromLatin1(h) << false;
    }
    void isLocalHost()
    {
        QFETCH(QString, host);
        QFETCH(bool, local);
        QCOMPARE(TUpdateChecker::IsLocalHost(host), local);
    }

    // On a real server: a redirect within the site is followed, and the
    // links are read relative to where the page came from; one to another
    // port of the same machine is not, and nothing is asked there.
    void redirectsOnTheWire()
    {
        TestHttpServer site, elsewhere;
        elsewhere.route("/a/", "<title>elsewhere</title>");
        site.route("/moved/", redirect("/a/list.html", 301));
        site.route("/a/list.html", "<a href='1.html'>第一章</a>");
        site.route("/away/", redirect(elsewhere.url(QStringLiteral("/a/")).toLatin1()));
        // A chain: /hop/ moves within the site to /away/, which then points off the site, so the
        // refusal must hold on the second hop too.
        site.route("/hop/", redirect("/away/"));
        TUpdateChecker checker;
        const auto answers = run(checker, {job(QStringLiteral("moved"), site.url(QStringLiteral("/moved/"))),
                                           job(QStringLiteral("away"), site.url(QStringLiteral("/away/"))),
                                           job(QStringLiteral("hop"), site.url(QStringLiteral("/hop/")))});
        QCOMPARE(answers.size(), 3);
        const auto &moved = answers[QStringLiteral("moved")];
        QCOMPARE(moved.status, 200);
        QCOMPARE(moved.body, QByteArray("<a href='1.html'>第一章</a>"));
        // answeredFrom is where the page finally came from, the base for its relative link
        // '1.html', while contents stays the URL the job asked for.
        QCOMPARE(moved.answeredFrom, QUrl(site.url(QStringLiteral("/a/list.html"))));
        QCOMPARE(moved.contents, QUrl(site.url(QStringLiteral("/moved/"))));
        for (const char *book : {"away", "hop"}) {
            const auto &a = answers[QString::fromLatin1(book)];
            // A refused redirect yields status 0, an error naming the refusal and no body; since
            // the refused request is never sent, elsewhere logs nothing.
            QCOMPARE(a.status, 0);
            QVERIFY2(a.error.contains(QStringLiteral("refused")), qPrintable(a.error));
            QVERIFY(a.body.isEmpty());
        }
        QCOMPARE(elsewhere.requests().size(), 0);
    }

    // A public site's redirect into the local network is not followed; its
    // move up to https on the same host is.
    void redirectsOfAPublicSite()
    {
        TestHttpServer proxy;
        proxy.route("http://books.example/lan/", redirect("http://192.168.1.10/admin/"));
        proxy.route("http://books.example/up/", redirect("https://books.example/up/", 301));
        TUpdateChecker checker;
        checker.SetProxy(QStringLiteral("127.0.0.1"), proxy.port());
        const auto answers = run(checker, {job(QStringLiteral("lan"), QStringLiteral("http://books.example/lan/")),
                                           job(QStringLiteral("up"), QStringLiteral("http://books.example/up/"))});
        QCOMPARE(answers.size(), 2);
        QVERIFY(answers[QStringLiteral("lan")].error.contains(QStringLiteral("refused")));
        const QStringList asked = targets(proxy);
        // No request target mentions the private address, so the move into the local network was
        // stopped before anything was asked, through the proxy or otherwise.
        QVERIFY2(!asked.join(u' ').contains(QStringLiteral("192.168")), qPrintable(asked.join(u'\n')));
        // The move to https went on: the proxy was asked for a tunnel there
        // (which it cannot give), and the page was not asked again over http.
        QVERIFY2(asked.contains(QStringLiteral("CONNECT books.example:443")), qPrintable(asked.join(u'\n')));
        // One GET for /up/ shows the https redirect was followed, not retried over http; the
        // tunnel fails, so the book ends with status 0.
        QCOMPARE(proxy.countRequests("http://books.example/up/"), 1);
        QCOMPARE(answers[QStringLiteral("up")].status, 0);
    }

    // A book whose scheme is a guess is asked over https first, and over
    // http only when https cannot be reached; a known scheme is kept,
    // whichever it is.
    void schemes_data()
    {
        // asked is the exact proxy log expected for the one job; status is 200 when the http page
        // was reached and 0 when only the failing https tunnel was tried.
        QTest::addColumn<QString>("contents");
        QTest::addColumn<bool>("guessed");
        QTest::addColumn<QStringList>("asked");
        QTest::addColumn<int>("status");
        // The CONNECT to port 443 fails at the proxy, so the checker falls back to a GET over http
        // and gets 200.
        QTest::newRow("guessed") << "http://books.example/g/" << true
                                 << QStringList{"CONNECT books.example:443", "GET http://books.example/g/"} << 200;
        QTest::newRow("known http") << "http://books.example/g/" << false << QStringList{"GET http://books.example/g/"} << 200;
        QTest::newRow("known https") << "https://books.example/g/" << false << QStringList{"CONNECT books.example:443"} << 0;
        // Traced: the https try fails, the http fallback gets a 301 to https, which is followed
        // with a second CONNECT; that fails too and no further fallback is made, so status is 0.
        QTest::newRow("guessed, sent up to https by the site") << "http://books.example/up/" << true
                                                               << QStringList{"CONNECT books.example:443", "GET http://books.example/up/",
                                                                              "CONNECT books.example:443"}
                                                               << 0;
        // The fragment is never sent: the GET target has no "#list", answeredFrom drops it, and
        // contents keeps it.
        QTest::newRow("guessed, with a fragment") << "http://books.example/g/#list" << true
                                                  << QStringList{"CONNECT books.example:443", "GET http://books.example/g/"} << 200;
        QTest::newRow("known https, with a fragment") << "https://books.example/g/#list" << false
                                                      << QStringList{"CONNECT books.example:443"} << 0;
        // A guess with its own port gets no https try; the page is asked over http on 8080 only.
        QTest::newRow("guessed, a port of its own") << "http://books.example:8080/g/" << true
                                                    << QStringList{"GET http://books.example:8080/g/"} << 200;
    }
    void schemes()
    {
        QFETCH(QString, contents);
        QFETCH(bool, guessed);
        QFETCH(QStringList, asked);
        QFETCH(int, status);
        TestHttpServer proxy;
        proxy.route("http://books.example/g/", "<title>目录</title>");
        proxy.route("http://books.example:8080/g/", "<title>目录</title>");
        proxy.route("http://books.example/up/", redirect("https://books.example/up/", 301));
        TUpdateChecker checker;
        checker.SetProxy(QStringLiteral("127.0.0.1"), proxy.port());
        const auto answers = run(checker, {job(QStringLiteral("g"), contents, guessed)});
        QCOMPARE(targets(proxy), asked);
        const auto &a = answers[QStringLiteral("g")];
        QCOMPARE(a.status, status);
        // Asked over http after all, the answer is still the job's.
        QCOMPARE(a.contents, QUrl(contents));
        // answeredFrom is only checked when a page came back; on status 0 no source is expected.
        if (status == 200)
            QCOMPARE(a.answeredFrom, QUrl(contents).adjusted(QUrl::RemoveFragment));
    }

    // Many books of one site: a round asks kPerSiteInRound of them, "www."
    // or not, and leaves the rest, unanswered, for the next; other sites
    // are not held back by it.
    void booksOfOneSitePerRound()
    {
        TestHttpServer proxy;
        QList<TUpdateChecker::TJob> many;
        const int books = TUpdateChecker::kPerSiteInRound + 5;
        for (int n = 1; n <= books; ++n) {
            const QString host = n % 2 ? QStringLiteral("one.example") : QStringLiteral("www.one.example");
            many << job(QStringLiteral("one/%1").arg(n), QStringLiteral("http://%1/b%2/").arg(host).arg(n));
        }
        many << job(QStringLiteral("two/1"), QStringLiteral("http://two.example/b1/"))
             << job(QStringLiteral("two/2"), QStringLiteral("http://two.example/b2/"));
        TUpdateChecker checker;
        checker.SetProxy(QStringLiteral("127.0.0.1"), proxy.port());
        int taken = 0;
        auto answers = run(checker, many, &taken);
        // Traced: the first kPerSiteInRound books of one.example are taken, the five after them
        // are left, and both two.example books are taken though they come last in the list.
        QCOMPARE(taken, TUpdateChecker::kPerSiteInRound + 2);
        QCOMPARE(answers.size(), TUpdateChecker::kPerSiteInRound + 2);
        QVERIFY(answers.contains(QStringLiteral("two/1")) && answers.contains(QStringLiteral("two/2")));
        for (int n = 1; n <= books; ++n)
            QCOMPARE(answers.contains(QStringLiteral("one/%1").arg(n)), n <= TUpdateChecker::kPerSiteInRound);
        // One request per taken book, so the books left out were not asked at all.
        QCOMPARE(proxy.requests().size(), TUpdateChecker::kPerSiteInRound + 2);

        // The next round takes the rest.
        answers = run(checker, many.mid(TUpdateChecker::kPerSiteInRound, 5), &taken);
        QCOMPARE(taken, 5);
        QCOMPARE(answers.size(), taken);

        // Books still being asked count toward the site's round.
        proxy.delayAnswers(300);
        QCOMPARE(checker.Check(many.mid(0, TUpdateChecker::kPerSiteInRound)), TUpdateChecker::kPerSiteInRound);
        QCOMPARE(checker.Check(many.mid(TUpdateChecker::kPerSiteInRound)), 2);
        // The round is stopped rather than awaited, since only the counts Check returned are under
        // test here.
        checker.Stop();
    }
};

// Runs the tests under a QCoreApplication with no GUI, whose event loop delivers the checker's
// signals during each wait.
QTEST_GUILESS_MAIN(TestUpdateChecker)
#include "tst_updatechecker.moc"
