// A whole book saved to one file, and the chapters kept for it: the file's
// exact bytes, EPUB that a checker accepts, a save that fails losing nothing,
// and a store that reads a damaged chapter as none.
#include "bookfile.h"
#include "epubcheck.h"
#include "bookstore.h"

#include <QtCore/QDir>
#include <QtCore/QElapsedTimer>
#include <QtCore/QFile>
#include <QtCore/QProcess>
#include <QtCore/QStandardPaths>
#include <QtCore/QStringDecoder>
#include <QtCore/QTemporaryDir>
#include <QtCore/QThread>
#include <QtCore/QXmlStreamReader>
#include <QtTest/QtTest>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipfileinfo.h>

#include <atomic>
#include <csignal>
#include <functional>
#include <thread>

#include <sys/resource.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

using namespace BookFile;

namespace {

QByteArray fileBytes(const QString &path)
{
    QFile f(path);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

void writeBytes(const QString &path, const QByteArray &bytes)
{
    QFile f(path);
    QVERIFY(f.open(QIODevice::WriteOnly | QIODevice::Truncate));
    QCOMPARE(f.write(bytes), bytes.size());
}

TMeta meta(const QString &title = QStringLiteral("斗破<苍穹>"), const QString &author = QStringLiteral("天蚕土豆"))
{
    return {title, author, QUrl(QStringLiteral("http://www.example.com/book/12/")),
            QDateTime(QDate(2026, 1, 2), QTime(3, 4, 5))};
}

TChapterText chapter(const QString &title, const QStringList &paragraphs)
{
    TChapterText c;
    c.title = title;
    c.paragraphs = paragraphs;
    return c;
}

TChapterText failedChapter(const QString &title, const QString &address)
{
    TChapterText c;
    c.title = title;
    c.failed = true;
    c.address = QUrl(address);
    return c;
}

// The book the small tests write: escapes, a failed chapter, a character
// outside the basic plane, a character XML cannot hold, an untitled chapter.
QList<TChapterText> smallBook()
{
    return {chapter(QStringLiteral("第一章 <&>"), {QStringLiteral("萧炎，“斗之力，三段！”"), QStringLiteral("  第二段\n第三段 ")}),
            failedChapter(QStringLiteral("第二章"), QStringLiteral("http://www.example.com/book/12/2.html")),
            chapter(QStringLiteral("第三章"), {QStringLiteral("𠀀字\u0001在"), QString()}),
            chapter(QString(), {QStringLiteral("无题")})};
}

bool writeBook(TFormat format, const QString &path, const QList<TChapterText> &chapters, const TMeta &m = meta(),
               TTextEncoding encoding = TTextEncoding::Utf8Bom, QString *error = nullptr)
{
    auto writer = TWriter::Create(format, path, m, encoding);
    bool ok = writer->Open();
    for (const TChapterText &c : chapters)
        ok = ok && writer->Add(c);
    ok = ok && writer->Commit();
    if (error)
        *error = writer->Error();
    return ok;
}

// Entries of an archive in their order, with each one's bytes.
struct TEntry {
    QString name;
    QByteArray bytes;
    quint16 method = 0;
    QByteArray extra;
};

QList<TEntry> readArchive(const QString &path)
{
    QList<TEntry> out;
    QuaZip zip(path);
    if (!zip.open(QuaZip::mdUnzip))
        return out;
    for (bool more = zip.goToFirstFile(); more; more = zip.goToNextFile()) {
        QuaZipFileInfo64 info;
        zip.getCurrentFileInfo(&info);
        QuaZipFile file(&zip);
        if (!file.open(QIODevice::ReadOnly))
            return {};
        out << TEntry{info.name, file.readAll(), info.method, info.extra};
    }
    return out;
}

QByteArray entryBytes(const QList<TEntry> &entries, const QString &name)
{
    for (const TEntry &e : entries)
        if (e.name == name)
            return e.bytes;
    return {};
}

// Runs fn as a user who cannot write the folder (root can write anywhere:
// a child process drops to nobody). Answers fn's result.
int asUnprivileged(const std::function<int()> &fn)
{
    if (::geteuid() != 0)
        return fn();
    const pid_t child = ::fork();
    if (child < 0)
        return 100;
    if (child == 0) {
        const int rc = (::setgid(65534) == 0 && ::setuid(65534) == 0) ? fn() : 101;
        ::_exit(rc);
    }
    int status = 0;
    if (::waitpid(child, &status, 0) != child || !WIFEXITED(status))
        return 102;
    return WEXITSTATUS(status);
}

QStringList namesIn(const QString &folder)
{
    return QDir(folder).entryList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot, QDir::Name);
}

} // namespace

