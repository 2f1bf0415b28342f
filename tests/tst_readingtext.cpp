// The reading view's plain parts: the rules for text adverts, the reader's
// own rules file, the settings and the view's HTML.
#include "readingtext.h"
#include <QtCore/QElapsedTimer>

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

using namespace Reading;

// Qt Test runs each slot below in the order declared, and a slot whose name ends in _data fills
// the table that QTest then runs the same-named slot over, once per row.
class TestReadingText : public QObject
{
    Q_OBJECT

private slots:
    void builtInRules_data();
    void builtInRules();
    void userRules_data();
    void userRules();
    void badRuleIsReportedAndOthersHold();
    void backtrackingRuleIsGivenUp();
    void readerRegexAsBefore_data();
    void readerRegexAsBefore();
    void settingsRoundTrip();
    void settingsOutOfRange_data();
    void settingsOutOfRange();
    void articleEscapesAndLabels();
    void settingsConvert_data();
    void settingsConvert();
    void articleConverted_data();
    void articleConverted();
    void answerChecked_data();
    void answerChecked();
    void themesCycle();
};

// Each row pairs a raw line with what TRules::CleanLine leaves of it. Most adverts come with a
// story line that shares their words: "请记住本站域名：..." goes while "请记住，他说。" stays, and "一秒记住【...】"
// goes while a sentence using 一秒记住 as prose stays. A built-in rule that reaches too far would fail
// the story rows.
void TestReadingText::builtInRules_data()
{
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cleaned"); // empty: the line goes
    QTest::newRow("story line") << "　　他推开门，走了进去。" << "他推开门，走了进去。";
    QTest::newRow("source line breaks between hanzi") << "他推开门 走了进去。" << "他推开门走了进去。";
    QTest::newRow("english spaces kept") << "  He  opened the door. " << "He opened the door.";
    QTest::newRow("remember domain alone") << "请记住本站域名：biquge.com.tw" << "";
    QTest::newRow("remember book domain") << "请记住本书首发域名：www.biquge.com。" << "";
    QTest::newRow("one second") << "天才一秒记住本站地址：[xbiquge.la]" << "";
    QTest::newRow("remember at a line's end") << "他点了点头。请记住本站域名：biquge.com" << "他点了点头。";
    QTest::newRow("newest address") << "最新网址：m.biquge.com" << "";
    QTest::newRow("mobile users") << "手机用户请浏览m.biquge.com阅读，更优质的阅读体验。" << "";
    QTest::newRow("lone address") << "www.biquge.com.tw" << "";
    QTest::newRow("lone address with scheme") << "https://m.xs.cc/book/1.html" << "";
    QTest::newRow("address inside a sentence stays") << "他在 example.com 上看到了消息。" << "他在 example.com 上看到了消息。";
    QTest::newRow("not finished") << "（本章未完，请点击下一页继续阅读）" << "";
    QTest::newRow("story mentions remembering") << "请记住，他说。" << "请记住，他说。";
    QTest::newRow("punctuation only left") << "　　……" << "……";
    QTest::newRow("spaces only") << "\u00a0\u3000 " << "";
    QTest::newRow("one second, with the site's name") << "一秒记住【笔趣阁 www.biquge.com】，精彩小说无弹窗免费阅读！" << "";
    QTest::newRow("one second, other words") << "一秒记住【顶点小说 www.23us.so】，为您提供精彩小说阅读。" << "";
    QTest::newRow("one second after the story") << "他推开门。一秒记住【笔趣阁 www.biquge.com】，精彩小说无弹窗免费阅读！" << "他推开门。";
    QTest::newRow("one second, an address alone") << "一秒记住：www.biquge.com，精彩小说无弹窗免费阅读！" << "";
    QTest::newRow("story remembers in one second") << "他只用了一秒记住了那张脸，然后转身离开，再也没有回头。"
                                                   << "他只用了一秒记住了那张脸，然后转身离开，再也没有回头。";
    QTest::newRow("fastest update") << "笔趣阁 www.biquge.com 最快更新剑来最新章节！" << "";
    QTest::newRow("fastest update, no address") << "笔趣阁最快更新剑来最新章节！" << "";
    QTest::newRow("fastest update after the story") << "他转身离去。笔趣阁 最快更新剑来最新章节！" << "他转身离去。";
    QTest::newRow("a sentence before it stays") << "他转身离去，笔趣阁最快更新剑来最新章节！" << "他转身离去，";
    QTest::newRow("story's fastest stays") << "他是这一带最快更新消息的人。" << "他是这一带最快更新消息的人。";
    QTest::newRow("author and time") << "作者：烽火戏诸侯 更新时间：2017-06-15 23:00:00 字数：5018" << "";
    QTest::newRow("author and time, run together") << "作者：烽火戏诸侯更新时间：2017-06-15" << "";
    QTest::newRow("story's author stays") << "作者：这本书的作者是谁？他问。" << "作者：这本书的作者是谁？他问。";
}

