// Reading aloud on the real engine and a real voice: speech-dispatcher with
// espeak-ng, into a sound server of the test's own whose sound is recorded.
#include "chaptersite.h"
#include "soundsandbox.h"

#include "autoscroll.h"
#include "chapterturns.h"
#include "readaloud.h"
#include "readingpanel.h"
#include "readingview.h"
#include "sentences.h"
#include "speechengine.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QSlider>
#include <QtWidgets/QToolButton>

using namespace ChapterSite;

namespace {

// A chapter long enough for the reading view, whose last paragraph is short:
// the tests read from there, so a chapter ends in a moment.
QByteArray spokenChapter(int n, bool last = false)
{
    // The chapter number as bytes, reused in the title, the heading and the links. For n = 2 the
    // title and heading read "第2章 听雨".
    const QByteArray c = QByteArray::number(n);
    QByteArray body = "<title>第" + c + "章 听雨</title><h1>第" + c + "章 听雨</h1><div id=content>";
    // Nine long paragraphs and one short closing paragraph give ten paragraphs, indexed 0 to 9.
    // The tests double-click index 9 to reach the chapter's end quickly, and
    // plainPageReadsTheChapterText counts the ten.
    for (int i = 1; i <= 9; ++i)
        body += "<p>第" + QByteArray::number(i) + "段，夜色渐深，窗外的雨还没有停。他把书页轻轻翻过，灯下的字亮起来。</p>";
    // Only the closing words depend on last. "本章完。" is the text readsMarksAndTurnsToTheNextChapter
    // waits to see marked before the turn.
    body += "<p>" + QByteArray(last ? "全书完。" : "本章完。") + "</p></div>";
    // The links are relative, so they resolve against the chapter's own address. For n = 1 the
    // previous link points at 0.html.
    body += "<a href='" + QByteArray::number(n - 1) + ".html'>上一章</a> <a href='index.html'>目录</a> ";
    // Only a chapter that is not the last gets a next link. Chapter 3 has none, so lastChapterEnds
    // can read past its end and expect reading to stop, not turn.
    if (!last)
        body += "<a href='" + QByteArray::number(n + 1) + ".html'>下一章</a>";
    return body;
}

QString address(int n)
{
    return QStringLiteral("http://listen.example.com/b/%1.html").arg(n);
}

} // namespace

// Drives reading aloud through the window's keys, the harness and the read-aloud object. The
// private helpers open a chapter and read back both the marked text and the sentence being spoken,
// so tests can compare the view with the voice.
class TestReadAloud : public ChapterSiteTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void sentences_data();
    void sentences();
    void settingsRead_data();
    void settingsRead();
    void settingsPanelKeepsTheVoice();
    void readsMarksAndTurnsToTheNextChapter();
    void lastChapterEnds();
    void plainPageReadsTheChapterText();
    void readerTurnsAndParagraphKeys();
    void conversionWhileReading();
    void sleepTimer_data();
    void sleepTimer();
    void noSpeechEngine();
    void closesWhileTheEngineOpens();
    void oneHandsFreeWayAtATime();
    void soundComesOut();

