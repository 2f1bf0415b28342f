// A whole book being saved when Lekto is killed (SIGKILL: nothing of its own
// runs at the end): no file under the reader's name, the chapters kept so
// far intact, and the next start goes on from where it stopped without
// asking for a kept chapter again. The save runs in a child process of this
// test, which kills it.
#include "bookkey.h"
#include "booksavedialog.h"
#include "booksaver.h"
#include "bookstore.h"
#include "dialogs.h"
#include "lektoharness.h"
#include "testhttpserver.h"

#include <QtCore/QProcess>
#include <QtTest/QTest>

namespace {

constexpr int kChapters = 12;

QByteArray chapterHtml(int n)
{
    QByteArray body = "<title>第" + QByteArray::number(n) + "章</title><h1>第" + QByteArray::number(n) + "章 夜行</h1><div id=content>";
    for (int i = 1; i <= 10; ++i)
        body += "<p>第" + QByteArray::number(n) + "章第" + QByteArray::number(i) + "段：夜色沉沉，他提着灯笼走过长街，听见更夫敲了三下梆子。</p>";
    return body + "</div><a href='" + QByteArray::number(n - 1) + ".html'>上一章</a> <a href='index.html'>目录</a> <a href='"
        + QByteArray::number(n + 1) + ".html'>下一章</a>";
}

// The child: a window on the data folder given, saving the book of the
// chapter given to the file given, until it is killed.
int runChild(int argc, char **argv)
{
    PrepareHeadlessEngine();
    QApplication app(argc, argv);
    const QString dir = QString::fromLocal8Bit(argv[2]);
    const QString page = QString::fromLocal8Bit(argv[3]);
    const QString path = QString::fromLocal8Bit(argv[4]);
    Dialogs::askYesNo = [](const QString &, const QString &) { return true; };
    Dialogs::errorReport = [](const QString &t) { qWarning("error: %s", qPrintable(t)); };
    TBookSaveDialog::ask = [path](QWidget *, const TBookSaveOffer &offer) -> std::optional<TBookSaveChoice> {
        return TBookSaveChoice{0, offer.chapters - 1, path, BookFile::TFormat::Txt, BookFile::TTextEncoding::Utf8Bom};
    };
    TFLekto w(QDir(dir).filePath(QStringLiteral("LektoBookmarks.lkt")));
    int completions = 0;
    CountCompletions(w.WB1, &completions);
    w.show();
    waitUntil([&] { return completions >= 1; }, 60000);
    w.WB1->Navigate(page);
    waitUntil([&] { return completions >= 2; }, 60000);
    w.FBookSaver->Start();
    return app.exec();
}

} // namespace

class TestBookSaveKill : public QObject
{
    Q_OBJECT

private slots:
    void killedInTheMiddleGoesOnAtTheNextStart();
};

void TestBookSaveKill::killedInTheMiddleGoesOnAtTheNextStart()
{
    TestHttpServer site;
    QByteArray list = "<title>夜行</title><h1>夜行</h1>";
    for (int n = 1; n <= kChapters; ++n) {
        list += "<a href='" + QByteArray::number(n) + ".html'>第" + QByteArray::number(n) + "章 夜行</a><br>";
        site.route("/k/" + QByteArray::number(n) + ".html", chapterHtml(n));
    }
    site.route("/k/index.html", list);
    site.delayAnswers(250);
    auto ours = [](const TestHttpServer::Request &r) { return !r.headers.contains("sec-fetch-mode"); };

    LektoHarness h;
    {
        QSettings settings(h.dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("bookSave/pauseMs"), 0);
        settings.setValue(QStringLiteral("newChapters/check"), false);
    }
    const QString out = h.dir.filePath(QStringLiteral("out"));
    QVERIFY(QDir().mkpath(out));
    const QString txt = QDir(out).filePath(QStringLiteral("夜行.txt"));
    const QString first = site.url(QStringLiteral("/k/1.html"));
    const TBookStore store(h.dir.filePath(QString::fromLatin1(TBookStore::kFolderName)));
    const QString book = BookKey::Split(first).book;
    auto kept = [&] {
        QSet<int> k;
        for (int n = 1; n <= kChapters; ++n)
            if (store.Has(book, site.url(QStringLiteral("/k/%1.html").arg(n))))
                k.insert(n);
        return k;
    };

    QProcess child;
    child.setProcessChannelMode(QProcess::ForwardedChannels);
    child.start(QCoreApplication::applicationFilePath(), {QStringLiteral("--child"), h.dir.path(), first, txt});
    QVERIFY(child.waitForStarted());
    QVERIFY(waitUntil([&] { return kept().size() >= 4; }, 120000));
    child.kill();
    QVERIFY(child.waitForFinished(10000));
    const QSet<int> before = kept();
    QVERIFY(before.size() < kChapters);
    // Nothing under the reader's name, and nothing half written beside it.
    QVERIFY(QDir(out).entryList(QDir::Files | QDir::Hidden).isEmpty());

    // The next start says a save was cut short; the save goes on.
    h.open();
    QVERIFY(waitUntil([&] { return h.window->pHint->Caption().contains(QStringLiteral("上次没有保存完")); }, 10000));
    QVERIFY(h.type(site.url(QStringLiteral("/k/5.html"))));
    bool ended = false;
    QString written;
    QObject::connect(h.window->FBookSaver, &TBookSaver::finished, h.window.get(), [&](const QString &p) {
        ended = true;
        written = p;
    });
    const auto ask = TBookSaveDialog::ask;
    TBookSaveDialog::ask = [txt](QWidget *, const TBookSaveOffer &offer) -> std::optional<TBookSaveChoice> {
        return TBookSaveChoice{0, offer.chapters - 1, txt, BookFile::TFormat::Txt, BookFile::TTextEncoding::Utf8Bom};
    };
    h.window->FBookSaver->Start();
    QVERIFY(waitUntil([&] { return ended; }, 60000));
    TBookSaveDialog::ask = ask;
    QCOMPARE(written, txt);

    // A chapter kept before the kill was not asked again; one on its way
    // when the child died may have been.
    QHash<int, int> asked;
    for (const auto &r : site.requests())
        if (ours(r) && r.path != "/k/index.html")
            ++asked[r.path.mid(3).chopped(5).toInt()];
    int twice = 0;
    for (int n = 1; n <= kChapters; ++n) {
        QVERIFY2(asked.value(n) == 1 || (!before.contains(n) && asked.value(n) == 2), qPrintable(QString::number(n)));
        twice += asked.value(n) == 2 ? 1 : 0;
    }
    QVERIFY(twice <= 1);
    QFile f(txt);
    QVERIFY(f.open(QIODevice::ReadOnly));
    const QString text = QString::fromUtf8(f.readAll());
    for (int n = 1; n <= kChapters; ++n)
        QVERIFY(text.contains(QStringLiteral("第%1章第10段").arg(n)));
}

int main(int argc, char *argv[])
{
    if (argc >= 5 && qstrcmp(argv[1], "--child") == 0)
        return runChild(argc, argv);
    PrepareHeadlessEngine();
    QApplication app(argc, argv);
    TestBookSaveKill tc;
    QTEST_SET_MAIN_SOURCE_PATH
    return QTest::qExec(&tc, argc, argv);
}

#include "tst_booksavekill.moc"
