// Traditional and Simplified characters through OpenCC: phrase by phrase,
// from many threads at once, and nothing lost when its tables are missing.
#include "chineseconvert.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <atomic>

using namespace Chinese;

// Registers TConvert with the meta-type system so it can be a QTest data column and be read back
// with QFETCH.
Q_DECLARE_METATYPE(Chinese::TConvert)

class TestChineseConvert : public QObject
{
    Q_OBJECT

private slots:
    void phrases_data();
    void phrases();
    void linesKeepTheirPlaces_data();
    void linesKeepTheirPlaces();
    void keys_data();
    void keys();
    void manyThreadsAtOnce();
    void missingTables_data();
    void missingTables();
    void strayTablesInTheWorkingFolderAreNotTaken();
};

void TestChineseConvert::phrases_data()
{
    QTest::addColumn<TConvert>("convert");
    QTest::addColumn<QString>("text");
    QTest::addColumn<QString>("expected");
    // Where one character has several counterparts, the phrase decides:
    // 发 is 髮 in 头发 and 發 in 发展; 干 is 乾, 幹 or 干; 后 stays in 皇后.
    QTest::newRow("s2t 头发 (not 頭發)") << TConvert::S2T << "头发" << "頭髮";
    QTest::newRow("s2t 发展") << TConvert::S2T << "发展" << "發展";
    QTest::newRow("s2t 干燥") << TConvert::S2T << "干燥" << "乾燥";
    QTest::newRow("s2t 干部") << TConvert::S2T << "干部" << "幹部";
    QTest::newRow("s2t 干 as a verb") << TConvert::S2T << "我干了这杯，你们干部" << "我乾了這杯，你們幹部";
    QTest::newRow("s2t 皇后 stays, 后来 turns") << TConvert::S2T << "后来的皇后" << "後來的皇后";
    QTest::newRow("s2t 一只手表") << TConvert::S2T << "一只手表" << "一隻手錶";
    QTest::newRow("s2t the bars") << TConvert::S2T << "上一页 · 目录 · 下一页" << "上一頁 · 目錄 · 下一頁";
    QTest::newRow("t2s 頭髮") << TConvert::T2S << "頭髮" << "头发";
    QTest::newRow("t2s 乾隆 stays (not 干隆)") << TConvert::T2S << "乾隆" << "乾隆";
    QTest::newRow("t2s 乾坤 stays, 乾杯 turns") << TConvert::T2S << "乾坤未定，乾杯！" << "乾坤未定，干杯！";
    QTest::newRow("t2s 著作 stays") << TConvert::T2S << "他在著作中寫道：「這裏的頭髮」" << "他在著作中写道：「这里的头发」";
    QTest::newRow("t2s 後來的皇后") << TConvert::T2S << "後來的皇后" << "后来的皇后";
    QTest::newRow("t2s the bars") << TConvert::T2S << "上一頁 · 目錄 · 下一頁" << "上一页 · 目录 · 下一页";
    QTest::newRow("none leaves it") << TConvert::None << "後來的皇后" << "後來的皇后";
    // Latin letters, digits, markup and entities pass through T2S unchanged.
    QTest::newRow("latin and digits pass") << TConvert::T2S << "Chapter 12: 第12章 <b>&amp;" << "Chapter 12: 第12章 <b>&amp;";
    QTest::newRow("empty") << TConvert::S2T << "" << "";
    // Beyond the basic plane: nothing around them is lost.
    QTest::newRow("astral characters") << TConvert::T2S << "𠀀頭髮😀" << "𠀀头发😀";
}

// Shared hands out one converter for the whole process; Available is checked first so that a
// missing OpenCC install fails with Problem's text rather than a confusing mismatch.
void TestChineseConvert::phrases()
{
    QFETCH(TConvert, convert);
    QFETCH(QString, text);
    QFETCH(QString, expected);
    TConverter &c = TConverter::Shared();
    QVERIFY2(c.Available(convert), qPrintable(c.Problem(convert)));
    QCOMPARE(c.Convert(convert, text), expected);
    // The same, a second time: the converter is kept and used again.
    QCOMPARE(c.Convert(convert, text), expected);
}

// The list overload returns one string per input line, in the same order; an empty list gives an
// empty list.
void TestChineseConvert::linesKeepTheirPlaces_data()
{
    QTest::addColumn<QStringList>("lines");
    QTest::addColumn<QStringList>("expected");
    QTest::newRow("lines") << QStringList{"头发", "发展", "后来"} << QStringList{"頭髮", "發展", "後來"};
    // A phrase cut by a line's end is two lines still, each on its own.
    QTest::newRow("phrase over a line end") << QStringList{"头", "发"} << QStringList{"頭", "發"};
    QTest::newRow("empty lines stay") << QStringList{"", "头发", ""} << QStringList{"", "頭髮", ""};
    // A newline inside one element stays inside that element's result.
    QTest::newRow("a line holding a break") << QStringList{"头发\n发展", "后来"} << QStringList{"頭髮\n發展", "後來"};
    QTest::newRow("none") << QStringList{} << QStringList{};
}

void TestChineseConvert::linesKeepTheirPlaces()
{
    QFETCH(QStringList, lines);
    QFETCH(QStringList, expected);
    QCOMPARE(TConverter::Shared().Convert(TConvert::S2T, lines), expected);
}