private:
    // Made once in initTestCase, before any window opens, and kept for the whole run so
    // soundComesOut can record from it; the unique_ptr destroys it with the test object.
    std::unique_ptr<SoundSandbox> FSound;

    // Opens the window at chapter n, the reading view on and the voice quick.
    TFLekto &openAt(LektoHarness &h, int n, bool reading = true)
    {
        {
            // Written to the harness's ini file before h.open(), so the window starts with rate
            // 1.0. The inner scope destroys this QSettings and so writes the value before the
            // window opens the same file.
            QSettings settings(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
            settings.setValue(QStringLiteral("readAloud/rate"), 1.0);
        }
        TFLekto &w = h.open();
        // A roomy window for the reading view; plainPageReadsTheChapterText later shrinks it on
        // purpose.
        w.resize(1100, 800);
        // Toggle flips the view, so it is called only when the saved state differs from the one
        // wanted, whatever state the settings start in.
        if (reading != w.FReadingView->Settings().enabled)
            w.FReadingView->Toggle();
        // A chapter that does not complete only warns here; the checks that follow in each test
        // are what fail.
        if (!h.type(address(n)))
            qWarning("chapter %d did not complete", n);
        // The wait's result is ignored, so a view that never shows is caught by the test's own
        // checks instead.
        if (reading)
            waitUntil([&] { return w.WB1->Reading().Shown(); }, 10000);
        return w;
    }
    // Polls the read-aloud state for up to ms, 30 s by default, because opening the engine and
    // speaking can be slow.
    static bool waitState(TFLekto &w, TReadAloud::TState state, int ms = 30000)
    {
        return waitUntil([&] { return w.FReadAloud->State() == state; }, ms);
    }
    // The text marked in the view: the sentence being read.
    static QString marked(LektoHarness &h)
    {
        // Returns the text of the element carrying lekto-speaking inside the reader, or an empty
        // string when nothing is marked; tests use the empty string to see that the mark went.
        return h.js(QStringLiteral("(function(){var m=document.querySelector('#lekto-reader .lekto-speaking');"
                                   "return m?m.textContent:'';})()"))
            .toString();
    }
    // The part of the current paragraph the voice is on, cut from the read-aloud's own paragraphs
    // by start and length. A negative paragraph means no sentence and gives an empty string,
    // comparable with marked().
    static QString spoken(TFLekto &w)
    {
        const Speech::TSentence s = w.FReadAloud->Sentence();
        return s.paragraph < 0 ? QString() : w.FReadAloud->Paragraphs().value(s.paragraph).mid(s.start, s.length);
    }
    // Double-clicks the view's paragraph i, as the reader's hand would.
    static bool doubleClickParagraph(LektoHarness &h, int i)
    {
        // Scrolls paragraph i to the centre and returns a point 8 CSS pixels inside its left edge
        // at half its height, or an empty list when there is no such paragraph.
        const QVariantList at = h.js(QStringLiteral("(function(){var p=document.querySelectorAll('#lekto-reader .lekto-text>p')[%1];"
                                                    "if(!p)return [];p.scrollIntoView({block:'center'});var r=p.getBoundingClientRect();"
                                                    "return [r.left+8,r.top+r.height/2];})()")
                                     .arg(i))
                                    .toList();
        // A missing paragraph reports failure instead of clicking somewhere else.
        if (at.size() != 2)
            return false;
        // Gives the scroll time to be painted before the click lands on the measured point.
        spin(300);
        // The script's CSS coordinates are scaled by the page zoom to widget pixels. At zoom 1.25,
        // the point (108, 400) is clicked at (135, 500).
        const double zoom = h.window->WB1->page()->zoomFactor();
        QTest::mouseDClick(h.window->WB1->focusProxy(), Qt::LeftButton, {},
                           QPoint(int(at[0].toDouble() * zoom), int(at[1].toDouble() * zoom)));
        return true;
    }
};

void TestReadAloud::initTestCase()
{
    // Before any voice opens: speech-dispatcher is spawned into it.
    FSound = std::make_unique<SoundSandbox>();
    // Any problem the sandbox reports fails the whole test case, with its text shown.
    QVERIFY2(FSound->problem.isEmpty(), qPrintable(FSound->problem));
    // The shared sites are served first; then the three listen chapters are routed on the same
    // proxy.
    serveSites();
    // Chapters 1 to 3, with n == 3 marking the last, so chapter 3 gets no next link.
    for (int n = 1; n <= 3; ++n) {
        // Each chapter answers 200 as UTF-8 HTML and sets session=listener. A later request that
        // carries no cookie therefore shows it did not use the reader's cookies.
        TestHttpServer::Response r{200, "text/html; charset=utf-8", spokenChapter(n, n == 3), {}, false};
        r.headers.append(qMakePair(QByteArray("Set-Cookie"), QByteArray("session=listener; Path=/")));
        // Chapter 2 is slow to come whole: the voice must not wait for it.
        if (n == 2) {
            // The 3000-space comment pads the front of the body, and trickleMs is set to 1500, so
            // this one page completes slowly.
            r.body.prepend("<!--" + QByteArray(3000, ' ') + "-->");
            r.trickleMs = 1500;
        }
        // Routed by the exact address bytes that address(n) produces.
        FProxy.route(address(n).toLatin1(), r);
    }
}

