/*
 * Tests of the reader's start page, run against a local TestHttpServer whose routes are set once
 * in initTestCase and shared by every test. Each test builds its own LektoHarness and opens the
 * window, reads pages by typing addresses, then shows the start page and follows its rc: command
 * links. It checks the history through FLektoHis, the page through h.js, and the hint line and
 * window title. Commands must act only on the listing that was clicked, must do nothing when they
 * come from a visited site, and typed commands must fail quietly or report an error.
 */
#include "lektoharness.h"
#include "testhttpserver.h"

#include <QtCore/QDirIterator>
#include <QtWidgets/QInputDialog>
#include <QtWidgets/QLineEdit>

class TestStartPage : public QObject
{
    Q_OBJECT

    TestHttpServer FServer;
    // The chapter's address on the site's one script; the second book names
    // the chapter first.
    static QString onebook(int book, int chapter)
    {
        // Book 101 puts novelid first and every other book puts chapterid first. In both cases arg
        // fills %1 with the book and %2 with the chapter, so onebook(202, 1) gives
        // "/s/onebook.php?chapterid=1&novelid=202".
        return book == 101 ? QStringLiteral("/s/onebook.php?novelid=%1&chapterid=%2").arg(book).arg(chapter)
                           : QStringLiteral("/s/onebook.php?chapterid=%2&novelid=%1").arg(book).arg(chapter);
    }

private slots:
    void initTestCase()
    {
        // The folder of saved pages is served below, and realPagesAreRecordedUnderTheirBook_data
        // builds its rows from it, so nothing else can run without it.
        QVERIFY2(QFileInfo(QStringLiteral(LEKTO_FIXTURES)).isDir(), "the saved real pages are missing: " LEKTO_FIXTURES);
        // These are three chapters of one book in one folder. readingAndManagingABook expects them
        // to collapse into a single entry that carries the last chapter's title.
        for (int i = 1; i <= 3; ++i)
            FServer.route("/novel/book/" + QByteArray::number(i) + ".html",
                          "<title>第" + QByteArray::number(i) + "章 风起</title><p>正文</p>");
        FServer.route("/other/a.html", "<title>Other book</title>");
        // These are three books in three folders, so they make three separate entries, listed
        // newest first.
        for (const char *b : {"a", "b", "c"})
            FServer.route(QByteArray("/shelf/") + b + "/1.html", QByteArray("<title>书") + b + "</title><p>正文</p>");
        // A title made only of spaces. titlesGoInAsText expects it to be stored as it stands.
        FServer.route("/spaces.html", "<title>   </title>");
        // Once the entities are decoded, the title's text is markup that includes an rc:del0 link.
        // titlesGoInAsText checks that it stays text on the start page.
        FServer.route("/evil/title.html", "<title>&lt;script&gt;alert(1)&lt;/script&gt;&lt;a href=\"rc:del0\"&gt;x</title>");
        FServer.serveDirectory(QStringLiteral(LEKTO_FIXTURES));
        // One script serves every book of the site.
        for (const auto &[book, chapter] : {std::pair{101, 4}, {101, 5}, {202, 1}, {202, 2}})
            FServer.route(onebook(book, chapter).toLatin1(), QStringLiteral("<title>书%1 第%2章</title><p>正文</p>")
                                                                  .arg(book).arg(chapter).toUtf8());
    }

    void readingAndManagingABook();
    void commandsActOnTheListingClickedOn();
    void hintLineShowsOnlyLinksOfThePageShown();
    void commandsFromVisitedSitesDoNothing_data();
    void commandsFromVisitedSitesDoNothing();
    void typedCommands();
    void clearNeedsTwoYes_data();
    void clearNeedsTwoYes();
    void helpPageAndFattening();
    void titlesGoInAsText();
    void booksOfOneScriptOpenTheirChapters();
    void realPagesAreRecordedUnderTheirBook_data();
    void realPagesAreRecordedUnderTheirBook();
    void startPageShowsTwentyThousandEntries();
    void realNoteBoxFromTheStartPage();
    void realNoteBoxCancelChangesNothing_data();
    void realNoteBoxCancelChangesNothing();
};

