// 繁简转换 in the reading view on the real engine: a Big5 page and a GBK
// page, converted phrase by phrase, at once from the panel, and kept.
#include "readingsite.h"

#include "encodetext.h"
#include "findbar.h"
#include "readingpanel.h"

#include <QtWidgets/QComboBox>
#include <QtWidgets/QLabel>
#include <QtWidgets/QLineEdit>

namespace {

// A chapter in Traditional or Simplified characters, words chosen where a
// character alone would convert wrongly (头发 is 頭髮, not 頭發; 乾隆 stays).
QString hanziChapter(bool traditional)
{
    const QString title = traditional ? QStringLiteral("第一章 後來") : QStringLiteral("第一章 后来");
    const QString line = traditional ? QStringLiteral("　　第%1段：後來她的頭髮很長，說起乾隆年間的舊事，窗外的雨還沒有停。")
                                     : QStringLiteral("　　第%1段：后来她的头发很长，说起乾隆年间的旧事，窗外的雨还没有停。");
    QString body = QStringLiteral("<html><head><title>%1_某書</title></head><body><h1>%1</h1><div id=content>").arg(title);
    for (int i = 1; i <= 30; ++i)
        body += line.arg(i) + QStringLiteral("<br><br>");
    body += QStringLiteral("</div><a href='1.html'>上一章</a> <a href='index.html'>%1</a> <a href='3.html'>下一章</a></body></html>")
                .arg(traditional ? QStringLiteral("目錄") : QStringLiteral("目录"));
    return body;
}

} // namespace

class TestReadingConvert : public ReadingSiteTest
{
    Q_OBJECT

private slots:
    void initTestCase();
    void convertsTraditionalAndSimplified_data();
    void convertsTraditionalAndSimplified();
    void conversionChangesAtOnceAndIsKept();
};

void TestReadingConvert::initTestCase()
{
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", FProxy.port()));
    // The same chapter as a Taiwanese site sends it, and as a mainland one.
    FProxy.route("http://big5.example.com/b/2.html",
                 TestHttpServer::Response{200, "text/html; charset=big5", EncodeText(hanziChapter(true), "BIG5"), {}, false});
    FProxy.route("http://gbk.example.com/b/2.html",
                 TestHttpServer::Response{200, "text/html; charset=gbk", EncodeText(hanziChapter(false), "GBK"), {}, false});
}

void TestReadingConvert::convertsTraditionalAndSimplified_data()
{
    QTest::addColumn<QString>("address");
    QTest::addColumn<int>("convert");
    QTest::addColumn<QString>("title");
    QTest::addColumn<QString>("line");
    QTest::addColumn<QString>("contents"); // the bars' middle word: the program's own, in Simplified
    const QString big5 = QStringLiteral("http://big5.example.com/b/2.html"), gbk = QStringLiteral("http://gbk.example.com/b/2.html");
    const QString trad = QStringLiteral("第1段：後來她的頭髮很長，說起乾隆年間的舊事，窗外的雨還沒有停。");
    const QString simp = QStringLiteral("第1段：后来她的头发很长，说起乾隆年间的旧事，窗外的雨还没有停。");
    QTest::newRow("Big5 page, 繁→简") << big5 << int(Chinese::TConvert::T2S) << "第一章 后来" << simp << "目录";
    QTest::newRow("Big5 page, 不转换") << big5 << int(Chinese::TConvert::None) << "第一章 後來" << trad << "目录";
    QTest::newRow("Big5 page, 简→繁") << big5 << int(Chinese::TConvert::S2T) << "第一章 後來" << trad << "目錄";
    QTest::newRow("GBK page, 简→繁") << gbk << int(Chinese::TConvert::S2T) << "第一章 後來" << trad << "目錄";
    QTest::newRow("GBK page, 不转换") << gbk << int(Chinese::TConvert::None) << "第一章 后来" << simp << "目录";
}