void TestReadingText::builtInRules()
{
    QFETCH(QString, line);
    QFETCH(QString, cleaned);
    TRules rules;
    QCOMPARE(rules.CleanLine(line), cleaned);
    // Clean works over a whole chapter: lines that clean to nothing are dropped and the rest keep
    // their order. The trailing "正文。" shows that dropping an advert line never takes the next line
    // with it.
    const QStringList expected = cleaned.isEmpty() ? QStringList{"正文。"} : QStringList{cleaned, "正文。"};
    QCOMPARE(rules.Clean({line, QStringLiteral("正文。")}), expected);
}

// The file column is the text of the reader's own rules file. A plain line is matched literally, a
// line between slashes is a regular expression, and '#' lines and blank lines are not rules. A
// leading BOM and CRLF endings are stripped, so "广告一" and "广告二" both match.
void TestReadingText::userRules_data()
{
    QTest::addColumn<QString>("file");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cleaned");
    QTest::newRow("plain text") << "笔趣阁最快更新\n" << "笔趣阁最快更新" << "";
    // "a.c" as plain text removes only the literal "a.c", so "abc" survives; the space before it
    // is then trimmed from the result.
    QTest::newRow("plain text is not a pattern") << "a.c\n" << "abc a.c" << "abc";
    QTest::newRow("regular expression") << "/本站.{0,6}更新[！!]?/\n" << "他走了。本站第一时间更新！" << "他走了。";
    // "# 说明" is a comment inside the file only; as a story line it is kept, and /x+/ finds nothing
    // in it.
    QTest::newRow("comments and blank lines") << "# 说明\n\n   \n/x+/\n" << "# 说明" << "# 说明";
    QTest::newRow("crlf and bom") << "\ufeff广告一\r\n广告二\r\n" << "广告一广告二" << "";
    QTest::newRow("part of a line") << "（求收藏）" << "他笑了（求收藏）。" << "他笑了。";
    // What the rule leaves is site text only (an address, its name's line):
    // the line goes whole.
    QTest::newRow("site's name, its address left") << "笔趣阁\n" << "笔趣阁 www.biquge.com" << "";
    QTest::newRow("site's name, story kept") << "笔趣阁\n" << "他笑了。笔趣阁" << "他笑了。";
}

void TestReadingText::userRules()
{
    QFETCH(QString, file);
    QFETCH(QString, line);
    QFETCH(QString, cleaned);
    TRules rules;
    rules.SetUserRules(file);
    // No row's file may report an error, so a failing row means the cleaning was wrong, not the
    // parsing.
    QVERIFY(rules.Errors().isEmpty());
    QCOMPARE(rules.CleanLine(line), cleaned);
}

void TestReadingText::badRuleIsReportedAndOthersHold()
{
    TRules rules;
    rules.SetUserRules(QStringLiteral("广告甲\n/([未闭合/\n/^/\n广告乙\n"));
    QCOMPARE(rules.UserRuleCount(), 2);
    QCOMPARE(rules.Errors().size(), 2);
    QCOMPARE(rules.Errors()[0].line, 2);
    QCOMPARE(rules.Errors()[0].rule, QStringLiteral("/([未闭合/"));
    QVERIFY(!rules.Errors()[0].message.isEmpty());
    QCOMPARE(rules.Errors()[1].line, 3); // matches nothing, so everywhere
    // Both plain rules still apply after the bad ones: the first line is removed whole, 广告乙 is cut
    // from the second, and the third passes unchanged.
    QCOMPARE(rules.Clean({"广告甲", "正文。广告乙", "下文。"}), (QStringList{"正文。", "下文。"}));
}