// The three chapters read here end up as one bookmark. PageName is the last file, and BookPath is
// host:port plus the folder, without a scheme.
void TestStartPage::readingAndManagingABook()
{
    LektoHarness h;
    TFLekto &w = h.open();
    for (int i = 1; i <= 3; ++i)
        QVERIFY(h.type(FServer.url(QStringLiteral("/novel/book/%1.html").arg(i))));
    QCOMPARE(h.bookTitles(), QStringList{"第3章 风起"});
    QCOMPARE(fieldText(w.FLektoHis->Bookmarks()[0]->PageName), QStringLiteral("3.html"));
    QCOMPARE(fieldText(w.FLektoHis->Bookmarks()[0]->BookPath), QStringLiteral("127.0.0.1:%1/novel/book").arg(FServer.port()));

    // The start page has the address rc:GoStart, the window title "Lekto" and visible pads, and it
    // lists the book by its title.
    w.BtnStart->click();
    QVERIFY(h.waitComplete(5));
    QVERIFY(w.pads->isVisible());
    QCOMPARE(w.EdUrl->text(), QStringLiteral("rc:GoStart"));
    QCOMPARE(w.windowTitle(), QStringLiteral("Lekto"));
    QVERIFY(h.js("document.body.textContent").toString().contains(QStringLiteral("第3章 风起")));

    // rc:yangfei0 moves entry 0 to the fattening list. Timer1Tag reads -1 once a command has run.
    QVERIFY(h.clickLink("rc:yangfei0"));
    QCOMPARE(h.fatteningTitles(), QStringList{"第3章 风起"});
    QCOMPARE(w.Timer1Tag, -1);
    QVERIFY(h.js("document.body.textContent").toString().contains(QStringLiteral("养肥中：")));
    // rc:shuqian0 brings the entry back from the fattening list to the bookmarks.
    QVERIFY(h.clickLink("rc:shuqian0"));
    QCOMPARE(h.bookTitles(), QStringList{"第3章 风起"});
    // rc:yiyue0 marks the entry unread: IsRead becomes 0 and the row shows 【未阅】.
    QVERIFY(h.clickLink("rc:yiyue0"));
    QCOMPARE(w.FLektoHis->Bookmarks()[0]->IsRead, 0);
    QVERIFY(h.js("document.body.textContent").toString().contains(QStringLiteral("【未阅】")));
    // The queued answer is what the note box returns for rc:jianzhu0, and it becomes the entry's
    // Note.
    h.noteAnswers << QStringLiteral("我的书");
    QVERIFY(h.clickLink("rc:jianzhu0"));
    QCOMPARE(fieldText(w.FLektoHis->Bookmarks()[0]->Note), QStringLiteral("我的书"));

    // Quit and start again: everything as it was left.
    w.close();
    // Dropping the window and opening a new one reloads the history from its file, so the asserts
    // below check what was saved.
    h.window.reset();
    TFLekto &again = h.open();
    QCOMPARE(h.bookTitles(), QStringList{"第3章 风起"});
    QCOMPARE(fieldText(again.FLektoHis->Bookmarks()[0]->Note), QStringLiteral("我的书"));
    QCOMPARE(again.FLektoHis->Bookmarks()[0]->IsRead, 0);
    QVERIFY(h.js("document.body.textContent").toString().contains(QStringLiteral("我的书")));

    // Deleting the only entry leaves an empty history, and the page then shown is the help page,
    // headed 使用说明.
    QVERIFY(h.clickLink("rc:Del0"));
    QCOMPARE(again.FLektoHis->Count(), 0);
    QCOMPARE(h.js("document.querySelector('h2').textContent").toString(), QStringLiteral("使用说明"));
    QVERIFY(h.errors.isEmpty());
}

// The 删除 link in the row of the book titled title, as the page shown has it.
static QString deleteLinkOf(LektoHarness &h, const QString &title)
{
    // The script walks the rows in order and takes the first one whose text contains the title. It
    // returns the href of that row's first link whose text contains 删除, or an empty string when
    // either is missing.
    return h.js(QStringLiteral("(function(t){var rows=document.querySelectorAll('tr');for(var i=0;i<rows.length;i++){"
                               "if(rows[i].textContent.indexOf(t)<0)continue;var as=rows[i].querySelectorAll('a');"
                               "for(var j=0;j<as.length;j++)if(as[j].textContent.indexOf('删除')>=0)return as[j].getAttribute('href');}"
                               "return '';})('%1')").arg(title))
        .toString();
}