// The title, every paragraph and both bars are converted; the bars' links
// go where they went.
void TestReadingConvert::convertsTraditionalAndSimplified()
{
    QFETCH(QString, address);
    QFETCH(int, convert);
    QFETCH(QString, title);
    QFETCH(QString, line);
    QFETCH(QString, contents);
    LektoHarness h;
    TFLekto &w = openReading(h);
    w.FReadingView->SetConvert(Chinese::TConvert(convert));
    QVERIFY(h.type(address));
    QVERIFY(waitUntil([&] { return w.WB1->Reading().Shown() && shown(h).present; }, 10000));
    const Shown s = shown(h);
    QCOMPARE(s.title, title);
    QCOMPARE(s.paragraphs.size(), 30);
    QCOMPARE(s.paragraphs.first(), line);
    QCOMPARE(s.paragraphs.last(), QString(line).replace(QStringLiteral("第1段"), QStringLiteral("第30段")));
    const QString base = QUrl(address).adjusted(QUrl::RemoveFilename).toString();
    QCOMPARE(s.bar, (QStringList{QStringLiteral("上一章=") + base + "1.html", contents + "=" + base + "index.html",
                                 QStringLiteral("下一章=") + base + "3.html"}));
    const QStringList top = h.js(QStringLiteral("[].map.call(%1.querySelectorAll('.lekto-top a'),function(x){return x.textContent;})")
                                     .arg(QLatin1String(kReader)))
                                .toStringList();
    QCOMPARE(top, (QStringList{QStringLiteral("上一章"), contents, QStringLiteral("下一章")}));
    QVERIFY(h.errors.isEmpty());
}

// From the panel the chapter shown changes at once, where the reader was;
// Find finds the words as shown; the choice is in Lekto.ini after a restart.
void TestReadingConvert::conversionChangesAtOnceAndIsKept()
{
    LektoHarness h;
    {
        TFLekto &w = openReading(h);
        QVERIFY(h.type(QStringLiteral("http://big5.example.com/b/2.html")));
        QVERIFY(waitUntil([&] { return w.WB1->Reading().Shown() && shown(h).present; }, 10000));
        QCOMPARE(shown(h).title, QStringLiteral("第一章 後來"));
        h.js(QStringLiteral("window.scrollTo(0,600)"));
        QVERIFY(waitUntil([&] { return h.js("window.scrollY").toInt() == 600; }, 5000));
        // The panel asked for in the address box: a command, which leaves
        // the chapter where it is.
        w.EdUrl->setText(QStringLiteral("rc:ReadingSettings"));
        w.BtnGo->click();
        QVERIFY(waitUntil([&] { return w.FReadingView->Panel() && w.FReadingView->Panel()->isVisible(); }, 5000));
        QVERIFY(w.WB1->Reading().Shown());
        QComboBox *convert = w.FReadingView->Panel()->CbConvert;
        QCOMPARE(convert->currentText(), QStringLiteral("不转换"));
        convert->setCurrentIndex(convert->findData(int(Chinese::TConvert::T2S)));
        QVERIFY(waitUntil([&] { return shown(h).title == QStringLiteral("第一章 后来"); }, 5000));
        QVERIFY(shown(h).paragraphs.join(QString()).contains(QStringLiteral("头发")));
        QCOMPARE(h.js("window.scrollY").toInt(), 600);
        QVERIFY(w.FReadingView->Panel()->LblConvertProblem->isHidden());
        w.FReadingView->Panel()->close();

        // Ctrl+F: the converted word is found in every paragraph, the page's own not at all.
        w.WB1->SetFocus();
        QTest::keyClick(w.WB1->focusProxy(), Qt::Key_F, Qt::ControlModifier);
        QVERIFY(w.FFindBar->isVisible());
        for (QChar c : QStringLiteral("头发"))
            QTest::sendKeyEvent(QTest::Click, w.FFindBar->EdFind, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QVERIFY(waitUntil([&] { return w.FFindBar->MatchCount() == 30; }, 5000));
        w.FFindBar->EdFind->clear();
        for (QChar c : QStringLiteral("頭髮"))
            QTest::sendKeyEvent(QTest::Click, w.FFindBar->EdFind, Qt::Key_unknown, QString(c), Qt::NoModifier);
        QVERIFY(waitUntil([&] { return w.FFindBar->LblCount->text() == QStringLiteral("无匹配"); }, 5000));
        w.close();
        h.window.reset();
    }
    QSettings ini(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
    QCOMPARE(ini.value(QStringLiteral("reading/convert")).toString(), QStringLiteral("t2s"));
    TFLekto &w = h.open();
    QCOMPARE(w.FReadingView->Settings().convert, Chinese::TConvert::T2S);
    QVERIFY(h.type(QStringLiteral("http://big5.example.com/b/2.html")));
    QVERIFY(waitUntil([&] { return w.WB1->Reading().Shown() && shown(h).present; }, 10000));
    QCOMPARE(shown(h).title, QStringLiteral("第一章 后来"));
    // Back to none: the page's own characters.
    w.FReadingView->SetConvert(Chinese::TConvert::None);
    QVERIFY(waitUntil([&] { return shown(h).title == QStringLiteral("第一章 後來"); }, 5000));
    QVERIFY(h.errors.isEmpty());
}

LEKTO_WEB_TEST_MAIN(TestReadingConvert)
#include "tst_readingconvert.moc"