// Each row gives the paragraphs passed to Speech::Split and the sentence texts expected, in order.
void TestReadAloud::sentences_data()
{
    QTest::addColumn<QStringList>("paragraphs");
    QTest::addColumn<QStringList>("expected");
    // The leading full-width spaces are dropped, and the closing quote after 。 stays with its own
    // sentence.
    QTest::newRow("ends, with the quotes that close them")
        << QStringList{QStringLiteral("　　他说：“走吧。”她没有动！真的？")}
        << QStringList{QStringLiteral("他说：“走吧。”"), QStringLiteral("她没有动！"), QStringLiteral("真的？")};
    // ？！…… counts as a single end, not three, and the semicolon ends a sentence too.
    QTest::newRow("a run of marks is one end; an ellipsis ends")
        << QStringList{QStringLiteral("什么？！……好吧……算了；走。")}
        << QStringList{QStringLiteral("什么？！……"), QStringLiteral("好吧……"), QStringLiteral("算了；"), QStringLiteral("走。")};
    QTest::newRow("line ends and paragraphs end sentences")
        << QStringList{QStringLiteral("第一行\n第二行"), QStringLiteral("没有句号的段")}
        << QStringList{QStringLiteral("第一行"), QStringLiteral("第二行"), QStringLiteral("没有句号的段")};
    // Paragraphs of only marks or spaces yield no sentence, so "——。" is dropped and only "好。"
    // remains.
    QTest::newRow("nothing to say is no sentence")
        << QStringList{QStringLiteral("……"), QStringLiteral("　　"), QStringLiteral("——。好。")}
        << QStringList{QStringLiteral("好。")};
    // The point inside 3.5 does not end a sentence, while ! ; and . followed by text do.
    QTest::newRow("English and numbers")
        << QStringList{QStringLiteral("Hello there! It is 3.5 km; go.")}
        << QStringList{QStringLiteral("Hello there!"), QStringLiteral("It is 3.5 km;"), QStringLiteral("go.")};
    // Thirty copies of a six-character clause plus "完。" make 182 characters. The expected pieces
    // come from Split itself, so the weight of this row lies in the extra checks in sentences().
    const QString longLine = QStringLiteral("很长的一句，").repeated(30) + QStringLiteral("完。");
    QStringList pieces;
    for (const Speech::TSentence &s : Speech::Split({longLine}))
        pieces << longLine.mid(s.start, s.length);
    QTest::newRow("a long sentence is cut at a comma") << QStringList{longLine} << pieces;
}

void TestReadAloud::sentences()
{
    QFETCH(QStringList, paragraphs);
    QFETCH(QStringList, expected);
    QStringList got;
    for (const Speech::TSentence &s : Speech::Split(paragraphs)) {
        // Every sentence is non-empty and lies inside its own paragraph.
        QVERIFY(s.length > 0 && s.start + s.length <= paragraphs[s.paragraph].size());
        // No piece is longer than kMostChars, the cap that forces the long line to be cut.
        QVERIFY(s.length <= Speech::kMostChars);
        got << paragraphs[s.paragraph].mid(s.start, s.length);
    }
    QCOMPARE(got, expected);
    // Only for the long row: it must split into several pieces, each but the last ending at the
    // full-width comma. Joined, the pieces give back the whole paragraph, so no character is lost.
    if (QByteArray(QTest::currentDataTag()).startsWith("a long")) {
        QVERIFY(got.size() > 1);
        for (int i = 0; i + 1 < got.size(); ++i)
            QVERIFY2(got[i].endsWith(u'，'), qPrintable(got[i]));
        QCOMPARE(got.join(QString()), paragraphs[0]);
    }
}

// Values are written as raw ini text. For out-of-range values, rate 7 becomes 1.0 and volume -3
// becomes 0.0. For no number or a non-finite one, rate falls back to 0.0 and volume to 1.0.
void TestReadAloud::settingsRead_data()
{
    QTest::addColumn<QString>("rate");
    QTest::addColumn<QString>("volume");
    QTest::addColumn<double>("expectedRate");
    QTest::addColumn<double>("expectedVolume");
    QTest::newRow("as written") << "0.5" << "0.25" << 0.5 << 0.25;
    QTest::newRow("out of range: the nearest") << "7" << "-3" << 1.0 << 0.0;
    QTest::newRow("no number: the voice's own") << "fast" << "" << 0.0 << 1.0;
    QTest::newRow("not finite") << "nan" << "inf" << 0.0 << 1.0;
}

void TestReadAloud::settingsRead()
{
    QFETCH(QString, rate);
    QFETCH(QString, volume);
    // A fresh directory, so Load sees only the file written here.
    QTemporaryDir dir;
    const QString file = dir.filePath(QStringLiteral("Lekto.ini"));
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // Written with QFile rather than QSettings, so strings like "nan", "inf" and an empty
        // volume reach Load exactly as given.
        f.write("[readAloud]\nvoice=Some Voice\nrate=" + rate.toUtf8() + "\nvolume=" + volume.toUtf8() + "\n");
    }
    QSettings settings(file, QSettings::IniFormat);
    const TSpeechSettings s = TSpeechSettings::Load(settings);
    QCOMPARE(s.voice, QStringLiteral("Some Voice"));
    QFETCH(double, expectedRate);
    QFETCH(double, expectedVolume);
    QCOMPARE(s.rate, expectedRate);
    QCOMPARE(s.volume, expectedVolume);
    // Pitch is never written, so it must come back as 0.0.
    QCOMPARE(s.pitch, 0.0);
}