void TestStartPage::commandsActOnTheListingClickedOn()
{
    LektoHarness h;
    TFLekto &w = h.open();
    // Read in the order a, b, c, the history lists 书c at index 0. Its delete link is therefore
    // rc:Del0.
    for (const char *b : {"a", "b", "c"})
        QVERIFY(h.type(FServer.url(QStringLiteral("/shelf/%1/1.html").arg(QLatin1String(b)))));
    w.BtnStart->click();
    QVERIFY(h.waitComplete(5));
    QCOMPARE(h.bookTitles(), (QStringList{"书c", "书b", "书a"}));
    QCOMPARE(deleteLinkOf(h, QStringLiteral("书c")), QStringLiteral("rc:Del0"));

    // A book from the middle of the list comes first; 后退 brings the start
    // page back made afresh, with its strip, so 删除 in 书c's row deletes 书c.
    QVERIFY(h.mouseClickLink(FServer.url(QStringLiteral("/shelf/b/1.html"))));
    // Reading 书b from the listing moves it to the front, which shifts 书c to index 1.
    QCOMPARE(h.bookTitles(), (QStringList{"书b", "书c", "书a"}));
    w.WB1->GoBack();
    // 书c's link reads rc:Del1 only on a start page rebuilt from the new order. A cached copy of
    // the old page would still say rc:Del0.
    QVERIFY2(waitUntil([&] { return deleteLinkOf(h, QStringLiteral("书c")) == QLatin1String("rc:Del1"); }, 10000),
             "the start page came back as it was before the book was read");
    QVERIFY(w.pads->isVisible());
    QVERIFY(h.clickLink(QStringLiteral("rc:Del1")));
    QCOMPARE(h.bookTitles(), (QStringList{"书b", "书a"}));
    // The page made after the deletion is the one clicked on next. (The
    // completion waited for above may have been the page 后退 brought back,
    // come late: a click on that older listing is rightly refused.)
    QVERIFY(waitUntil([&] {
        // The wait ends only when the document shown is the newest one the program made, 书c is
        // gone from it, and it has finished loading, so the clicks below land on the current
        // listing.
        return w.WB1->OwnDocumentSerial() == w.WB1->LatestOwnDocumentSerial() && deleteLinkOf(h, QStringLiteral("书c")).isEmpty()
            && h.js(QStringLiteral("document.readyState")).toString() == QLatin1String("complete");
    }, 10000));
    spin(200);

    // Two clicks on one 删除 before the page is made again: the second finds
    // the rows moved and deletes nothing, and says so.
    const int before = h.completions;
    // Both clicks fire synchronously inside one script, before any new page can replace the
    // listing.
    QVERIFY(h.js(QStringLiteral("(function(){var a=document.querySelector('a[href=\"rc:Del0\"]');"
                                "if(!a)return false;a.click();a.click();return true;})()"))
                .toBool());
    QVERIFY(h.waitComplete(before + 1));
    spin(300);
    // The list before the clicks was 书b, 书a. The first click deletes 书b at index 0; the second
    // finds the rows moved, leaves 书a alone and reports it in the hint.
    QCOMPARE(h.bookTitles(), QStringList{"书a"});
    QVERIFY2(w.pHint->Caption().contains(QStringLiteral("没有执行")), qPrintable(w.pHint->Caption()));
    QVERIFY(h.errors.isEmpty());
}

void TestStartPage::hintLineShowsOnlyLinksOfThePageShown()
{
    LektoHarness h;
    TFLekto &w = h.open();
    const QString link = FServer.url(QStringLiteral("/shelf/b/1.html"));
    // The pointer on a command of the start page: no internal address.
    w.WB1->OnStatusTextChange(w.WB1, QStringLiteral("rc:gengxin"));
    QCOMPARE(w.pHint->Caption(), QString());
    w.WB1->OnStatusTextChange(w.WB1, link);
    QCOMPARE(w.pHint->Caption(), link);
    // Opened (a key, not the pointer leaving): the link is no longer there
    // to be pointed at, and the line does not go on naming it.
    QVERIFY(h.type(FServer.url(QStringLiteral("/shelf/a/1.html"))));
    QVERIFY2(w.pHint->Caption() != link, qPrintable(w.pHint->Caption()));
}