// A pattern that backtracks without end stops at PCRE's limits on the first
// line it tries, is given up and told once, and the other rules hold; a
// 2,000-line chapter then cleans as fast as without it.
void TestReadingText::backtrackingRuleIsGivenUp()
{
    TRules rules;
    // The first rule nests one quantifier inside another. Every test line ends in a number rather
    // than 。, so each line fails that rule only after trying a very large number of ways to split
    // it.
    rules.SetUserRules(QStringLiteral("/(.+)+。$/\n/广告[甲乙]/\n"));
    QCOMPARE(rules.UserRuleCount(), 2);
    QStringList lines;
    for (int i = 0; i < 2000; ++i)
        lines << QStringLiteral("他推开门走了进去。看见满屋子的人都在等他广告甲说话%1").arg(i);
    QElapsedTimer clock;
    clock.start();
    const QStringList cleaned = rules.Clean(lines);
    // The time is only printed, never compared, so the speed claim above is read from the log.
    qInfo("2,000 lines with a backtracking rule: %lld ms", clock.elapsed());
    QCOMPARE(cleaned.size(), 2000);
    QCOMPARE(cleaned[0], QStringLiteral("他推开门走了进去。看见满屋子的人都在等他说话0"));
    const QList<TRuleError> givenUp = rules.TakeGivenUp();
    QCOMPARE(givenUp.size(), 1);
    // The line here is the given-up rule's line in the rules file (1), not the chapter line it
    // failed on.
    QCOMPARE(givenUp[0].line, 1);
    QCOMPARE(givenUp[0].rule, QStringLiteral("/(.+)+。$/"));
    // TakeGivenUp empties what it returns, so a second call yields nothing until another rule is
    // given up.
    QVERIFY(rules.TakeGivenUp().isEmpty()); // told once
    // A copy of the rules (the view's) shares what was given up.
    const TRules copy = rules;
    // This line ends in 。, so the nested rule, if it still ran, would match the whole line and
    // leave it empty, and Clean would drop it. A size of 1 shows the copy no longer runs that
    // rule.
    QCOMPARE(copy.Clean({QStringLiteral("一二三四五六七八九十一二三四五六七八九十一二三四五六七八九十。")}).size(), 1);
}

// The reader's regular expressions take from a line what they took when
// Qt ran them: a match that may be empty does not hide a longer one at the
// same place, and a line with a broken surrogate (a site that cut an emoji
// in half) neither stops the rule for good nor is said to backtrack.
void TestReadingText::readerRegexAsBefore_data()
{
    QTest::addColumn<QString>("rule");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("cleaned");
    // At each 广告 the lookahead alternative matches the empty string first. The expected "正文下文"
    // needs the longer alternative to win at the same place, so both 广告 go.
    QTest::newRow("empty before a longer match") << "/(?=广告)|广告/" << "正文广告广告下文" << "正文下文";
    // QChar(0xD83D) with no low half after it is a broken surrogate. Only 广告12 is removed, and the
    // half character stays where it was.
    QTest::newRow("lone high surrogate") << "/广告\\d+/" << QStringLiteral("正文广告12") + QChar(0xD83D) + QStringLiteral("下文")
                                         << QStringLiteral("正文") + QChar(0xD83D) + QStringLiteral("下文");
    QTest::newRow("lone low surrogate") << "/\\s*广告\\s*/" << QChar(0xDE00) + QStringLiteral("正文 广告 下文")
                                        << QChar(0xDE00) + QStringLiteral("正文下文");
    // [一-龥] covers CJK ideographs but not the emoji, so only 本站广告 is removed and each emoji stays
    // a whole pair.
    QTest::newRow("pair kept whole") << "/[一-龥]+广告/" << QStringLiteral("😀本站广告😀正文") << QStringLiteral("😀😀正文");
    // (?i) lets "ad" match AD, and the class takes both the full-width １ and the ASCII 2.
    QTest::newRow("full-width digits and case") << "/(?i)AD[０-９\\d]+/" << "正文ad１2下文" << "正文下文";
}