void TestReadAloud::settingsPanelKeepsTheVoice()
{
    LektoHarness h;
    TFLekto &w = openAt(h, 1);
    w.FReadingView->ShowPanel();
    TReadingPanel *panel = w.FReadingView->Panel();
    QVERIFY(panel);
    auto *voice = panel->findChild<QComboBox *>(QStringLiteral("CbVoice"));
    auto *rate = panel->findChild<QSlider *>(QStringLiteral("SlRate"));
    QVERIFY(voice && rate);
    // The panel lists the voices, a Chinese one chosen.
    QVERIFY(waitUntil([&] { return voice->isEnabled() && voice->count() > 0; }, 30000));
    // The voice chosen at first has a name beginning with 普通话.
    QVERIFY2(voice->currentText().startsWith(QStringLiteral("普通话")), qPrintable(voice->currentText()));
    // Picks whichever of the first two voices is not current, so setting it is a real change.
    const int other = voice->currentIndex() == 0 ? 1 : 0;
    QVERIFY(voice->count() > other);
    voice->setCurrentIndex(other);
    // The slider value -5 must be stored as rate -0.5, one tenth of it.
    rate->setValue(-5);
    // The item's data, not its visible text, is what is stored as readAloud/voice.
    const QString chosen = voice->itemData(other).toString();
    {
        // Read while the window is still open: the panel's changes must already be in the file.
        QSettings settings(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
        QCOMPARE(settings.value(QStringLiteral("readAloud/voice")).toString(), chosen);
        QCOMPARE(settings.value(QStringLiteral("readAloud/rate")).toDouble(), -0.5);
    }
    // Kept for the next start.
    panel->close();
    // The window is destroyed before reopening, so the second open loads its settings from the
    // file alone.
    h.window->hide();
    h.window.reset();
    TFLekto &again = h.open();
    QCOMPARE(again.FReadAloud->Settings().voice, chosen);
    QCOMPARE(again.FReadAloud->Settings().rate, -0.5);
}

void TestReadAloud::readsMarksAndTurnsToTheNextChapter()
{
    LektoHarness h;
    TFLekto &w = openAt(h, 1);
    // The view's own copy fetched ahead would make the slow chapter quick.
    w.FChapterTurns->SetFetchAhead(false);
    // Each entry records the chapter, the sentence index and the time stamp, in the order the
    // signals arrive.
    QList<std::tuple<QUrl, int, qint64>> started, finished;
    connect(w.FReadAloud, &TReadAloud::sentenceStarted, this,
            [&](const QUrl &c, int i, qint64 at) { started.append({c, i, at}); });
    connect(w.FReadAloud, &TReadAloud::sentenceFinished, this,
            [&](const QUrl &c, int i, qint64 at) { finished.append({c, i, at}); });

    // F8 reads from the first paragraph in view: the top of the chapter.
    press(w, Qt::Key_F8);
    QVERIFY(waitUntil([&] { return !started.isEmpty(); }, 30000));
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Reading);
    QCOMPARE(w.FReadAloud->Sentence().paragraph, 0);
    QVERIFY(w.FReadAloud->Marks());
    QVERIFY(waitUntil([&] { return marked(h) == spoken(w); }, 5000));
    QVERIFY(marked(h).startsWith(QStringLiteral("第1段")));
    QVERIFY(w.FReadAloud->Button()->isVisible());
    QCOMPARE(w.FReadAloud->Button()->text(), QStringLiteral("暂停"));

    // The next chapter's text is fetched while this one is read, on the
    // program's own connection: without the cookie the site gave the reader.
    QVERIFY(waitUntil([&] { return w.FReadAloud->NextTextReady(); }, 20000));
    // Without a start index, requestsFor covers every request made so far.
    QVERIFY(!requestsFor(address(1)).isEmpty());
    // Every request for chapter 2 lacks a cookie, although the site set session=listener on the
    // reader's pages.
    for (const auto &r : requestsFor(address(2)))
        QVERIFY2(!r.headers.contains("cookie"), r.headers.value("cookie").constData());
    // A snapshot of completions, compared later to show that chapter 2's voice started before its
    // slow page completed.
    const int completionsBefore = h.completions;
    int completionsAtTurn = -1;
    // Notes the completion count at the moment chapter 2's first sentence starts.
    connect(w.FReadAloud, &TReadAloud::sentenceStarted, this, [&](const QUrl &c, int i, qint64) {
        if (c == QUrl(address(2)) && i == 0)
            completionsAtTurn = h.completions;
    });

    // A double click on a paragraph reads from there: the last one, short.
    QVERIFY(doubleClickParagraph(h, 9));
    // The double click moves reading to index 9, whose text is the short "本章完。".
    QVERIFY(waitUntil([&] { return w.FReadAloud->Sentence().paragraph == 9; }, 10000));
    QVERIFY(waitUntil([&] { return marked(h) == QStringLiteral("本章完。"); }, 5000));

    // At the end it goes on with chapter 2 at once, and the view turns to it.
    QVERIFY(waitUntil([&] { return w.FReadAloud->Chapter() == QUrl(address(2)); }, 30000));
    // Waits for some start of sentence 0 in chapter 2, wherever it falls in the list.
    QVERIFY(waitUntil([&] { return std::any_of(started.begin(), started.end(), [&](const auto &s) {
                                 return std::get<0>(s) == QUrl(address(2)) && std::get<1>(s) == 0;
                             }); }, 30000));
    // The voice went on before the slow chapter had come in the view.
    QCOMPARE(completionsAtTurn, completionsBefore);
    // The view has turned too: its document is chapter 2 and the reading view is shown over it.
    QVERIFY(waitUntil([&] { return w.WB1->Doc2() && w.WB1->Doc2()->URL == address(2) && w.WB1->Reading().Shown(); }, 20000));
    // The history records it as reading does.
    QVERIFY(waitUntil([&] { return !w.FLektoHis->Bookmarks().empty()
                                   && fieldText(w.FLektoHis->Bookmarks()[0]->PageName) == QStringLiteral("2.html"); }, 10000));
    // Once the view shows it, the sentence read is marked there.
    QVERIFY(waitUntil([&] { return w.FReadAloud->Marks() && marked(h) == spoken(w) && !marked(h).isEmpty(); }, 20000));
    // After the view catches up, the voice is still on chapter 2 and has not turned again.
    QCOMPARE(w.FReadAloud->Chapter(), QUrl(address(2)));
    // The silence between the chapters, for the record (the benchmark measures it).
    qint64 lastOfOne = -1, firstOfTwo = -1;
    // The loop keeps overwriting, so lastOfOne ends as the latest chapter 1 finish, while
    // firstOfTwo keeps only the earliest chapter 2 start.
    for (const auto &f : finished)
        if (std::get<0>(f) == QUrl(address(1)))
            lastOfOne = std::get<2>(f);
    for (const auto &s : started)
        if (std::get<0>(s) == QUrl(address(2)) && firstOfTwo < 0)
            firstOfTwo = std::get<2>(s);
    // Only logged, never checked: the gap in milliseconds between those two time stamps.
    qInfo("silence at the chapter change: %lld ms", static_cast<long long>(firstOfTwo - lastOfOne));

    // Shift+F8 stops; the mark goes.
    press(w, Qt::Key_F8, Qt::ShiftModifier);
    // Shift+F8 turns reading off at once, with no wait; only the removal of the mark in the page
    // is awaited.
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Off);
    QVERIFY(waitUntil([&] { return marked(h).isEmpty(); }, 5000));
    QCOMPARE(w.FReadAloud->Button()->text(), QStringLiteral("朗读"));
}