void TestStartPage::commandsFromVisitedSitesDoNothing_data()
{
    QTest::addColumn<QByteArray>("html");
    // When halfPure is true, the window is switched to half-pure mode before the hostile page
    // loads.
    QTest::addColumn<bool>("halfPure");
    QTest::addColumn<QString>("click"); // element to click, if any
    const QByteArray link = "<title>h</title><a id=go href='rc:del1'>x</a>";
    QTest::newRow("link, pure mode") << link << false << "go";
    QTest::newRow("link, half-pure mode") << link << true << "go";
    QTest::newRow("link with target") << QByteArray("<title>h</title><a id=go href='rc:del1' target=_blank>x</a>") << true << "go";
    QTest::newRow("script") << QByteArray("<title>h</title><script>location.href='rc:del1'</script>") << true << "";
    QTest::newRow("meta refresh") << QByteArray("<title>h</title><meta http-equiv=refresh content='0;url=rc:del1'>") << false << "";
    QTest::newRow("form") << QByteArray("<title>h</title><form id=f action='rc:del1'></form><script>f.submit()</script>") << true << "";
    QTest::newRow("image") << QByteArray("<title>h</title><img src='rc:del1'>") << true << "";
    QTest::newRow("frame") << QByteArray("<title>h</title><iframe src='rc:del1'></iframe>") << true << "";
    QTest::newRow("fetch") << QByteArray("<title>h</title><script>fetch('rc:del1')</script>") << true << "";
    QTest::newRow("pop-up, pure mode") << QByteArray("<title>h</title><a id=go href='rc:del1' target=_blank>x</a>") << false << "go";
    QTest::newRow("window.open") << QByteArray("<title>h</title><script>window.open('rc:del1')</script>") << true << "";
    // An empty html marks the redirect row: the server answers with a 302 whose Location is
    // rc:del1.
    QTest::newRow("redirect") << QByteArray() << false << "";
}

void TestStartPage::commandsFromVisitedSitesDoNothing()
{
    QFETCH(QByteArray, html);
    QFETCH(bool, halfPure);
    QFETCH(QString, click);
    // Each data row gets its own percent-encoded path, because the tags contain spaces and commas
    // and every row needs a distinct route.
    const QByteArray path = "/hostile/" + QByteArray(QTest::currentDataTag()).toPercentEncoding() + ".html";
    if (html.isEmpty())
        FServer.route(path, TestHttpServer::Response{302, "text/html", {}, {{"Location", "rc:del1"}}, false});
    else
        FServer.route(path, html);

    LektoHarness h;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url("/other/a.html")));
    if (halfPure) {
        w.pHalfClick();
        QVERIFY(h.waitComplete(3));
    }
    w.EdUrl->setText(FServer.url(QString::fromLatin1(path)));
    w.BtnGo->click();
    // Scripts, refreshes and pop-ups are given 1.2 s to try reaching the command before anything
    // is checked.
    spin(1200);
    if (!click.isEmpty()) {
        h.js(QStringLiteral("document.getElementById('%1').click()").arg(click));
        spin(1200);
    }
    // rc:del1 would delete "Other book", or fail on a list of one.
    QVERIFY(h.bookTitles().contains("Other book"));
    QVERIFY(h.errors.isEmpty());
    // No yes/no question was asked, and the visited page is still the one shown rather than a page
    // the program made.
    QVERIFY(h.questions.isEmpty());
    QVERIFY(!w.WB1->ShowsOwnDocument());
}

void TestStartPage::typedCommands()
{
    LektoHarness h;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url("/other/a.html")));
    QVERIFY(h.type(FServer.url("/novel/book/1.html")));
    QCOMPARE(h.bookTitles(), (QStringList{"第1章 风起", "Other book"}));

    // The rc: prefix and the command are matched without regard to case.
    QVERIFY(h.type("RC:GOSTART"));
    QVERIFY(w.WB1->ShowsOwnDocument());
    // With 第1章 风起 at index 0, rc:del1 deletes Other book.
    QVERIFY(h.type("rc:del1"));
    QCOMPARE(h.bookTitles(), QStringList{"第1章 风起"});

    // Failures: nothing changes, nothing is armed, the view stays.
    w.Timer1Tag = 0;
    w.Timer1->stop();
    const int before = h.completions;
    // These malformed commands must pass without raising any error.
    for (const char *bad : {"rc:del5x", "rc:", "rc:del", "rc:nonsense"}) {
        w.EdUrl->setText(QString::fromLatin1(bad));
        w.BtnGo->click();
    }
    spin(500);
    QVERIFY(h.errors.isEmpty());
    // An index past the end of a one-entry list is reported as an error.
    w.EdUrl->setText("rc:del99");
    w.BtnGo->click();
    QVERIFY(waitUntil([&] { return !h.errors.isEmpty(); }));
    // 2147483648 is one past the largest 32-bit int, so this index must also end in an error
    // rather than wrapping around.
    w.EdUrl->setText("rc:yangfei2147483648");
    w.BtnGo->click();
    QVERIFY(waitUntil([&] { return h.errors.size() == 2; }));
    spin(300);
    // No command above reloaded the view: the completion count is the same as before.
    QCOMPARE(h.completions, before);
    QCOMPARE(w.Timer1Tag, 0);
    QCOMPARE(h.bookTitles(), QStringList{"第1章 风起"});
    QVERIFY(w.WB1->ShowsOwnDocument());

    // Only web addresses reach the system's browser, with their own letters.
    for (const char *open : {"rc:Open_HTTP://Example.COM/Book/A.html", "rc:open_file:///etc/passwd",
                             "rc:open_javascript:alert(1)", "rc:OPEN_https://example.com/x"}) {
        w.EdUrl->setText(QString::fromLatin1(open));
        w.BtnGo->click();
        spin(300); // one at a time: a newer load supersedes one the engine has not begun
    }
    QVERIFY(waitUntil([&] { return h.opened.size() == 2; }));
    spin(300);
    QCOMPARE(h.opened, (QStringList{"HTTP://Example.COM/Book/A.html", "https://example.com/x"}));
}