void TestReadingText::readerRegexAsBefore()
{
    QFETCH(QString, rule);
    QFETCH(QString, line);
    QFETCH(QString, cleaned);
    TRules rules;
    rules.SetUserRules(rule);
    QCOMPARE(rules.UserRuleCount(), 1);
    QCOMPARE(rules.Clean({line}), QStringList{cleaned});
    // None of these lines may be counted as backtracking, which is what keeps the rule alive for
    // the repeat below.
    QVERIFY(rules.TakeGivenUp().isEmpty());
    // Still in use for the next line.
    QCOMPARE(rules.Clean({line}), QStringList{cleaned});
}

void TestReadingText::settingsRoundTrip()
{
    QTemporaryDir dir;
    const QString file = dir.filePath("Lekto.ini");
    TSettings s;
    s.enabled = true;
    // The style is set with non-default values throughout, so a field that failed to save or load
    // would differ from s.style.
    s.style = {TTheme::Night, TFontFace::Kai, 24, 2.1, 42, 1.2};
    {
        // Scoped so the QSettings is destroyed, and its writes synced to the file, before the file
        // is opened again below.
        QSettings q(file, QSettings::IniFormat);
        q.setValue("window/maximized", false); // what else the file holds stays
        s.Save(q);
    }
    QSettings q(file, QSettings::IniFormat);
    const TSettings back = TSettings::Load(q);
    QCOMPARE(back.enabled, true);
    QVERIFY(back.style == s.style);
    QCOMPARE(q.value("window/maximized").toBool(), false);

    // A file that does not exist loads as every default: disabled, with the default style, whose
    // width is 36 characters and whose line height is 1.9.
    QSettings empty(dir.filePath("none.ini"), QSettings::IniFormat);
    const TSettings fresh = TSettings::Load(empty);
    QCOMPARE(fresh.enabled, false);
    QVERIFY(fresh.style == TStyle());
    QCOMPARE(fresh.style.widthChars, 36);
    QCOMPARE(fresh.style.lineHeight, 1.9);
}

// Each row writes one bad reading/ key. Numbers out of range are clamped to the nearest end: width
// to 24 or 60, line height to 1.4 or 2.4, and a font size of 2 px to 12. Text that does not parse,
// or an enum number that names nothing, falls back to the default.
void TestReadingText::settingsOutOfRange_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<QString>("value");
    QTest::addColumn<QString>("field");
    QTest::addColumn<double>("expected");
    QTest::newRow("narrow") << "width" << "5" << "width" << 24.0;
    QTest::newRow("wide") << "width" << "999" << "width" << 60.0;
    QTest::newRow("width no number") << "width" << "abc" << "width" << 36.0;
    QTest::newRow("tight lines") << "lineHeight" << "0.5" << "lineHeight" << 1.4;
    QTest::newRow("loose lines") << "lineHeight" << "9" << "lineHeight" << 2.4;
    QTest::newRow("line height no number") << "lineHeight" << "nan" << "lineHeight" << 1.9;
    QTest::newRow("theme unknown") << "theme" << "17" << "theme" << 0.0;
    QTest::newRow("font unknown") << "font" << "-3" << "font" << 0.0;
    QTest::newRow("tiny font") << "fontPx" << "2" << "fontPx" << 12.0;
}

void TestReadingText::settingsOutOfRange()
{
    QFETCH(QString, key);
    QFETCH(QString, value);
    QFETCH(QString, field);
    QFETCH(double, expected);
    QTemporaryDir dir;
    QSettings q(dir.filePath("Lekto.ini"), QSettings::IniFormat);
    q.setValue("reading/" + key, value);
    const TStyle s = TSettings::Load(q).style;
    // Every field is put into a double keyed by name, so one comparison serves all rows; enums
    // compare through their int value.
    const QHash<QString, double> got{{"width", s.widthChars},      {"lineHeight", s.lineHeight}, {"theme", double(int(s.theme))},
                                     {"font", double(int(s.font))}, {"fontPx", s.fontPx}};
    QCOMPARE(got.value(field), expected);
}