void TestReadAloud::lastChapterEnds()
{
    LektoHarness h;
    TFLekto &w = openAt(h, 3);
    press(w, Qt::Key_F8);
    QVERIFY(waitState(w, TReadAloud::TState::Reading));
    QVERIFY(doubleClickParagraph(h, 9));
    QVERIFY(waitState(w, TReadAloud::TState::Off));
    // Chapter 3 has no next link, so reading its last paragraph ends with this hint.
    QVERIFY(waitUntil([&] { return w.pHint->Caption().contains(QStringLiteral("已经读到最后一章")); }, 5000));
    // The view stays on chapter 3.
    QCOMPARE(w.WB1->Doc2()->URL, address(3));
}

void TestReadAloud::plainPageReadsTheChapterText()
{
    LektoHarness h;
    TFLekto &w = openAt(h, 1, false);
    QVERIFY(!w.WB1->Reading().Shown());
    // A low window, scrolled to the sixth paragraph: it reads from there.
    w.resize(900, 260);
    spin(300);
    // Index 5 is the sixth paragraph. The script returns true only if the page really scrolled,
    // which the low window makes possible.
    QVERIFY(h.js(QStringLiteral("(function(){var p=document.querySelectorAll('#content p')[5];p.scrollIntoView();"
                                "return window.scrollY>0;})()")).toBool());
    press(w, Qt::Key_F8);
    QVERIFY(waitState(w, TReadAloud::TState::Reading));
    // The chapter's text as the reading view would find it, not the page's links.
    QCOMPARE(w.FReadAloud->Paragraphs().size(), 10);
    QVERIFY(w.FReadAloud->Paragraphs().first().startsWith(QStringLiteral("第1段")));
    // With the reading view off there is nothing to mark.
    QVERIFY(!w.FReadAloud->Marks());
    QCOMPARE(w.FReadAloud->Sentence().paragraph, 5);
    // The window is restored to full size before F9, so the reading view has room to show.
    w.resize(1100, 800);
    // F9 while it reads: the same text, now marked in the view; and F9 again.
    press(w, Qt::Key_F9);
    QVERIFY(waitUntil([&] { return w.FReadAloud->Marks() && marked(h) == spoken(w) && !marked(h).isEmpty(); }, 10000));
    press(w, Qt::Key_F9);
    QVERIFY(waitUntil([&] { return !w.WB1->Reading().Shown(); }, 10000));
    QVERIFY(waitUntil([&] { return !w.FReadAloud->Marks(); }, 5000));
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Reading);
    // Its end turns the page too.
    w.FReadAloud->ReadFromParagraph(9);
    QVERIFY(waitUntil([&] { return w.WB1->Doc2() && w.WB1->Doc2()->URL == address(2); }, 30000));
    QVERIFY(waitUntil([&] { return w.FReadAloud->Chapter() == QUrl(address(2)); }, 10000));
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Reading);
    // The plain page carries no mark element after the turn.
    QVERIFY(h.js(QStringLiteral("document.querySelector('.lekto-speaking')===null")).toBool());
    press(w, Qt::Key_F8, Qt::ShiftModifier);
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Off);
}