// ConvertFromKey trims spaces and ignores case; any key but none, t2s or s2t, including other
// OpenCC configuration names, numbers and the empty string, gives None.
void TestChineseConvert::keys_data()
{
    QTest::addColumn<QString>("key");
    QTest::addColumn<TConvert>("expected");
    QTest::newRow("none") << "none" << TConvert::None;
    QTest::newRow("t2s") << "t2s" << TConvert::T2S;
    QTest::newRow("s2t") << "s2t" << TConvert::S2T;
    QTest::newRow("hand-typed") << " T2S " << TConvert::T2S;
    QTest::newRow("another OpenCC config") << "tw2sp" << TConvert::None;
    QTest::newRow("a number") << "1" << TConvert::None;
    QTest::newRow("empty") << "" << TConvert::None;
}

void TestChineseConvert::keys()
{
    QFETCH(QString, key);
    QFETCH(TConvert, expected);
    QCOMPARE(ConvertFromKey(key), expected);
    // Round trip: ConvertKey of each expected value reads back as that same value, None included.
    QCOMPARE(ConvertFromKey(ConvertKey(expected)), expected);
}

void TestChineseConvert::manyThreadsAtOnce()
{
    // A converter of its own, first opened by the threads themselves.
    TConverter c;
    // Repeated 50 times so that every call converts a long string, keeping the threads inside the
    // converter at the same time.
    const QString simplified = QStringLiteral("后来的皇后把头发剪了，我干了这杯。").repeated(50);
    const QString traditional = QStringLiteral("後來的皇后把頭髮剪了，我乾了這杯。").repeated(50);
    std::atomic<int> wrong{0}, done{0};
    QList<QThread *> threads;
    // Eight threads run 40 conversions each on the one converter; done confirms every iteration
    // ran, and wrong counts results that differ from the expected text.
    for (int t = 0; t < 8; ++t)
        threads << QThread::create([&, t] {
            for (int i = 0; i < 40; ++i) {
                // Odd (t + i) converts S2T and even T2S, so at i = 0 threads 1, 3, 5 and 7 begin
                // with S2T while 0, 2, 4 and 6 begin with T2S, and both directions are first asked
                // for concurrently.
                if ((t + i) % 2) {
                    if (c.Convert(TConvert::S2T, simplified) != traditional)
                        ++wrong;
                } else if (c.Convert(TConvert::T2S, traditional) != QStringLiteral("后来的皇后把头发剪了，我干了这杯。").repeated(50)) {
                    ++wrong;
                }
                ++done;
            }
        });
    for (QThread *t : threads)
        t->start();
    for (QThread *t : threads) {
        // wait returns false after 60 seconds if the thread has not finished, failing the test.
        QVERIFY(t->wait(60000));
        delete t;
    }
    QCOMPARE(done.load(), 8 * 40);
    QCOMPARE(wrong.load(), 0);
}

void TestChineseConvert::missingTables_data()
{
    QTest::addColumn<QByteArray>("configText"); // null: no config file at all
    QTest::newRow("no tables") << QByteArray();
    QTest::newRow("damaged config") << QByteArray("{\"name\": \"Traditional Chinese to Simp");
}

// The converter is built on the temporary folder, which holds either no config files or cut-off
// ones; both directions must report unavailable, with a Problem that names the install.
void TestChineseConvert::missingTables()
{
    QFETCH(QByteArray, configText);
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    // The two config files are written only when configText is not null.
    if (!configText.isNull())
        for (const char *name : {"t2s.json", "s2t.json"}) {
            QFile f(dir.filePath(QString::fromLatin1(name)));
            QVERIFY(f.open(QIODevice::WriteOnly));
            f.write(configText);
        }
    TConverter c(dir.path());
    for (TConvert convert : {TConvert::T2S, TConvert::S2T}) {
        QVERIFY(!c.Available(convert));
        const QString problem = c.Problem(convert);
        QVERIFY2(problem.contains(QStringLiteral("请安装 opencc")), qPrintable(problem));
        // The text as it was, every time, with no second try at the tables.
        QCOMPARE(c.Convert(convert, QStringLiteral("後來的皇后")), QStringLiteral("後來的皇后"));
        QCOMPARE(c.Convert(convert, QStringList{"头发", "頭髮"}), (QStringList{"头发", "頭髮"}));
    }
    // None needs no tables, so it stays available with an empty Problem even here.
    QVERIFY(c.Available(TConvert::None));
    QVERIFY(c.Problem(TConvert::None).isEmpty());
}

// A file named as OpenCC's tables in the folder Lekto was started from is
// not taken for them.
void TestChineseConvert::strayTablesInTheWorkingFolderAreNotTaken()
{
    QTemporaryDir dir;
    QVERIFY(dir.isValid());
    for (const char *name : {"t2s.json", "s2t.json"}) {
        QFile f(dir.filePath(QString::fromLatin1(name)));
        QVERIFY(f.open(QIODevice::WriteOnly));
        f.write("{\"name\": \"not OpenCC's\"");
    }
    // The working folder is restored before the checks, because a failing QVERIFY returns at once
    // and would leave it changed for later tests.
    const QString before = QDir::currentPath();
    QVERIFY(QDir::setCurrent(dir.path()));
    TConverter c;
    // Both directions being available, and 頭髮 converting correctly, shows that the broken files in
    // the working folder were not read.
    const bool t2s = c.Available(TConvert::T2S), s2t = c.Available(TConvert::S2T);
    const QString converted = c.Convert(TConvert::T2S, QStringLiteral("頭髮"));
    QDir::setCurrent(before);
    QVERIFY(t2s && s2t);
    QCOMPARE(converted, QStringLiteral("头发"));
}

// QTEST_GUILESS_MAIN: the converter tests need no GUI application.
QTEST_GUILESS_MAIN(TestChineseConvert)
#include "tst_chineseconvert.moc"
