// A whole book saved to one file, and the chapters kept for it: the file's
// exact bytes, EPUB that a checker accepts, a save that fails losing nothing,
// and a store that reads a damaged chapter as none.
#include "bookfile.h"
#include "epubcheck.h"
#include "filefaults.h"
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
        QVERIFY(writeBytes(path, "the old file"));
        QList<TChapterText> chapters;
        for (int i = 0; i < 200; ++i)
            chapters << chapter(QStringLiteral("第%1章").arg(i), {QString(400, u'字') + QString::number(i)});

        if (fullDisk) {
            // A full disk, even for root: the file size limit makes writes fail.
            QString error;
            bool ok = true;
            {
                FileSizeLimit limit(20000);
                QVERIFY(limit.ok());
                ok = writeBook(TFormat(format), path, chapters, meta(), TTextEncoding::Utf8Bom, &error);
            }
            QVERIFY(!ok);
            QVERIFY2(error.startsWith(QStringLiteral("无法写入 ") + path + QStringLiteral("：")), qPrintable(error));
        } else {
            QString error;
            bool ok = true;
            {
                NoWriteAccess readOnly(folder);
                ok = writeBook(TFormat(format), path, chapters, meta(), TTextEncoding::Utf8Bom, &error);
            }
            QVERIFY(!ok);
            QVERIFY2(error.startsWith(QStringLiteral("无法写入 ") + path + QStringLiteral("：")) && error.size() > path.size() + 6,
                     qPrintable(error));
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
        QVERIFY(writeBytes(path, "old"));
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

};

QTEST_GUILESS_MAIN(TestBookFile)
#include "tst_bookfile.moc"