void TestReadAloud::readerTurnsAndParagraphKeys()
{
    LektoHarness h;
    TFLekto &w = openAt(h, 1);
    press(w, Qt::Key_F8);
    QVERIFY(waitState(w, TReadAloud::TState::Reading));
    // Alt+↓ and Alt+↑: the paragraph after and before.
    const int from = w.FReadAloud->Sentence().paragraph;
    press(w, Qt::Key_Down, Qt::AltModifier);
    press(w, Qt::Key_Down, Qt::AltModifier);
    // Each Alt+↓ moves one paragraph at once, so two presses land on from + 2, checked without
    // waiting.
    QCOMPARE(w.FReadAloud->Sentence().paragraph, from + 2);
    press(w, Qt::Key_Up, Qt::AltModifier);
    QCOMPARE(w.FReadAloud->Sentence().paragraph, from + 1);
    // The mark follows later. After Alt+↑ the voice is on index from + 1, whose text begins
    // "第{from + 2}段".
    QVERIFY(waitUntil([&] { return marked(h).startsWith(QStringLiteral("第%1段").arg(from + 2)); }, 5000));
    QCOMPARE(w.WB1->Doc2()->URL, address(1));

    // F8 pauses where it is, and goes on from there.
    press(w, Qt::Key_F8);
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Paused);
    // The sentence index stays the same across a 500 ms pause and is the same again after
    // resuming.
    const int pausedAt = w.FReadAloud->SentenceIndex();
    spin(500);
    QCOMPARE(w.FReadAloud->SentenceIndex(), pausedAt);
    press(w, Qt::Key_F8);
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Reading);
    QCOMPARE(w.FReadAloud->SentenceIndex(), pausedAt);

    // The reader's own turn (→): on from the new chapter's start.
    press(w, Qt::Key_Right);
    // The reader's → turn carries reading on into chapter 2.
    QVERIFY(waitUntil([&] { return w.FReadAloud->Chapter() == QUrl(address(2)); }, 20000));
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Reading);
    // After the reader's own turn, reading restarts at sentence 0.
    QCOMPARE(w.FReadAloud->SentenceIndex(), 0);
    QVERIFY(waitUntil([&] { return marked(h).startsWith(QStringLiteral("第1段")); }, 10000));

    // Alt+↓ in a field of the page is the field's.
    h.js(QStringLiteral("var i=document.createElement('input');i.id='field';i.style.cssText='position:fixed;top:40px;left:40px;display:block!important';"
                        "document.documentElement.appendChild(i);"));
    // Clicks the fixed input so the page's field holds focus.
    QVERIFY(h.mouseClick(QStringLiteral("#field"), Qt::LeftButton, false));
    QVERIFY(waitUntil([&] { return w.WB1->EditableHasFocus(); }, 5000));
    const int before = w.FReadAloud->Sentence().paragraph;
    // Sent straight to the focus proxy: with a field focused, the key belongs to the field and the
    // paragraph must not move.
    QTest::keyClick(w.WB1->focusProxy(), Qt::Key_Down, Qt::AltModifier);
    QCOMPARE(w.FReadAloud->Sentence().paragraph, before);

    // Leaving the chapters (the start page) stops it.
    w.ShowStartPage();
    // The start page is not a chapter, so reading goes off.
    QVERIFY(waitState(w, TReadAloud::TState::Off, 10000));
}