void TestStartPage::clearNeedsTwoYes_data()
{
    // answers are fed to the yes/no boxes in order, and questions is how many boxes the clear
    // command is expected to ask.
    QTest::addColumn<QList<bool>>("answers");
    QTest::addColumn<int>("questions");
    QTest::addColumn<bool>("cleared");
    QTest::newRow("no") << QList<bool>{false} << 1 << false;
    QTest::newRow("yes, then no") << QList<bool>{true, false} << 2 << false;
    QTest::newRow("yes twice") << QList<bool>{true, true} << 2 << true;
}

void TestStartPage::clearNeedsTwoYes()
{
    QFETCH(QList<bool>, answers);
    QFETCH(int, questions);
    QFETCH(bool, cleared);
    LektoHarness h;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url("/other/a.html")));
    w.BtnStart->click();
    QVERIFY(h.waitComplete(3));
    w.Timer1Tag = 0;
    w.Timer1->stop();
    h.yesNoAnswers = answers;
    h.js("document.querySelector('a[href=\"rc:ClearBm\"]').click()");
    QVERIFY(waitUntil([&] { return h.questions.size() == questions; }));
    spin(500);
    QCOMPARE(h.questions.first(), QStringLiteral("警告|确定删除全部书签？"));
    if (questions > 1)
        QCOMPARE(h.questions[1], QStringLiteral("警告|删除后无法回复！真的确定？"));
    QCOMPARE(w.FLektoHis->Count() == 0, cleared);
    QCOMPARE(w.Timer1Tag, cleared ? -1 : 0);
    // Three completions are already counted before the click. Only a real clear loads one more
    // page, the help page.
    QCOMPARE(h.completions, cleared ? 4 : 3);
    if (cleared)
        QVERIFY(h.js("document.body.innerHTML").toString().indexOf("rc:GoStart") < 0); // help page without a way back
}

void TestStartPage::helpPageAndFattening()
{
    LektoHarness h;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url("/other/a.html")));
    QVERIFY(h.type("rc:ReadMe"));
    QVERIFY(!w.pads->isVisible());
    QVERIFY(h.js("document.body.innerHTML").toString().contains("<a href=\"rc:GoStart\">返回</a>"));
    QVERIFY(h.clickLink("rc:GoStart"));
    // The only entry goes to the fattening list, which leaves the bookmark list empty.
    QVERIFY(h.clickLink("rc:yangfei0"));
    // Only a fattening list: the start page lists it, the help page has no way back.
    QVERIFY(h.js("document.body.textContent").toString().contains("Other book"));
    QVERIFY(h.clickLink("rc:ReadMe"));
    QVERIFY(!h.js("document.body.innerHTML").toString().contains("rc:GoStart"));

    // Switching mode on the help page shows the start page.
    w.pHalfClick();
    QVERIFY(waitUntil([&] { return h.js("document.body.textContent").toString().contains("养肥中"); }));
}