void TestReadingText::articleEscapesAndLabels()
{
    TChapter c;
    c.found = true;
    c.title = "第1章 <b>&";
    c.next = QUrl("http://a.example/1_2.html?x=1&y=\"2\"");
    c.nextIsPage = true;
    c.contents = QUrl("http://a.example/");
    const QString html = ArticleHtml(c, {"一<script>alert(1)</script>", "二"});
    QVERIFY(html.contains("第1章 &lt;b&gt;&amp;"));
    QVERIFY(html.contains("一&lt;script&gt;"));
    QVERIFY(!html.contains("<script>"));
    // The next address is escaped for HTML (&amp;) and its quotes are percent-encoded. With
    // nextIsPage set, the label reads 下一页 and the link carries rel="next".
    QVERIFY(html.contains("href=\"http://a.example/1_2.html?x=1&amp;y=%222%22\" rel=\"next\">下一页</a>"));
    QVERIFY(html.contains("<span class=\"lekto-off\">上一章</span>")); // no previous: no link
    // One <p> for each of the two lines; the script text inside the first line is escaped, not
    // run.
    QCOMPARE(html.count("<p>"), 2);
    // The bar of links is written twice in the page.
    QCOMPARE(html.count("lekto-bar"), 2);
}

void TestReadingText::settingsConvert_data()
{
    // isNull, not isEmpty, decides below whether the key is written at all, so the "absent" row
    // has no convert line.
    QTest::addColumn<QString>("written"); // in Lekto.ini by hand; null: none written
    QTest::addColumn<int>("read");
    QTest::newRow("absent") << QString() << int(Chinese::TConvert::None);
    QTest::newRow("none") << "none" << int(Chinese::TConvert::None);
    QTest::newRow("t2s") << "t2s" << int(Chinese::TConvert::T2S);
    QTest::newRow("s2t") << "s2t" << int(Chinese::TConvert::S2T);
    QTest::newRow("unknown") << "s2twp" << int(Chinese::TConvert::None);
    // An unknown name and a bare number both read as None; only the key strings are taken.
    QTest::newRow("number") << "2" << int(Chinese::TConvert::None);
}

void TestReadingText::settingsConvert()
{
    QFETCH(QString, written);
    QFETCH(int, read);
    QTemporaryDir dir;
    const QString file = dir.filePath("Lekto.ini");
    {
        QFile f(file);
        QVERIFY(f.open(QIODevice::WriteOnly));
        // The file is written as raw text, not through QSettings, so the value is read exactly as
        // a person would type it.
        f.write("[reading]\nenabled=true\n");
        if (!written.isNull())
            f.write("convert=" + written.toUtf8() + "\n");
    }
    TSettings s;
    {
        QSettings q(file, QSettings::IniFormat);
        s = TSettings::Load(q);
        QCOMPARE(int(s.convert), read);
        QCOMPARE(s.enabled, true); // the other settings read as before
        s.Save(q);
    }
    // Written back as its key, which reads the same.
    QSettings q(file, QSettings::IniFormat);
    // Save writes the key of the value that was read, so an unknown value such as "s2twp" comes
    // back as none's key.
    QCOMPARE(q.value("reading/convert").toString(), Chinese::ConvertKey(Chinese::TConvert(read)));
    QCOMPARE(int(TSettings::Load(q).convert), read);
}

void TestReadingText::articleConverted_data()
{
    QTest::addColumn<int>("convert");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("shownTitle");
    QTest::addColumn<QString>("shownLine");
    QTest::addColumn<QStringList>("bars"); // previous, contents, next
    QTest::newRow("t2s") << int(Chinese::TConvert::T2S) << "第一章 後來" << "她的頭髮乾了。" << "第一章 后来"
                         << "她的头发干了。" << QStringList{"上一章", "目录", "下一页"};
    QTest::newRow("s2t") << int(Chinese::TConvert::S2T) << "第一章 后来" << "她的头发很长。" << "第一章 後來"
                         << "她的頭髮很長。" << QStringList{"上一章", "目錄", "下一頁"};
    // Here the title is Traditional and the line Simplified, and both are shown exactly as given,
    // so nothing was converted either way.
    QTest::newRow("none") << int(Chinese::TConvert::None) << "第一章 後來" << "她的头发干了。" << "第一章 後來"
                          << "她的头发干了。" << QStringList{"上一章", "目录", "下一页"};
}

