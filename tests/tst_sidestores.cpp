// The small stores beside the history: a file that cannot be opened is never
// written over, a damaged one is set aside, and nothing the reader had is lost.
#include "jsonfile.h"
#include "lektoerror.h"
#include "readingplaces.h"
#include "updatestore.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QJsonDocument>
#include <QtCore/QTemporaryDir>
#include <QtTest/QtTest>

namespace {

void writeFile(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    f.write(bytes);
}

QByteArray placesFile(const QList<std::tuple<QString, QString, double, qint64>> &places)
{
    QJsonObject o;
    for (const auto &[book, page, ratio, time] : places)
        o.insert(book, QJsonObject{{"page", page}, {"ratio", ratio}, {"time", double(time)}});
    return QJsonDocument(QJsonObject{{"version", 1}, {"places", o}}).toJson();
}

} // namespace

class TestSideStores : public QObject
{
    Q_OBJECT

private slots:
    void outcomes_data();
    void outcomes();
    void placesThatCannotBeOpenedAreNotWrittenOver();
    void chapterStoreThatCannotBeOpenedIsNotWrittenOver();
};

void TestSideStores::outcomes_data()
{
    QTest::addColumn<QString>("make"); // what stands at the store's path
    QTest::addColumn<int>("outcome");
    QTest::addColumn<bool>("setAside");
    QTest::newRow("missing") << "none" << int(JsonFile::TOutcome::Read) << false;
    QTest::newRow("good") << "good" << int(JsonFile::TOutcome::Read) << false;
    QTest::newRow("damaged") << "garbage" << int(JsonFile::TOutcome::SetAside) << true;
    QTest::newRow("another version") << "v9" << int(JsonFile::TOutcome::SetAside) << true;
    // Something that is there and cannot be opened (as a file held by another
    // program or without permission, which root does not feel): no ".bad".
    QTest::newRow("cannot be opened") << "folder" << int(JsonFile::TOutcome::Unreadable) << false;
}

void TestSideStores::outcomes()
{
    QFETCH(QString, make);
    QFETCH(int, outcome);
    QFETCH(bool, setAside);
    QTemporaryDir dir;
    const QString path = dir.filePath(QStringLiteral("store.json"));
    if (make == QLatin1String("good"))
        writeFile(path, R"({"version":1,"a":2})");
    else if (make == QLatin1String("garbage"))
        writeFile(path, "{\"version\":1,");
    else if (make == QLatin1String("v9"))
        writeFile(path, R"({"version":9})");
    else if (make == QLatin1String("folder"))
        QVERIFY(QDir(dir.path()).mkdir(QStringLiteral("store.json")));
    QJsonObject out;
    const JsonFile::TRead read = JsonFile::Load(path, out, 1);
    QCOMPARE(int(read.outcome), outcome);
    QCOMPARE(QFileInfo::exists(path + QStringLiteral(".bad")), setAside);
    if (read.outcome == JsonFile::TOutcome::Unreadable)
        QVERIFY(!read.why.isEmpty());
    if (make == QLatin1String("good"))
        QCOMPARE(out.value(QStringLiteral("a")).toInt(), 2);
}

void TestSideStores::placesThatCannotBeOpenedAreNotWrittenOver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(TReadingPlaces::kFileName));
    QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(TReadingPlaces::kFileName)));

    TReadingPlaces places;
    QCOMPARE(int(places.Load(path).outcome), int(JsonFile::TOutcome::Unreadable));
    places.Remember(QStringLiteral("site/b"), QStringLiteral("http://site/b/9.html"), 0.25, 2000);
    // Still not to be opened: the save says so, and leaves it.
    QVERIFY_THROWS_EXCEPTION(ELektoError, places.Save(path));
    QVERIFY(QFileInfo(path).isDir());

    // The other program lets go: what the file kept is saved with what this
    // run learned, the newer place of a book winning.
    QVERIFY(QDir(path).removeRecursively());
    writeFile(path, placesFile({{"site/a", "http://site/a/3.html", 0.5, 1000},
                                {"site/b", "http://site/b/1.html", 0.9, 1000}}));
    places.Save(path);
    TReadingPlaces again;
    QCOMPARE(int(again.Load(path).outcome), int(JsonFile::TOutcome::Read));
    QCOMPARE(again.Count(), 2);
    QCOMPARE(again.Find(QStringLiteral("site/a"))->page, QStringLiteral("http://site/a/3.html"));
    QCOMPARE(again.Find(QStringLiteral("site/b"))->page, QStringLiteral("http://site/b/9.html"));
    QCOMPARE(again.Find(QStringLiteral("site/b"))->ratio, 0.25);
}

void TestSideStores::chapterStoreThatCannotBeOpenedIsNotWrittenOver()
{
    QTemporaryDir dir;
    const QString path = dir.filePath(QString::fromLatin1(TUpdateStore::kFileName));
    QVERIFY(QDir(dir.path()).mkdir(QString::fromLatin1(TUpdateStore::kFileName)));
    TUpdateStore store;
    QCOMPARE(int(store.Load(path).outcome), int(JsonFile::TOutcome::Unreadable));
    store.Book(QStringLiteral("site/b")).newest = QStringLiteral("site/b/9.html");
    QVERIFY_THROWS_EXCEPTION(ELektoError, store.Save(path));
    QVERIFY(QFileInfo(path).isDir());

    // Readable again: what it kept of other books is kept, this run's word wins.
    QVERIFY(QDir(path).removeRecursively());
    {
        TUpdateStore earlier;
        earlier.Book(QStringLiteral("site/a")).newest = QStringLiteral("site/a/3.html");
        earlier.Book(QStringLiteral("site/b")).newest = QStringLiteral("site/b/1.html");
        earlier.Save(path);
    }
    store.Save(path);
    TUpdateStore again;
    QVERIFY(again.Load(path));
    QCOMPARE(again.Count(), 2);
    QCOMPARE(again.Find(QStringLiteral("site/a"))->newest, QStringLiteral("site/a/3.html"));
    QCOMPARE(again.Find(QStringLiteral("site/b"))->newest, QStringLiteral("site/b/9.html"));
}

QTEST_GUILESS_MAIN(TestSideStores)
#include "tst_sidestores.moc"