void TestStartPage::titlesGoInAsText()
{
    LektoHarness h;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url("/spaces.html")));
    QVERIFY(h.type(FServer.url("/evil/title.html")));
    // The newest entry comes first. Entities are decoded to plain characters, and the all-space
    // title is kept as it stands.
    QCOMPARE(h.bookTitles(), (QStringList{"<script>alert(1)</script><a href=\"rc:del0\">x", "   "}));
    w.BtnStart->click();
    QVERIFY(h.waitComplete(4));
    // Neither a script element nor an rc:del0 link may come from the title's text.
    QCOMPARE(h.js("document.querySelectorAll('script').length").toInt(), 0);
    QCOMPARE(h.js("document.querySelectorAll('a[href=\"rc:del0\"]').length").toInt(), 0);
    QVERIFY(h.js("document.body.textContent").toString().contains("<script>alert(1)</script>"));
}

// Two books served by one script and read in turn are two entries, and the
// start page opens each at its own chapter, at its very address.
void TestStartPage::booksOfOneScriptOpenTheirChapters()
{
    LektoHarness h;
    TFLekto &w = h.open();
    // Of the four chapters read, only each book's latest is kept, and 202 was read last, so it
    // comes first.
    for (const auto &[book, chapter] : {std::pair{101, 4}, {202, 1}, {101, 5}, {202, 2}})
        QVERIFY(h.type(FServer.url(onebook(book, chapter))));
    QCOMPARE(h.bookTitles(), (QStringList{"书202 第2章", "书101 第5章"}));
    // Clicking 101 moves it to the front, and clicking 202 afterwards puts the order back to where
    // it started.
    for (const auto &[book, chapter] : {std::pair{101, 5}, {202, 2}}) {
        const int before = h.completions;
        w.BtnStart->click();
        QVERIFY(h.waitComplete(before + 1));
        const QString address = FServer.url(onebook(book, chapter));
        // The click must reach the exact address, query order included, for both URL shapes built
        // by onebook.
        QVERIFY(h.mouseClickLink(address));
        QCOMPARE(w.EdUrl->text(), address);
        QCOMPARE(w.windowTitle(), QStringLiteral("书%1 第%2章").arg(book).arg(chapter));
    }
    QCOMPARE(h.bookTitles(), (QStringList{"书202 第2章", "书101 第5章"}));
    QVERIFY(h.errors.isEmpty());
}

void TestStartPage::realPagesAreRecordedUnderTheirBook_data()
{
    QTest::addColumn<QString>("file");
    for (const char *folder : {"novel-zh", "novel-en"}) {
        // The file names are sorted so the rows and their order stay the same from run to run.
        // Each row is named folder/file.
        QDirIterator it(QStringLiteral(LEKTO_FIXTURES "/") + QLatin1String(folder), {"*.html"}, QDir::Files);
        QStringList files;
        while (it.hasNext())
            files << it.next();
        files.sort();
        for (const auto &f : files) {
            const QString rel = QString::fromLatin1(folder) + QLatin1Char('/') + QFileInfo(f).fileName();
            QTest::newRow(qPrintable(rel)) << rel;
        }
    }
}

void TestStartPage::realPagesAreRecordedUnderTheirBook()
{
    QFETCH(QString, file);
    LektoHarness h;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url(QLatin1Char('/') + file)));
    const QString seen = h.js("document.title").toString();
    QVERIFY(!seen.isEmpty());
    QCOMPARE(w.windowTitle(), seen);
    QCOMPARE(w.FLektoHis->Count(), 1);
    const THisRecord &r = *w.FLektoHis->Bookmarks()[0];
    // The entry's BookPath is host:port plus the fixture folder, and its PageName is the file
    // name.
    QCOMPARE(fieldText(r.BookPath), QStringLiteral("127.0.0.1:%1/%2").arg(FServer.port()).arg(file.section('/', 0, 0)));
    QCOMPARE(fieldText(r.PageName), file.section('/', 1));
    // Stored as GB18030 and read back: the title as the reader saw it (cut to 255 bytes).
    QVERIFY(seen.startsWith(fieldText(r.Title)));
    // A page whose declared charset is wrong shows replacement characters to
    // the reader too; the store adds none of its own.
    QCOMPARE(fieldText(r.Title).contains(QChar::ReplacementCharacter), seen.contains(QChar::ReplacementCharacter));
    // The stored title keeps at least 60 characters, or the whole title when it is shorter than
    // that.
    QVERIFY(fieldText(r.Title).size() >= std::min<qsizetype>(seen.size(), 60));
}

