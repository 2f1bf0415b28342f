// The chapters kept for books saved to a file: found again under any
// spelling of their address, a damaged one taken for none, the store kept
// within its limit and emptied of its own files only, and read whole while
// it is written from another thread.
#include "bookstore.h"
#include "filefaults.h"

#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtTest/QtTest>

#include <atomic>
#include <thread>

// Tests for the chapter store: lookup under different spellings of an address, damaged files,
// trimming to a size limit, clearing, failed writes and reads that run alongside writes.
class TestBookStore : public QObject
{
    Q_OBJECT

private slots:
    void storeRoundTrip_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("same") << "http://host/a/1.html" << "http://host/a/1.html" << true;
        // Port 80 is left out, the host's case is lowered and the dot segment is removed, so this
        // spelling must find the same chapter as the plain one.
        QTest::newRow("port, case, dot") << "http://Host:80/a/./1.html" << "http://host/a/1.html" << true;
        // The scheme and the fragment do not count: a chapter kept under https with an anchor is
        // found under plain http.
        QTest::newRow("https, fragment") << "https://host/a/1.html#top" << "http://host/a/1.html" << true;
        // Raw UTF-8 in the path and its percent escapes must give the same key.
        QTest::newRow("escapes") << "http://host/书/1.html" << "http://host/%E4%B9%A6/1.html" << true;
        QTest::newRow("another page") << "http://host/a/1.html" << "http://host/a/2.html" << false;
        QTest::newRow("another host") << "http://host/a/1.html" << "http://other/a/1.html" << false;
    }
    void storeRoundTrip()
    {
        QFETCH(QString, kept);
        QFETCH(QString, asked);
        QFETCH(bool, found);
        QTemporaryDir dir;
        TBookStore store(dir.filePath(QLatin1String(TBookStore::kFolderName)));
        // Nothing is created until something is kept, and a read from an empty store gives no
        // chapter.
        QVERIFY(!QFileInfo::exists(store.Folder()));
        QVERIFY(!store.Chapter(QStringLiteral("host/a"), asked));
        // The title has quotes and markup characters, and the paragraphs include an empty one and
        // one with a character outside the BMP, a control character and a newline; all of them
        // must come back unchanged.
        const TBookStore::TChapter text{QStringLiteral("第一章 \"<&>\""), {QStringLiteral("一"), QString(), QStringLiteral("𠀀\u0001\n")}};
        QString error;
        QVERIFY2(store.Keep(QStringLiteral("host/a"), kept, text, &error), qPrintable(error));
        const auto back = store.Chapter(QStringLiteral("host/a"), asked);
        QCOMPARE(back.has_value(), found);
        QCOMPARE(store.Has(QStringLiteral("host/a"), asked), found);
        if (found) {
            QCOMPARE(back->title, text.title);
            QCOMPARE(back->paragraphs, text.paragraphs);
        }
        // Another book does not share its chapters.
        QVERIFY(!store.Chapter(QStringLiteral("host/b"), kept));
        QVERIFY(store.Size() > 0);
    }

    void storeDamagedChapterIsNone_data()
    {
        QTest::addColumn<QString>("damage");
        QTest::newRow("cut short") << "cut";
        QTest::newRow("a byte changed") << "flip";
        QTest::newRow("empty") << "empty";
        QTest::newRow("head only") << "head";
        QTest::newRow("longer") << "append";
        QTest::newRow("garbage") << "garbage";
    }
    void storeDamagedChapterIsNone()
    {
        QFETCH(QString, damage);
        QTemporaryDir dir;
        TBookStore store(dir.filePath(QStringLiteral("LektoBooks")));
        const QString book = QStringLiteral("host/a"), address = QStringLiteral("http://host/a/1.html");
        QVERIFY(store.Keep(book, address, {QStringLiteral("标题"), {QStringLiteral("一段"), QStringLiteral("二段")}}));
        QString file;
        // Book folders hold the chapter files, one level down; only one chapter was kept, so at
        // most one .chap file is found.
        for (const QString &sub : namesIn(store.Folder()))
            for (const QString &name : namesIn(store.Folder() + u'/' + sub))
                if (name.endsWith(QLatin1String(".chap")))
                    file = store.Folder() + u'/' + sub + u'/' + name;
        QVERIFY(!file.isEmpty());
        QByteArray bytes = fileBytes(file);
        // The flip keeps the length and changes one bit near the end; head keeps only the first
        // line; the last case replaces the file with a whole, well-formed JSON body, which must
        // still be refused.
        if (damage == QLatin1String("cut"))
            bytes.chop(3);
        else if (damage == QLatin1String("flip"))
            bytes[bytes.size() - 5] = bytes[bytes.size() - 5] ^ 0x01;
        else if (damage == QLatin1String("empty"))
            bytes.clear();
        else if (damage == QLatin1String("head"))
            bytes.truncate(bytes.indexOf('\n') + 1);
        else if (damage == QLatin1String("append"))
            bytes += "x";
        else
            bytes = "{\"title\":\"x\",\"paragraphs\":[]}";
        QVERIFY(writeBytes(file, bytes));
        // Chapter and Has must both treat a damaged file as no chapter at all.
        QVERIFY(!store.Chapter(book, address));
        QVERIFY(!store.Has(book, address));
        // Kept again, it is whole again.
        QVERIFY(store.Keep(book, address, {QStringLiteral("标题"), {QStringLiteral("一段")}}));
        QCOMPARE(store.Chapter(book, address)->paragraphs, QStringList{"一段"});
    }

    void storeTrimsLeastRecentlyUsedBooks()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("LektoBooks"));
        const TBookStore::TChapter text{QStringLiteral("章"), {QString(3000, u'字')}}; // about 9 kB
        // A limit of 2^40 bytes is never reached here, so nothing is trimmed while the books are
        // kept.
        TBookStore unlimited(folder, 1LL << 40);
        const QStringList books{"h/a", "h/b", "h/c", "h/d"};
        for (const QString &book : books) {
            for (int i = 0; i < 3; ++i)
                QVERIFY(unlimited.Keep(book, QStringLiteral("http://%1/%2.html").arg(book).arg(i), text));
            // The pause gives each book a different time of last use: a, then b, c and d.
            QThread::msleep(30);
        }
        // Reading a book's chapter counts as using it: a is now the newest.
        QVERIFY(unlimited.Chapter(QStringLiteral("h/a"), QStringLiteral("http://h/a/0.html")));
        QThread::msleep(30);
        const qint64 all = unlimited.Size();
        // 4 books × 3 chapters × 9000 bytes = 108000, so Size must count each chapter's full text.
        QVERIFY(all > 4 * 3 * 9000);
        // With the store under its limit, Trim removes nothing.
        unlimited.Trim();
        QCOMPARE(unlimited.Size(), all);

        // Room for two books: b and c go, d stays as the one being saved, a
        // as the one used last.
        TBookStore store(folder, all / 2 + 100);
        store.Trim(QStringLiteral("h/b"));
        auto has = [&](const QString &book) { return store.Has(book, QStringLiteral("http://%1/1.html").arg(book)); };
        QVERIFY(has(QStringLiteral("h/a")));
        QVERIFY(has(QStringLiteral("h/b")));
        QVERIFY(!has(QStringLiteral("h/c")));
        QVERIFY(!has(QStringLiteral("h/d")));
        QVERIFY(store.Size() <= all / 2 + 100);
        // One folder per book is left.
        QCOMPARE(namesIn(folder).size(), 2);

        // A limit no book fits: all go but the one being saved.
        TBookStore tiny(folder, 1);
        // Even with a 1-byte limit, the spared book stays, although it alone is over the limit.
        tiny.Trim(QStringLiteral("h/a"));
        QVERIFY(tiny.Has(QStringLiteral("h/a"), QStringLiteral("http://h/a/2.html")));
        QVERIFY(!tiny.Has(QStringLiteral("h/b"), QStringLiteral("http://h/b/2.html")));
    }

    void storeClearLeavesForeignFiles()
    {
        QTemporaryDir dir;
        const QString folder = dir.filePath(QStringLiteral("LektoBooks"));
        TBookStore store(folder);
        QString error;
        // Clear on a folder that does not exist yet succeeds.
        QVERIFY(store.Clear(&error)); // nothing there yet
        QVERIFY(store.Keep(QStringLiteral("h/a"), QStringLiteral("http://h/a/1.html"), {QStringLiteral("t"), {QStringLiteral("p")}}));
        QVERIFY(store.Keep(QStringLiteral("h/b"), QStringLiteral("http://h/b/1.html"), {QStringLiteral("t"), {QStringLiteral("p")}}));
        // This is the first book folder listed; it may hold either book, which does not matter
        // here.
        const QString bookB = namesIn(folder).first();

        // Something of the reader's beside the books and inside one, and a
        // link out to a folder of theirs.
        const QString outside = dir.filePath(QStringLiteral("mine"));
        QVERIFY(QDir().mkpath(outside));
        // This file has a chapter-like name but sits outside the store; it can only be reached
        // through the link made below.
        QVERIFY(writeBytes(outside + QStringLiteral("/0123456789abcdef0123456789abcdef.chap"), "mine"));
        QVERIFY(writeBytes(folder + QStringLiteral("/notes.txt"), "notes"));
        QVERIFY(writeBytes(folder + u'/' + bookB + QStringLiteral("/photo.jpg"), "photo"));
        // A .bak suffix does not make the file one of the store's own, so it must survive Clear.
        QVERIFY(writeBytes(folder + u'/' + bookB + QStringLiteral("/0123456789abcdef0123456789abcdef.chap.bak"), "copy"));
        // What a save cut short by a crash leaves is the store's own.
        QVERIFY(writeBytes(folder + u'/' + bookB + QStringLiteral("/0123456789abcdef0123456789abcdef.chap.Ab12Cd"), "cut"));
        // This link sits in the store folder and points at the outside folder; Clear must remove
        // at most the link and leave the files behind it alone.
        QVERIFY(QFile::link(outside, folder + QStringLiteral("/fedcba9876543210fedcba9876543210")));

        QVERIFY2(store.Clear(&error), qPrintable(error));
        QVERIFY(!store.Has(QStringLiteral("h/a"), QStringLiteral("http://h/a/1.html")));
        QVERIFY(!store.Has(QStringLiteral("h/b"), QStringLiteral("http://h/b/1.html")));
        QCOMPARE(fileBytes(folder + QStringLiteral("/notes.txt")), QByteArray("notes"));
        // The leftover with the random suffix went along with the chapters, while the reader's two
        // files stayed.
        QCOMPARE(namesIn(folder + u'/' + bookB), (QStringList{"0123456789abcdef0123456789abcdef.chap.bak", "photo.jpg"}));
        QCOMPARE(fileBytes(outside + QStringLiteral("/0123456789abcdef0123456789abcdef.chap")), QByteArray("mine"));
        // Size counts only the store's own files, so it is zero even with foreign files left.
        QCOMPARE(store.Size(), 0);

        // Once only the store's files are there, the folder goes too.
        QVERIFY(QFile::remove(folder + QStringLiteral("/notes.txt")));
        QVERIFY(QFile::remove(folder + u'/' + bookB + QStringLiteral("/photo.jpg")));
        QVERIFY(QFile::remove(folder + u'/' + bookB + QStringLiteral("/0123456789abcdef0123456789abcdef.chap.bak")));
        // This removes the link itself; the outside folder stays.
        QVERIFY(QFile::remove(folder + QStringLiteral("/fedcba9876543210fedcba9876543210")));
        QVERIFY(store.Keep(QStringLiteral("h/a"), QStringLiteral("http://h/a/1.html"), {QStringLiteral("t"), {QStringLiteral("p")}}));
        QVERIFY(store.Clear(&error));
        // With no foreign file left, Clear removes the folders themselves.
        QVERIFY(!QFileInfo::exists(folder));
    }

    void storeKeepFailsClearly()
    {
        QTemporaryDir dir;
        // A plain file stands where the store folder should be.
        QVERIFY(writeBytes(dir.filePath(QStringLiteral("LektoBooks")), "a file where the folder should be"));
        TBookStore store(dir.filePath(QStringLiteral("LektoBooks")));
        QString error;
        QVERIFY(!store.Keep(QStringLiteral("h/a"), QStringLiteral("http://h/a/1.html"), {QStringLiteral("t"), {}}, &error));
        // The failure names the folder so the reader can find it.
        QVERIFY(error.contains(QStringLiteral("LektoBooks")));
        // An empty book name is refused as well.
        QVERIFY(!store.Keep(QString(), QStringLiteral("http://h/a/1.html"), {QStringLiteral("t"), {}}, &error));
        QVERIFY(!error.isEmpty());
        // The failed Keep calls leave the file in the folder's place untouched.
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("LektoBooks"))), QByteArray("a file where the folder should be"));
    }

    // Readers on other threads while one keeps the same chapters over and
    // over: each read is a whole copy, the old or the new, never a mix.
    void storeConcurrentReadersSeeWholeChapters()
    {
        QTemporaryDir dir;
        const TBookStore store(dir.filePath(QStringLiteral("LektoBooks")));
        const QString book = QStringLiteral("h/a");
        // The title carries the version, and the paragraphs are 50 copies of 200 characters picked
        // by chapter. A reader can rebuild the whole expected text from the title alone, so any
        // mix of two versions shows as a mismatch.
        auto textOf = [](int version, int chapter) {
            const QString mark = QString::number(version);
            return TBookStore::TChapter{mark, QStringList(50, mark + QString(200, QChar(u'甲' + chapter)))};
        };
        std::atomic<bool> done{false};
        std::atomic<int> torn{0}, found{0};
        std::vector<std::thread> readers;
        for (int r = 0; r < 3; ++r)
            readers.emplace_back([&, r] {
                while (!done) {
                    for (int c = 0; c < 5; ++c) {
                        const auto got = store.Chapter(book, QStringLiteral("http://h/a/%1.html").arg(c));
                        // This chapter has not been written yet; it is skipped.
                        if (!got)
                            continue;
                        ++found;
                        const TBookStore::TChapter want = textOf(got->title.toInt(), c);
                        if (got->paragraphs != want.paragraphs)
                            ++torn;
                    }
                    // One reader also calls Size while files are being replaced.
                    if (r == 0)
                        store.Size();
                }
            });
        // A second store object writes to the same folder, and the readers share the const one.
        TBookStore writer(store.Folder());
        bool kept = true;
        for (int version = 0; version < 60; ++version)
            for (int c = 0; c < 5; ++c)
                kept = writer.Keep(book, QStringLiteral("http://h/a/%1.html").arg(c), textOf(version, c)) && kept;
        done = true;
        for (std::thread &t : readers)
            t.join();
        QVERIFY(kept);
        QCOMPARE(torn.load(), 0);
        QVERIFY(found > 0);
        // After the loop, the last version written (59) is the one kept.
        QCOMPARE(store.Chapter(book, QStringLiteral("http://h/a/4.html"))->title, QStringLiteral("59"));
    }
};

// The tests need no GUI, so a core application is enough.
QTEST_GUILESS_MAIN(TestBookStore)
#include "tst_bookstore.moc"