void TestReadAloud::conversionWhileReading()
{
    LektoHarness h;
    TFLekto &w = openAt(h, 1);
    press(w, Qt::Key_F8);
    QVERIFY(waitState(w, TReadAloud::TState::Reading));
    press(w, Qt::Key_Down, Qt::AltModifier);
    // The paragraph read before converting, which must stay the same afterwards.
    const int paragraph = w.FReadAloud->Sentence().paragraph;
    QVERIFY(waitUntil([&] { return marked(h) == spoken(w) && !marked(h).isEmpty(); }, 5000));
    // 简→繁 while it reads: the paragraph read is read again as now shown,
    // and the mark stands on the words shown.
    w.FReadingView->SetConvert(Chinese::TConvert::S2T);
    // 漸深 is the traditional form of 渐深, which every paragraph contains, so it appears once the
    // spoken text is the converted one.
    QVERIFY(waitUntil([&] { return spoken(w).contains(QStringLiteral("漸深")); }, 10000));
    QCOMPARE(w.FReadAloud->Sentence().paragraph, paragraph);
    QVERIFY(waitUntil([&] { return marked(h) == spoken(w); }, 5000));
    QVERIFY(w.FReadAloud->Marks());
    press(w, Qt::Key_F8, Qt::ShiftModifier);
}

void TestReadAloud::sleepTimer_data()
{
    QTest::addColumn<bool>("chapterEnd");
    QTest::newRow("after a time, at the sentence's end") << false;
    QTest::newRow("at the end of this chapter") << true;
}

void TestReadAloud::sleepTimer()
{
    // chapterEnd picks which sleep to test: at the end of the chapter, or after 100 ms.
    QFETCH(bool, chapterEnd);
    LektoHarness h;
    TFLekto &w = openAt(h, 1);
    QList<int> finished;
    // Set if reading goes off before any sentence has finished, that is, if the timer cut a
    // sentence short.
    bool stoppedMidSentence = false;
    connect(w.FReadAloud, &TReadAloud::sentenceFinished, this, [&](const QUrl &, int i, qint64) { finished << i; });
    connect(w.FReadAloud, &TReadAloud::stateChanged, this, [&](TReadAloud::TState s) {
        if (s == TReadAloud::TState::Off && finished.isEmpty())
            stoppedMidSentence = true;
    });
    // The first sentence started, compared later with the sentences that finished.
    int startedAt = -1;
    connect(w.FReadAloud, &TReadAloud::sentenceStarted, this, [&](const QUrl &, int i, qint64) {
        if (startedAt < 0)
            startedAt = i;
    });
    press(w, Qt::Key_F8);
    QVERIFY(waitUntil([&] { return startedAt >= 0; }, 30000));
    if (chapterEnd) {
        w.FReadAloud->SetSleep(TReadAloud::TSleep::ChapterEnd);
        QVERIFY(doubleClickParagraph(h, 9));
        QVERIFY(waitState(w, TReadAloud::TState::Off));
        // The chapter-end sleep stops with this hint instead of turning to chapter 2.
        QVERIFY(w.pHint->Caption().contains(QStringLiteral("本章读完")));
        // No turn: the view stays on the chapter.
        spin(500);
        QCOMPARE(w.WB1->Doc2()->URL, address(1));
    } else {
        // A short time, run out in the middle of the first sentence.
        w.FReadAloud->SetSleepAfterMs(100);
        // The 100 ms timer has long run out by the time the first sentence ends.
        QVERIFY(waitState(w, TReadAloud::TState::Off));
        QVERIFY(!stoppedMidSentence);
        // Exactly one sentence finished: the timer waits for the end of the sentence being spoken
        // and lets no other start.
        QCOMPARE(finished, QList<int>{startedAt});
        QVERIFY(w.pHint->Caption().contains(QStringLiteral("定时已到")));
    }
    // In both rows the sleep setting is back to None once it has fired.
    QCOMPARE(w.FReadAloud->Sleep(), TReadAloud::TSleep::None);
}