class TestBookFile : public QObject
{
    Q_OBJECT

private slots:
    void formatOf_data()
    {
        QTest::addColumn<QString>("path");
        QTest::addColumn<int>("fallback");
        QTest::addColumn<int>("format");
        QTest::newRow("txt") << "/a/书.txt" << int(TFormat::Epub) << int(TFormat::Txt);
        QTest::newRow("EPUB capitals") << "/a/b.EPUB" << int(TFormat::Txt) << int(TFormat::Epub);
        QTest::newRow("no suffix") << "/a.epub/b" << int(TFormat::Txt) << int(TFormat::Txt);
        QTest::newRow("other suffix") << "/a/b.epub.doc" << int(TFormat::Epub) << int(TFormat::Epub);
    }
    void formatOf()
    {
        QFETCH(QString, path);
        QFETCH(int, fallback);
        QFETCH(int, format);
        QCOMPARE(int(FormatOf(path, TFormat(fallback))), format);
    }

    void textFileBytes()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.txt"));
        QVERIFY(writeBook(TFormat::Txt, path, smallBook()));
        const QString text = QStringLiteral(
            "书名：斗破<苍穹>\r\n作者：天蚕土豆\r\n来源：http://www.example.com/book/12/\r\n保存于：2026-01-02 03:04\r\n\r\n"
            "第一章 <&>\r\n\u3000\u3000萧炎，“斗之力，三段！”\r\n\u3000\u3000第二段\r\n\u3000\u3000第三段\r\n\r\n"
            "第二章\r\n（本章下载失败：http://www.example.com/book/12/2.html）\r\n\r\n"
            "第三章\r\n\u3000\u3000𠀀字\u0001在\r\n\r\n"
            "第4章\r\n\u3000\u3000无题\r\n\r\n");
        QCOMPARE(fileBytes(path), QByteArray("\xEF\xBB\xBF") + text.toUtf8());
        QCOMPARE(namesIn(dir.path()), QStringList{"book.txt"});
    }

    void textFileWithoutAuthorOrCredentials()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.txt"));
        TMeta m = meta(QStringLiteral("书"), QString());
        m.source = QUrl(QStringLiteral("http://user:secret@host/b/"));
        QVERIFY(writeBook(TFormat::Txt, path, {failedChapter(QStringLiteral("一"), QStringLiteral("http://user:secret@host/b/1.html"))}, m));
        const QByteArray bytes = fileBytes(path);
        QVERIFY(!bytes.contains("作者"));
        QVERIFY(!bytes.contains("secret"));
        QVERIFY(bytes.contains(QStringLiteral("来源：http://host/b/\r\n").toUtf8()));
    }

    void gbkReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("book.txt"));
        QVERIFY(writeBook(TFormat::Txt, path, smallBook(), meta(), TTextEncoding::Gbk));
        const QByteArray bytes = fileBytes(path);
        QVERIFY(!bytes.startsWith("\xEF\xBB\xBF"));
        // GBK's own bytes for what GBK holds: "书名" is CA E9 C3 FB.
        QVERIFY(bytes.startsWith("\xCA\xE9\xC3\xFB"));
        QStringDecoder gb18030("GB18030");
        QVERIFY(gb18030.isValid());
        const QString text = gb18030(bytes);
        QVERIFY(!gb18030.hasError());
        // The character GBK has no place for is written, not replaced.
        QVERIFY(text.contains(QStringLiteral("\u3000\u3000𠀀字\u0001在\r\n")));
        QVERIFY(!text.contains(u'?'));
        QVERIFY(text.startsWith(QStringLiteral("书名：斗破<苍穹>\r\n作者：天蚕土豆\r\n")));
        QVERIFY(text.contains(QStringLiteral("第二章\r\n（本章下载失败：http://www.example.com/book/12/2.html）\r\n\r\n")));
    }

    void failedSaveKeepsTheOldFile_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<bool>("fullDisk");
        QTest::newRow("txt, folder not writable") << int(TFormat::Txt) << false;
        QTest::newRow("epub, folder not writable") << int(TFormat::Epub) << false;
        QTest::newRow("txt, disk full") << int(TFormat::Txt) << true;
        QTest::newRow("epub, disk full") << int(TFormat::Epub) << true;
    }
    void failedSaveKeepsTheOldFile()
    {
        QFETCH(int, format);
        QFETCH(bool, fullDisk);
        QTemporaryDir dir;
        QVERIFY(::chmod(QFile::encodeName(dir.path()).constData(), 0755) == 0);
        const QString folder = dir.filePath(QStringLiteral("books"));
        QVERIFY(QDir().mkpath(folder));
        const QString path = folder + QStringLiteral("/斗破苍穹.book");
        writeBytes(path, "the old file");
        QList<TChapterText> chapters;
        for (int i = 0; i < 200; ++i)
            chapters << chapter(QStringLiteral("第%1章").arg(i), {QString(400, u'字') + QString::number(i)});

        if (fullDisk) {
            // A full disk, even for root: the file size limit makes writes fail.
            struct rlimit old;
            QCOMPARE(::getrlimit(RLIMIT_FSIZE, &old), 0);
            const auto previous = std::signal(SIGXFSZ, SIG_IGN);
            struct rlimit small = old;
            small.rlim_cur = 20000;
            QCOMPARE(::setrlimit(RLIMIT_FSIZE, &small), 0);
            QString error;
            const bool ok = writeBook(TFormat(format), path, chapters, meta(), TTextEncoding::Utf8Bom, &error);
            ::setrlimit(RLIMIT_FSIZE, &old);
            std::signal(SIGXFSZ, previous);
            QVERIFY(!ok);
            QVERIFY2(error.startsWith(QStringLiteral("无法写入 ") + path + QStringLiteral("：")), qPrintable(error));
        } else {
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0555) == 0);
            const int rc = asUnprivileged([&] {
                QString error;
                if (writeBook(TFormat(format), path, chapters, meta(), TTextEncoding::Utf8Bom, &error))
                    return 1;
                return error.startsWith(QStringLiteral("无法写入 ") + path + QStringLiteral("：")) && error.size() > path.size() + 6 ? 0 : 2;
            });
            QVERIFY(::chmod(QFile::encodeName(folder).constData(), 0755) == 0);
            QCOMPARE(rc, 0);
        }
        QCOMPARE(fileBytes(path), QByteArray("the old file"));
        QCOMPARE(namesIn(folder), QStringList{QFileInfo(path).fileName()});
    }

    void writerGoneWithoutCommitLeavesNothing_data()
    {
        QTest::addColumn<int>("format");
        QTest::addColumn<int>("chapters"); // -1: never opened
        QTest::newRow("txt, not opened") << int(TFormat::Txt) << -1;
        QTest::newRow("txt, opened") << int(TFormat::Txt) << 0;
        QTest::newRow("txt, chapters written") << int(TFormat::Txt) << 3;
        QTest::newRow("epub, not opened") << int(TFormat::Epub) << -1;
        QTest::newRow("epub, chapters written") << int(TFormat::Epub) << 3;
    }
    void writerGoneWithoutCommitLeavesNothing()
    {
        QFETCH(int, format);
        QFETCH(int, chapters);
        QTemporaryDir dir;
        {
            auto writer = TWriter::Create(TFormat(format), dir.filePath(QStringLiteral("b")), meta());
            if (chapters >= 0) {
                QVERIFY(writer->Open());
                for (int i = 0; i < chapters; ++i)
                    QVERIFY(writer->Add(smallBook().at(i)));
            }
            QVERIFY(!namesIn(dir.path()).contains(QStringLiteral("b"))); // nothing under the name before Commit
        }
        QCOMPARE(namesIn(dir.path()), QStringList());
    }

    void commitReplacesAnOldFile()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.txt"));
        writeBytes(path, "old");
        QVERIFY(writeBook(TFormat::Txt, path, smallBook()));
        QVERIFY(fileBytes(path).startsWith("\xEF\xBB\xBF"));
        QCOMPARE(namesIn(dir.path()), QStringList{"b.txt"});
    }

    void epubReadsBack()
    {
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.epub"));
        QVERIFY(writeBook(TFormat::Epub, path, smallBook()));

        // Readers find the type at a fixed place: the first entry, stored,
        // no extra field.
        const QByteArray raw = fileBytes(path);
        QCOMPARE(raw.left(4), QByteArray("PK\x03\x04"));
        QCOMPARE(raw.mid(8, 2), QByteArray(2, '\0')); // method: stored
        QCOMPARE(raw.mid(28, 2), QByteArray(2, '\0')); // extra field length
        QCOMPARE(raw.mid(30, 8), QByteArray("mimetype"));
        QCOMPARE(raw.mid(38, 20), QByteArray("application/epub+zip"));

        const QList<TEntry> entries = readArchive(path);
        QVERIFY(!entries.isEmpty());
        QCOMPARE(entries.first().name, QStringLiteral("mimetype"));
        QCOMPARE(entries.first().method, quint16(0));
        QVERIFY(entries.first().extra.isEmpty());
        QStringList names;
        for (const TEntry &e : entries)
            names << e.name;
        for (const char *name : {"META-INF/container.xml", "OEBPS/content.opf", "OEBPS/nav.xhtml", "OEBPS/toc.ncx",
                                 "OEBPS/style.css", "OEBPS/cover.xhtml", "OEBPS/c00001.xhtml", "OEBPS/c00004.xhtml"})
            QVERIFY2(names.contains(QLatin1String(name)), name);
        QVERIFY(!names.contains(QStringLiteral("OEBPS/c00005.xhtml")));

        // Each document is XML, and the text comes back as it went in.
        for (const TEntry &e : entries) {
            if (!e.name.endsWith(QLatin1String(".xhtml")) && !e.name.endsWith(QLatin1String(".opf"))
                && !e.name.endsWith(QLatin1String(".ncx")) && !e.name.endsWith(QLatin1String(".xml")))
                continue;
            QXmlStreamReader xml(e.bytes);
            while (!xml.atEnd())
                xml.readNext();
            QVERIFY2(!xml.hasError(), qPrintable(e.name + u' ' + xml.errorString()));
        }
        auto textsOf = [&](const QString &name, const QString &element) {
            QStringList out;
            QXmlStreamReader xml(entryBytes(entries, name));
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == element)
                    out << xml.readElementText(QXmlStreamReader::IncludeChildElements);
            return out;
        };
        QCOMPARE(textsOf(QStringLiteral("OEBPS/c00001.xhtml"), QStringLiteral("h2")), QStringList{"第一章 <&>"});
        QCOMPARE(textsOf(QStringLiteral("OEBPS/c00001.xhtml"), QStringLiteral("p")),
                 (QStringList{"萧炎，“斗之力，三段！”", "第二段", "第三段"}));
        QCOMPARE(textsOf(QStringLiteral("OEBPS/c00002.xhtml"), QStringLiteral("p")),
                 QStringList{"（本章下载失败：http://www.example.com/book/12/2.html）"});
        QCOMPARE(textsOf(QStringLiteral("OEBPS/c00003.xhtml"), QStringLiteral("p")), QStringList{"𠀀字在"});
        QCOMPARE(textsOf(QStringLiteral("OEBPS/nav.xhtml"), QStringLiteral("a")),
                 (QStringList{"斗破<苍穹>", "第一章 <&>", "第二章", "第三章", "第4章"}));
        QCOMPARE(textsOf(QStringLiteral("OEBPS/content.opf"), QStringLiteral("title")), QStringList{"斗破<苍穹>"});
        QCOMPARE(textsOf(QStringLiteral("OEBPS/content.opf"), QStringLiteral("creator")), QStringList{"天蚕土豆"});
        QVERIFY(entryBytes(entries, QStringLiteral("OEBPS/style.css")).contains("text-indent: 2em"));
        QVERIFY(entryBytes(entries, QStringLiteral("OEBPS/content.opf")).contains("<spine toc=\"ncx\">\n<itemref idref=\"cover\"/>"));

        // The identifier is the book's: the same from another spelling of
        // its address, another from another book.
        const auto identifier = [&](const QString &file, const QString &source) {
            TMeta m = meta();
            m.source = QUrl(source);
            writeBook(TFormat::Epub, file, {}, m);
            QXmlStreamReader xml(entryBytes(readArchive(file), QStringLiteral("OEBPS/content.opf")));
            while (!xml.atEnd())
                if (xml.readNext() == QXmlStreamReader::StartElement && xml.name() == QLatin1String("identifier"))
                    return xml.readElementText();
            return QString();
        };
        const QString a = identifier(dir.filePath(QStringLiteral("1.epub")), QStringLiteral("http://www.example.com/book/12/"));
        const QString b = identifier(dir.filePath(QStringLiteral("2.epub")), QStringLiteral("http://WWW.Example.com:80/book/./12/"));
        const QString c = identifier(dir.filePath(QStringLiteral("3.epub")), QStringLiteral("http://www.example.com/book/13/"));
        QVERIFY(a.startsWith(QLatin1String("urn:uuid:")));
        QCOMPARE(a, b);
        QVERIFY(a != c);
    }

    void epubPassesTheChecker_data()
    {
        QTest::addColumn<int>("chapters");
        QTest::newRow("small book") << 0;
        QTest::newRow("no chapters") << -1;
        QTest::newRow("3000 chapters") << 3000;
    }
    void epubPassesTheChecker()
    {
        QFETCH(int, chapters);
        QTemporaryDir dir;
        const QString path = dir.filePath(QStringLiteral("b.epub"));
        QList<TChapterText> book;
        if (chapters == 0)
            book = smallBook();
        for (int i = 0; i < chapters; ++i) {
            book << (i % 97 == 5 ? failedChapter(QStringLiteral("第%1章").arg(i + 1),
                                                 QStringLiteral("http://h/b/%1.html?a=1&b=<2>").arg(i))
                                 : chapter(QStringLiteral("第%1章 <&>").arg(i + 1),
                                           {QStringLiteral("萧炎道：“%1”").arg(i), QStringLiteral("&lt; 不是标签 <p>")}));
        }
        QElapsedTimer timer;
        timer.start();
        QVERIFY(writeBook(TFormat::Epub, path, book, chapters < 0 ? meta(QString(), QString()) : meta()));
        const qint64 written = timer.restart();
        QString said;
        const bool ok = epubcheck(path, &said);
        qInfo("%d chapters: written in %lld ms, %lld bytes, checked in %lld ms", int(book.size()), written,
              QFileInfo(path).size(), timer.elapsed());
        QVERIFY2(ok, qPrintable(said));
    }

    // ---- the store ---------------------------------------------------

    void storeRoundTrip_data()
    {
        QTest::addColumn<QString>("kept");
        QTest::addColumn<QString>("asked");
        QTest::addColumn<bool>("found");
        QTest::newRow("same") << "http://host/a/1.html" << "http://host/a/1.html" << true;
        QTest::newRow("port, case, dot") << "http://Host:80/a/./1.html" << "http://host/a/1.html" << true;
        QTest::newRow("https, fragment") << "https://host/a/1.html#top" << "http://host/a/1.html" << true;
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
        QVERIFY(!QFileInfo::exists(store.Folder()));
        QVERIFY(!store.Chapter(QStringLiteral("host/a"), asked));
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
        for (const QString &sub : namesIn(store.Folder()))
            for (const QString &name : namesIn(store.Folder() + u'/' + sub))
                if (name.endsWith(QLatin1String(".chap")))
                    file = store.Folder() + u'/' + sub + u'/' + name;
        QVERIFY(!file.isEmpty());
        QByteArray bytes = fileBytes(file);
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
        writeBytes(file, bytes);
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
        TBookStore unlimited(folder, 1LL << 40);
        const QStringList books{"h/a", "h/b", "h/c", "h/d"};
        for (const QString &book : books) {
            for (int i = 0; i < 3; ++i)
                QVERIFY(unlimited.Keep(book, QStringLiteral("http://%1/%2.html").arg(book).arg(i), text));
            QThread::msleep(30);
        }
        // Reading a book's chapter counts as using it: a is now the newest.
        QVERIFY(unlimited.Chapter(QStringLiteral("h/a"), QStringLiteral("http://h/a/0.html")));
        QThread::msleep(30);
        const qint64 all = unlimited.Size();
        QVERIFY(all > 4 * 3 * 9000);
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
        QCOMPARE(namesIn(folder).size(), 2);

        // A limit no book fits: all go but the one being saved.
        TBookStore tiny(folder, 1);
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
        QVERIFY(store.Clear(&error)); // nothing there yet
        QVERIFY(store.Keep(QStringLiteral("h/a"), QStringLiteral("http://h/a/1.html"), {QStringLiteral("t"), {QStringLiteral("p")}}));
        QVERIFY(store.Keep(QStringLiteral("h/b"), QStringLiteral("http://h/b/1.html"), {QStringLiteral("t"), {QStringLiteral("p")}}));
        const QString bookB = namesIn(folder).first();

        // Something of the reader's beside the books and inside one, and a
        // link out to a folder of theirs.
        const QString outside = dir.filePath(QStringLiteral("mine"));
        QVERIFY(QDir().mkpath(outside));
        writeBytes(outside + QStringLiteral("/0123456789abcdef0123456789abcdef.chap"), "mine");
        writeBytes(folder + QStringLiteral("/notes.txt"), "notes");
        writeBytes(folder + u'/' + bookB + QStringLiteral("/photo.jpg"), "photo");
        writeBytes(folder + u'/' + bookB + QStringLiteral("/0123456789abcdef0123456789abcdef.chap.bak"), "copy");
        // What a save cut short by a crash leaves is the store's own.
        writeBytes(folder + u'/' + bookB + QStringLiteral("/0123456789abcdef0123456789abcdef.chap.Ab12Cd"), "cut");
        QVERIFY(QFile::link(outside, folder + QStringLiteral("/fedcba9876543210fedcba9876543210")));

        QVERIFY2(store.Clear(&error), qPrintable(error));
        QVERIFY(!store.Has(QStringLiteral("h/a"), QStringLiteral("http://h/a/1.html")));
        QVERIFY(!store.Has(QStringLiteral("h/b"), QStringLiteral("http://h/b/1.html")));
        QCOMPARE(fileBytes(folder + QStringLiteral("/notes.txt")), QByteArray("notes"));
        QCOMPARE(namesIn(folder + u'/' + bookB), (QStringList{"0123456789abcdef0123456789abcdef.chap.bak", "photo.jpg"}));
        QCOMPARE(fileBytes(outside + QStringLiteral("/0123456789abcdef0123456789abcdef.chap")), QByteArray("mine"));
        QCOMPARE(store.Size(), 0);

        // Once only the store's files are there, the folder goes too.
        QVERIFY(QFile::remove(folder + QStringLiteral("/notes.txt")));
        QVERIFY(QFile::remove(folder + u'/' + bookB + QStringLiteral("/photo.jpg")));
        QVERIFY(QFile::remove(folder + u'/' + bookB + QStringLiteral("/0123456789abcdef0123456789abcdef.chap.bak")));
        QVERIFY(QFile::remove(folder + QStringLiteral("/fedcba9876543210fedcba9876543210")));
        QVERIFY(store.Keep(QStringLiteral("h/a"), QStringLiteral("http://h/a/1.html"), {QStringLiteral("t"), {QStringLiteral("p")}}));
        QVERIFY(store.Clear(&error));
        QVERIFY(!QFileInfo::exists(folder));
    }

    void storeKeepFailsClearly()
    {
        QTemporaryDir dir;
        writeBytes(dir.filePath(QStringLiteral("LektoBooks")), "a file where the folder should be");
        TBookStore store(dir.filePath(QStringLiteral("LektoBooks")));
        QString error;
        QVERIFY(!store.Keep(QStringLiteral("h/a"), QStringLiteral("http://h/a/1.html"), {QStringLiteral("t"), {}}, &error));
        QVERIFY(error.contains(QStringLiteral("LektoBooks")));
        QVERIFY(!store.Keep(QString(), QStringLiteral("http://h/a/1.html"), {QStringLiteral("t"), {}}, &error));
        QVERIFY(!error.isEmpty());
        QCOMPARE(fileBytes(dir.filePath(QStringLiteral("LektoBooks"))), QByteArray("a file where the folder should be"));
    }

    // Readers on other threads while one keeps the same chapters over and
    // over: each read is a whole copy, the old or the new, never a mix.
    void storeConcurrentReadersSeeWholeChapters()
    {
        QTemporaryDir dir;
        const TBookStore store(dir.filePath(QStringLiteral("LektoBooks")));
        const QString book = QStringLiteral("h/a");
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
                        if (!got)
                            continue;
                        ++found;
                        const TBookStore::TChapter want = textOf(got->title.toInt(), c);
                        if (got->paragraphs != want.paragraphs)
                            ++torn;
                    }
                    if (r == 0)
                        store.Size();
                }
            });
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
        QCOMPARE(store.Chapter(book, QStringLiteral("http://h/a/4.html"))->title, QStringLiteral("59"));
    }
};

QTEST_GUILESS_MAIN(TestBookFile)
#include "tst_bookfile.moc"