void TestStartPage::startPageShowsTwentyThousandEntries()
{
    LektoHarness h;
    {
        // The history is written to the harness's file, and seed goes out of scope, before the
        // window opens and reads it.
        TLektoHistory seed(h.historyFile());
        for (int i = 0; i < 20000; ++i)
            seed.AddHis(QStringLiteral("http://site/book%1/chapter.html").arg(i), QStringLiteral("第%1章").arg(i));
        // Each ToBm2(0) moves the current first entry to the second list, so that list ends with
        // indexes 0 to 499 and has an rc:L2Del499 link.
        for (int i = 0; i < 500; ++i)
            seed.ToBm2(0);
        seed.SaveHis();
    }
    h.open(false);
    // 19,500 rows in the first list plus 500 in the second make 20,000 rows.
    QCOMPARE(h.js("document.querySelectorAll('tr').length").toInt(), 20000);
    QVERIFY(h.js("document.body.textContent").toString().contains(QStringLiteral("第0章")));
    QVERIFY(h.js("document.body.innerHTML").toString().contains("rc:L2Del499"));
}

// The program's own input box, modal, opened from a click on the start page.
void TestStartPage::realNoteBoxFromTheStartPage()
{
    // The function is saved before the harness is built and put back afterwards, so the real modal
    // input box is the one used.
    const auto realInput = Dialogs::inputText;
    LektoHarness h;
    Dialogs::inputText = realInput;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url("/other/a.html")));
    w.BtnStart->click();
    QVERIFY(h.waitComplete(3));
    QString caption, label, proposed;
    // The single shot fires inside the modal dialog's own event loop, reads the box's caption,
    // label and proposed text, then answers.
    QTimer::singleShot(500, [&] {
        if (auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            caption = box->windowTitle();
            label = box->labelText();
            proposed = box->textValue();
            box->setTextValue(QStringLiteral("真的好看"));
            box->accept();
        }
    });
    QVERIFY(h.clickLink("rc:jianzhu0"));
    QCOMPARE(caption, QStringLiteral("简单备注"));
    QCOMPARE(label, QStringLiteral("输入简注名称："));
    QCOMPARE(proposed, QStringLiteral("Other book"));
    QCOMPARE(fieldText(w.FLektoHis->Bookmarks()[0]->Note), QStringLiteral("真的好看"));
    QVERIFY(h.js("document.body.textContent").toString().contains(QStringLiteral("真的好看")));
}

void TestStartPage::realNoteBoxCancelChangesNothing_data()
{
    QTest::addColumn<bool>("escape");
    QTest::newRow("取消") << false;
    QTest::newRow("Esc") << true;
}

// Cancel is no answer: a book without a note keeps none (the box proposes
// the title, which must not become the note), and the box is wide enough
// to show a chapter title.
void TestStartPage::realNoteBoxCancelChangesNothing()
{
    QFETCH(bool, escape);
    const auto realInput = Dialogs::inputText;
    LektoHarness h;
    Dialogs::inputText = realInput;
    TFLekto &w = h.open();
    QVERIFY(h.type(FServer.url("/novel/book/1.html")));
    w.BtnStart->click();
    QVERIFY(h.waitComplete(3));
    int width = 0;
    QString proposed;
    QTimer::singleShot(500, [&] {
        if (auto *box = qobject_cast<QInputDialog *>(QApplication::activeModalWidget())) {
            width = box->width();
            proposed = box->textValue();
            box->setTextValue(QStringLiteral("不该保存"));
            if (escape) {
                QTest::keyClick(box, Qt::Key_Escape);
            } else {
                // The Cancel button is found by either its English or its Chinese text, so the
                // test works in either language.
                for (auto *b : box->findChildren<QPushButton *>())
                    if (b->text().contains(QStringLiteral("Cancel")) || b->text().contains(QStringLiteral("取消")))
                        b->click();
            }
        }
    });
    QVERIFY(h.clickLink("rc:jianzhu0"));
    // The proposed text is the title, and keeping the title would wrongly turn it into a note.
    QCOMPARE(proposed, QStringLiteral("第1章 风起"));
    QVERIFY2(width >= 480, qPrintable(QString::number(width)));
    QCOMPARE(fieldText(w.FLektoHis->Bookmarks()[0]->Note), QString());
    QCOMPARE(w.Timer1Tag, -1); // the command ran; it changed nothing
}

LEKTO_WEB_TEST_MAIN(TestStartPage)
#include "tst_startpage.moc"