void TestReadAloud::noSpeechEngine()
{
    LektoHarness h;
    {
        QSettings settings(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
        // A name no engine answers to, so opening the voice fails.
        settings.setValue(QStringLiteral("readAloud/engine"), QStringLiteral("no-such-engine"));
    }
    TFLekto &w = openAt(h, 1);
    press(w, Qt::Key_F8);
    QVERIFY(waitState(w, TReadAloud::TState::Off, 20000));
    // The failure ends in Off with a hint naming what to install.
    QVERIFY(waitUntil([&] { return w.pHint->Caption().contains(QStringLiteral("未找到语音引擎：请安装 speech-dispatcher 和 espeak-ng")); }, 5000));
    // Nothing hangs: the window goes on turning chapters, and F8 tries
    // again (what was missing may have been installed) and says it again.
    press(w, Qt::Key_Right);
    QVERIFY(waitUntil([&] { return w.WB1->Doc2() && w.WB1->Doc2()->URL == address(2); }, 20000));
    // The hint is cleared, so the second check sees a new message, not the old one.
    h.window->pHint->SetCaption(QString());
    press(w, Qt::Key_F8);
    QVERIFY(waitState(w, TReadAloud::TState::Off, 20000));
    QVERIFY(waitUntil([&] { return w.pHint->Caption().contains(QStringLiteral("未找到语音引擎")); }, 5000));
}

void TestReadAloud::closesWhileTheEngineOpens()
{
    LektoHarness h;
    TFLekto &w = openAt(h, 1);
    press(w, Qt::Key_F8);
    // Just after F8 the state is already Opening, with the engine still opening.
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Opening);
    QVERIFY(w.FReadAloud->Engine().State() == TSpeechEngine::TState::Opening);
    // The window goes at once; what the engine says on its way finds nobody.
    h.window->hide();
    h.window.reset();
    // Two seconds of events after the window is gone; anything the engine sends that reaches the
    // freed window shows up in h.errors.
    spin(2000);
    QVERIFY(h.errors.isEmpty());
}

void TestReadAloud::oneHandsFreeWayAtATime()
{
    LektoHarness h;
    TFLekto &w = openAt(h, 1);
    press(w, Qt::Key_F7);
    QVERIFY(w.FAutoScroll->IsOn());
    press(w, Qt::Key_F8);
    QVERIFY(waitState(w, TReadAloud::TState::Reading));
    // Starting to read aloud turns auto scroll off.
    QVERIFY(!w.FAutoScroll->IsOn());
    press(w, Qt::Key_F7);
    QVERIFY(w.FAutoScroll->IsOn());
    // F7 then turns auto scroll back on and reading aloud off.
    QCOMPARE(w.FReadAloud->State(), TReadAloud::TState::Off);
    // The last F7 turns auto scroll off again, so the test ends with neither running.
    press(w, Qt::Key_F7);
}

void TestReadAloud::soundComesOut()
{
    LektoHarness h;
    TFLekto &w = openAt(h, 1);
    SoundSandbox::Recording quiet, heard;
    // 0.8 s recorded before anything speaks is the baseline, and its RMS must stay under 0.005.
    FSound->start(quiet);
    spin(800);
    FSound->stop(quiet);
    int finished = 0;
    // Counts finished sentences, so the recording covers at least one whole sentence plus 300 ms.
    connect(w.FReadAloud, &TReadAloud::sentenceFinished, this, [&] { ++finished; });
    FSound->start(heard);
    press(w, Qt::Key_F8);
    QVERIFY(waitUntil([&] { return finished >= 1; }, 30000));
    spin(300);
    FSound->stop(heard);
    // Reading is stopped only after the recording has ended.
    press(w, Qt::Key_F8, Qt::ShiftModifier);
    qInfo("recorded %.1f s: silence %.4f, voice %.4f RMS", heard.seconds(), quiet.rms(), heard.rms());
    QVERIFY2(heard.seconds() > 0.5, "nothing was recorded from the sink");
    // The voice must reach an RMS above 0.02 over at least half a second of recording, well above
    // the silent baseline.
    QVERIFY(quiet.rms() < 0.005);
    QVERIFY2(heard.rms() > 0.02, "the voice did not reach the sound server");
}

LEKTO_WEB_TEST_MAIN(TestReadAloud)
#include "tst_readaloud.moc"