void TestReadingText::articleConverted()
{
    QFETCH(int, convert);
    QFETCH(QString, title);
    QFETCH(QString, line);
    QFETCH(QString, shownTitle);
    QFETCH(QString, shownLine);
    QFETCH(QStringList, bars);
    TChapter c;
    c.found = true;
    // "<&>" is added to the title so one check shows the title both converted and escaped.
    c.title = title + "<&>";
    c.previous = QUrl("http://a.example/%E7%9B%AE%E5%BD%95/1.html"); // 目录 in the address stays
    c.contents = QUrl("http://a.example/");
    c.next = QUrl("http://a.example/2_2.html");
    c.nextIsPage = true;
    const QString html = ArticleHtml(c, {line, "<b>"}, Chinese::TConvert(convert));
    QVERIFY2(html.contains("<h1 class=\"lekto-title\">" + shownTitle + "&lt;&amp;&gt;</h1>"), qPrintable(html));
    QVERIFY(html.contains("<p>" + shownLine + "</p><p>&lt;b&gt;</p>"));
    // The previous link's percent-encoded address must come through unchanged; only its label is
    // converted.
    QVERIFY(html.contains("href=\"http://a.example/%E7%9B%AE%E5%BD%95/1.html\" rel=\"prev\">" + bars[0] + "</a>"));
    // The contents and next labels each appear twice, once in each bar.
    QCOMPARE(html.count(">" + bars[1] + "</a>"), 2);
    QCOMPARE(html.count(">" + bars[2] + "</a>"), 2);
}

void TestReadingText::answerChecked_data()
{
    QTest::addColumn<QVariant>("answer");
    QTest::addColumn<bool>("found");
    QTest::addColumn<bool>("hasNext");
    const QString lines = QString("字").repeated(400);
    auto a = [&](const char *state, int chars, const char *next) {
        // The answer is positional, as FromAnswer reads it: state, title, lines, character count
        // and next address lead, and the rest stay fixed in every row.
        return QVariant(QVariantList{state, "题", QStringList{lines}, chars, next, "", "", false, false});
    };
    QTest::newRow("found") << a("found", 400, "http://a.example/2.html") << true << true;
    // A count of 120 characters is too short to be a chapter, so found is false while the next
    // address is still taken.
    QTest::newRow("too short") << a("found", 120, "http://a.example/2.html") << false << true;
    QTest::newRow("not found") << a("none", 0, "") << false << false;
    // A javascript: next address is dropped, but the chapter itself is still found.
    QTest::newRow("script link dropped") << a("found", 400, "javascript:alert(1)") << true << false;
    // An answer that is not a list, or one with too few items, gives a chapter that is neither
    // found nor has a next address.
    QTest::newRow("not a list") << QVariant(QStringLiteral("found")) << false << false;
    QTest::newRow("short list") << QVariant(QVariantList{"found", "题"}) << false << false;
}

void TestReadingText::answerChecked()
{
    QFETCH(QVariant, answer);
    QFETCH(bool, found);
    QFETCH(bool, hasNext);
    const TChapter c = TChapter::FromAnswer(answer);
    QCOMPARE(c.found, found);
    QCOMPARE(!c.next.isEmpty(), hasNext);
}

void TestReadingText::themesCycle()
{
    QStringList names;
    TTheme t = TTheme::Day;
    // Five steps from Day come back to Day, so the cycle holds four themes.
    for (int i = 0; i < 5; ++i, t = NextTheme(t))
        names << ThemeName(t);
    QCOMPARE(names, (QStringList{"白天", "护眼", "羊皮纸", "夜间", "白天"}));
    // Night text is light grey on dark, never pure white.
    QVERIFY(QString(Colours(TTheme::Night).text).compare("#ffffff", Qt::CaseInsensitive) != 0);
    QVERIFY(Css(TStyle{TTheme::Night}).contains(Colours(TTheme::Night).background));
    // Day adds no CSS of its own to a page, while Night does.
    QVERIFY(OwnPageCss(TTheme::Day).isEmpty());
    QVERIFY(!OwnPageCss(TTheme::Night).isEmpty());
}

// QTEST_GUILESS_MAIN runs these tests under a QCoreApplication, with no widgets or display needed.
QTEST_GUILESS_MAIN(TestReadingText)
#include "tst_readingtext.moc"
