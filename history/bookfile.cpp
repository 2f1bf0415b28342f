/*
 * Writes a book to disk as plain text or EPUB through one writer interface. TWriter::Create picks
 * the writer, and FormatOf can choose the format from a path's suffix. A caller opens the writer,
 * adds chapters in order and then commits. Each writer writes through a QSaveFile, so the target
 * path is replaced only by a successful commit, and a failure records FError and discards the
 * temporary file. Text goes out in UTF-8 (optionally with a BOM) or in GB18030 through iconv. The
 * EPUB writer collects chapter titles during Add and writes the contents, navigation and package
 * files from them at Commit.
 */
#include "bookfile.h"

#include "contentslist.h"

#include <QtCore/QDir>
#include <QtCore/QFileInfo>
#include <QtCore/QRegularExpression>
#include <QtCore/QSaveFile>
#include <QtCore/QStringEncoder>
#include <QtCore/QTimeZone>
#include <QtCore/QUuid>

#include <quazip.h>
#include <quazipfile.h>
#include <quazipnewinfo.h>

#include <iconv.h>

#include <cerrno>

namespace BookFile {

namespace {

// Every error message a writer keeps is built here, so FError always starts with the target path
// in the platform's separators, followed by the reason.
QString cannotWrite(const QString &path, const QString &why)
{
    return QStringLiteral("无法写入 %1：%2").arg(QDir::toNativeSeparators(path), why);
}

// An address as a reader may see it: never with a user name or password.
QString shown(const QUrl &address)
{
    // Used for the text header, the failed-chapter line and the EPUB source, so none of them
    // carries credentials from the address.
    return address.toDisplayString(QUrl::RemoveUserInfo);
}

// Lone surrogates (a page's text cut in the middle of a character) become
// U+FFFD, so neither encoder has to guess and no character after them is lost.
QString wholeCharacters(const QString &text)
{
    QString out;
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const QChar c = text.at(i);
        if (c.isHighSurrogate() && i + 1 < n && text.at(i + 1).isLowSurrogate()) {
            // A valid pair is copied only once a replacement has started; either way ++i steps
            // over its low half.
            if (!out.isNull()) {
                out += c;
                out += text.at(i + 1);
            }
            ++i;
            continue;
        }
        if (c.isSurrogate()) {
            // On the first lone surrogate, everything before it is copied in one go.
            if (out.isNull())
                out = text.left(i);
            out += QChar(QChar::ReplacementCharacter);
            continue;
        }
        if (!out.isNull())
            out += c;
    }
    return out.isNull() ? text : out;
}

// The text XML 1.0 may hold: control characters other than tab and line
// ends, U+FFFE/U+FFFF and lone surrogates are dropped, as no reader could
// show them and they would make the file unreadable.
QString xmlText(const QString &text)
{
    // Example: "<a & b>" becomes "&lt;a &amp; b&gt;". Tab, LF and CR pass through unchanged.
    QString out;
    out.reserve(text.size() + 16);
    const qsizetype n = text.size();
    for (qsizetype i = 0; i < n; ++i) {
        const char16_t c = text.at(i).unicode();
        // A valid pair is taken before the range test, so the surrogate filter below drops only
        // unpaired halves.
        if (QChar::isHighSurrogate(c) && i + 1 < n && QChar::isLowSurrogate(text.at(i + 1).unicode())) {
            out += text.at(i);
            out += text.at(++i);
            continue;
        }
        if ((c < 0x20 && c != 0x9 && c != 0xA && c != 0xD) || QChar::isSurrogate(c) || c == 0xFFFE || c == 0xFFFF)
            continue;
        switch (c) {
        case u'&': out += QLatin1String("&amp;"); break;
        case u'<': out += QLatin1String("&lt;"); break;
        case u'>': out += QLatin1String("&gt;"); break;
        case u'"': out += QLatin1String("&quot;"); break;
        default: out += QChar(c);
        }
    }
    return out;
}

// A title on one line: line breaks inside it become spaces.
QString oneLine(const QString &text)
{
    QString out = text;
    // "\r\n" is replaced first so a Windows break becomes one space rather than two; the result is
    // also trimmed at both ends.
    out.replace(QLatin1String("\r\n"), QLatin1String(" "));
    out.replace(u'\r', u' ');
    out.replace(u'\n', u' ');
    return out.trimmed();
}

// A paragraph's lines: a paragraph that holds line breaks is as many
// paragraphs; blank ones are left out (the indent alone says nothing).
QStringList linesOf(const QString &paragraph)
{
    // U+2028 and U+2029 count as breaks too. Example: "  甲\n\n乙 " gives ["甲", "乙"].
    static const QRegularExpression breaks(QStringLiteral("\r\n|\r|\n|\u2028|\u2029"));
    QStringList out;
    for (const QString &line : paragraph.split(breaks)) {
        const QString trimmed = line.trimmed();
        if (!trimmed.isEmpty())
            out << trimmed;
    }
    return out;
}

QString titleOf(const TChapterText &chapter, int number)
{
    // number is the chapter's 1-based position; with an empty title, 3 gives "第3章".
    const QString title = oneLine(chapter.title);
    return title.isEmpty() ? QStringLiteral("第%1章").arg(number) : title;
}

QDateTime savedAt(const TMeta &meta)
{
    // With no valid saved time, each call reads the clock anew.
    return meta.saved.isValid() ? meta.saved : QDateTime::currentDateTime();
}

// ---- plain text --------------------------------------------------------

// GB18030 through the C library: GBK's characters in GBK's very bytes, and
// every other character in four bytes instead of a question mark.
class TGbEncoder
{
public:
    // iconv_open gives iconv_t(-1) on failure, which valid() tests; the destructor closes only a
    // handle that opened.
    TGbEncoder() : FCd(iconv_open("GB18030", "UTF-16LE")) {}
    ~TGbEncoder()
    {
        if (valid())
            iconv_close(FCd);
    }
    // Copying is deleted so the iconv handle is closed exactly once.
    TGbEncoder(const TGbEncoder &) = delete;
    TGbEncoder &operator=(const TGbEncoder &) = delete;
    bool valid() const { return FCd != iconv_t(-1); }

    QByteArray encode(const QString &text)
    {
        // A BMP character is one UTF-16 unit and takes at most four GB18030 bytes; a surrogate
        // pair is two units and four bytes. So four bytes per unit, plus 16 spare, is the most
        // output can need.
        QByteArray out(text.size() * 4 + 16, Qt::Uninitialized);
        char *in = reinterpret_cast<char *>(const_cast<QChar *>(text.constData()));
        // iconv counts input in bytes, two per UTF-16 unit.
        size_t inLeft = size_t(text.size()) * 2;
        char *outPtr = out.data();
        size_t outLeft = size_t(out.size());
        // Resets the conversion state so nothing from an earlier call carries over.
        iconv(FCd, nullptr, nullptr, nullptr, nullptr);
        while (inLeft > 0) {
            // A result other than -1 means the whole input was converted.
            if (iconv(FCd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
                break;
            if (errno == E2BIG)
                break; // four bytes a unit are always room enough
            // Not expected after wholeCharacters: one '?' in its place, and on.
            if (outLeft < 1)
                break;
            *outPtr++ = '?';
            --outLeft;
            in += 2;
            // Skips one UTF-16 unit; the clamp keeps the unsigned count from wrapping below zero.
            inLeft -= inLeft >= 2 ? 2 : inLeft;
        }
        // The buffer was sized for the worst case; only the bytes actually written are kept.
        out.truncate(outPtr - out.data());
        return out;
    }

private:
    iconv_t FCd;
};

// Writes a header, then each chapter as its title, its lines indented by two ideographic spaces,
// and a blank line. Every line ends in CRLF.
class TTxtWriter final : public TWriter
{
public:
    TTxtWriter(const QString &path, const TMeta &meta, TTextEncoding encoding)
        : FPath(path), FMeta(meta), FEncoding(encoding), FFile(path)
    {
    }

    bool Open() override
    {
        // Checked before the file is opened, so no temporary file is made when GB18030 conversion
        // is unavailable.
        if (FEncoding == TTextEncoding::Gbk && !FGb.valid()) {
            FError = cannotWrite(FPath, QStringLiteral("本机不能转换 GBK 编码"));
            return false;
        }
        // Unbuffered: each chapter is one write, and a short one (a full
        // disk) is seen at once rather than passing through a buffer.
        if (!FFile.open(QIODevice::WriteOnly | QIODevice::Unbuffered)) {
            FError = cannotWrite(FPath, FFile.errorString());
            return false;
        }
        // Set before the header is written, because write() clears it again on a short write.
        FOpen = true;
        QString head;
        head += QStringLiteral("书名：") + oneLine(FMeta.title) + crlf;
        // The author line is left out when the author is blank; the other three header lines are
        // always written.
        if (!oneLine(FMeta.author).isEmpty())
            head += QStringLiteral("作者：") + oneLine(FMeta.author) + crlf;
        head += QStringLiteral("来源：") + shown(FMeta.source) + crlf;
        head += QStringLiteral("保存于：") + savedAt(FMeta).toString(QStringLiteral("yyyy-MM-dd HH:mm")) + crlf;
        head += crlf;
        // Only this first write may carry the BOM; every chapter write passes false, and the GBK
        // path ignores the flag.
        return write(head, FEncoding == TTextEncoding::Utf8Bom);
    }

    bool Add(const TChapterText &chapter) override
    {
        // Reached before Open, after a failed write, or after Commit.
        if (!FOpen)
            return fail();
        // Failed chapters are counted too, so a default title matches the chapter's position.
        ++FNumber;
        QString text = titleOf(chapter, FNumber) + crlf;
        // A failed chapter keeps its place as one line naming its address.
        if (chapter.failed) {
            text += FailedLine(chapter.address) + crlf;
        } else {
            for (const QString &paragraph : chapter.paragraphs)
                for (const QString &line : linesOf(paragraph))
                    text += QStringLiteral("\u3000\u3000") + line + crlf;
        }
        text += crlf;
        return write(text, false);
    }

    bool Commit() override
    {
        if (!FOpen)
            return fail();
        // Cleared before committing, so a second Commit fails instead of committing twice.
        FOpen = false;
        if (!FFile.commit()) {
            FError = cannotWrite(FPath, FFile.errorString());
            return false;
        }
        return true;
    }

private:
    static constexpr QLatin1String crlf{"\r\n"};

    bool fail()
    {
        // The first error is kept, so a later call on a closed writer does not overwrite the
        // reason it closed.
        if (FError.isEmpty())
            FError = cannotWrite(FPath, QStringLiteral("文件没有打开"));
        return false;
    }

    bool write(const QString &text, bool bom)
    {
        // Each header or chapter is cleaned and encoded on its own, one write per call.
        const QString whole = wholeCharacters(text);
        QByteArray bytes;
        if (FEncoding == TTextEncoding::Gbk) {
            bytes = FGb.encode(whole);
        } else {
            if (bom)
                bytes = QByteArray("\xEF\xBB\xBF");
            bytes += whole.toUtf8();
        }
        // With the file unbuffered, a short count (a full disk, for example) shows up here. The
        // temporary file is dropped, and FOpen turns false so every later Add or Commit fails.
        if (FFile.write(bytes) != bytes.size()) {
            FError = cannotWrite(FPath, FFile.errorString());
            FFile.cancelWriting();
            FOpen = false;
            return false;
        }
        return true;
    }

    QString FPath;
    TMeta FMeta;
    TTextEncoding FEncoding;
    TGbEncoder FGb;
    QSaveFile FFile;
    bool FOpen = false;
    int FNumber = 0;
};

// ---- EPUB --------------------------------------------------------------

const char *const kXhtmlHead = "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<!DOCTYPE html>\n"
                               "<html xmlns=\"http://www.w3.org/1999/xhtml\" xmlns:epub=\"http://www.idpf.org/2007/ops\""
                               " xml:lang=\"zh-CN\" lang=\"zh-CN\">\n";

// Only the title is escaped here; callers pass a body already escaped with xmlText. Every page
// links style.css.
QByteArray xhtmlPage(const QString &title, const QString &body)
{
    QByteArray out(kXhtmlHead);
    out += "<head>\n<meta charset=\"UTF-8\"/>\n<title>";
    out += xmlText(title).toUtf8();
    out += "</title>\n<link rel=\"stylesheet\" type=\"text/css\" href=\"style.css\"/>\n</head>\n<body>\n";
    out += body.toUtf8();
    out += "</body>\n</html>\n";
    return out;
}

// Writes archive entries in a fixed order: mimetype first, then container.xml, the stylesheet and
// the cover page at Open, one file per chapter in Add, and the nav page, the NCX and the package
// document at Commit.
class TEpubWriter final : public TWriter
{
public:
    TEpubWriter(const QString &path, const TMeta &meta) : FPath(path), FMeta(meta), FFile(path), FZip(&FFile)
    {
        FTitle = oneLine(FMeta.title);
        if (FTitle.isEmpty())
            FTitle = QStringLiteral("未命名");
        FAuthor = oneLine(FMeta.author);
        // The same book gets the same identifier at every save, whichever
        // spelling of its address it was saved from.
        const QString key = ContentsList::Bare(FMeta.source.toString());
        // A name-based UUID under a fixed namespace depends on the key alone, so equal keys give
        // equal identifiers.
        FId = QStringLiteral("urn:uuid:")
              + QUuid::createUuidV5(QUuid(QStringLiteral("6ba7b811-9dad-11d1-80b4-00c04fd430c8")), key)
                    .toString(QUuid::WithoutBraces);
    }

    ~TEpubWriter() override
    {
        // The archive is closed into the temporary file, which then goes.
        if (FZip.isOpen())
            FZip.close();
        if (FFile.isOpen())
            FFile.cancelWriting();
    }

    bool Open() override
    {
        if (!FFile.open(QIODevice::WriteOnly)) {
            FError = cannotWrite(FPath, FFile.errorString());
            return false;
        }
        // The file is ours to commit: QuaZip must not close it.
        FZip.setAutoClose(false);
        // Sizes in the local headers: the mimetype entry must be readable
        // at its fixed place, and old readers know no data descriptors.
        FZip.setDataDescriptorWritingEnabled(false);
        if (!FZip.open(QuaZip::mdCreate)) {
            // A zip that cannot be created leaves nothing behind, since the temporary file is
            // cancelled.
            FError = cannotWrite(FPath, QStringLiteral("无法建立压缩文件（%1）").arg(FZip.getZipError()));
            FFile.cancelWriting();
            return false;
        }
        FOpen = true;
        // The && chain stops at the first entry that fails, and entry() has by then closed the
        // writer and recorded the reason.
        return entry(QStringLiteral("mimetype"), "application/epub+zip", false)
               && entry(QStringLiteral("META-INF/container.xml"),
                        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                        "<container version=\"1.0\" xmlns=\"urn:oasis:names:tc:opendocument:xmlns:container\">\n"
                        "<rootfiles>\n<rootfile full-path=\"OEBPS/content.opf\" media-type=\"application/oebps-package+xml\"/>\n"
                        "</rootfiles>\n</container>\n")
               && entry(QStringLiteral("OEBPS/style.css"),
                        "body { margin: 0 1em; line-height: 1.6; }\n"
                        "h1, h2 { text-align: center; }\n"
                        "p { text-indent: 2em; margin: 0.3em 0; }\n"
                        ".cover { text-align: center; margin-top: 30%; }\n"
                        ".cover p { text-indent: 0; }\n"
                        "p.failed { text-indent: 0; color: gray; }\n")
               && entry(QStringLiteral("OEBPS/cover.xhtml"), coverPage());
    }

    bool Add(const TChapterText &chapter) override
    {
        if (!FOpen)
            return fail();
        // FTitles grows only after a chapter's entry is written, so its size plus one is the next
        // chapter's number and file name.
        const int number = int(FTitles.size()) + 1;
        const QString title = titleOf(chapter, number);
        QString body = QStringLiteral("<section epub:type=\"chapter\">\n<h2>") + xmlText(title) + QStringLiteral("</h2>\n");
        if (chapter.failed) {
            body += QStringLiteral("<p class=\"failed\">") + xmlText(FailedLine(chapter.address)) + QStringLiteral("</p>\n");
        } else {
            for (const QString &paragraph : chapter.paragraphs)
                for (const QString &line : linesOf(paragraph)) {
                    const QString text = xmlText(line);
                    // Escaping can drop every visible character of a line (control characters
                    // alone), so such lines give no empty paragraph.
                    if (!text.trimmed().isEmpty())
                        body += QStringLiteral("<p>") + text + QStringLiteral("</p>\n");
                }
        }
        body += QStringLiteral("</section>\n");
        // The title is recorded only after its file is in the archive, so the contents never point
        // at a missing chapter.
        if (!entry(chapterFile(number), xhtmlPage(title, body)))
            return false;
        FTitles << title;
        return true;
    }

    bool Commit() override
    {
        if (!FOpen)
            return fail();
        // These three need the full list of titles, so they wait for Commit; content.opf is
        // written last.
        if (!entry(QStringLiteral("OEBPS/nav.xhtml"), navPage()) || !entry(QStringLiteral("OEBPS/toc.ncx"), ncx())
            || !entry(QStringLiteral("OEBPS/content.opf"), opf()))
            return false;
        FOpen = false;
        // Closing writes the zip's central directory, so the error is checked only after it.
        FZip.close();
        if (FZip.getZipError() != ZIP_OK) {
            FError = cannotWrite(FPath, QStringLiteral("无法完成压缩文件（%1）").arg(FZip.getZipError()));
            FFile.cancelWriting();
            return false;
        }
        if (!FFile.commit()) {
            FError = cannotWrite(FPath, FFile.errorString());
            return false;
        }
        return true;
    }

private:
    // Five zero-padded digits keep the names in chapter order: 12 gives "OEBPS/c00012.xhtml".
    static QString chapterFile(int number) { return QStringLiteral("OEBPS/c%1.xhtml").arg(number, 5, 10, QLatin1Char('0')); }
    // mid(6) drops "OEBPS/", giving a link relative to the files in that folder, such as
    // "c00012.xhtml".
    static QString chapterHref(int number) { return chapterFile(number).mid(6); }

    bool fail()
    {
        if (FError.isEmpty())
            FError = cannotWrite(FPath, QStringLiteral("文件没有打开"));
        return false;
    }

    // Any failure here closes the whole writer: FOpen turns false, the zip is closed and the
    // temporary file cancelled, so later Add or Commit calls fail through fail().
    bool entry(const QString &name, const QByteArray &bytes, bool compressed = true)
    {
        QuaZipNewInfo info(name);
        info.dateTime = savedAt(FMeta);
        info.setPermissions(QFile::ReadOwner | QFile::WriteOwner | QFile::ReadGroup | QFile::ReadOther);
        QuaZipFile file(&FZip);
        // The mimetype entry is stored as it is, for readers that look for
        // its bytes at the archive's start.
        bool ok = compressed ? file.open(QIODevice::WriteOnly, info)
                             : file.open(QIODevice::WriteOnly, info, nullptr, 0, 0, 0);
        if (ok)
            ok = file.write(bytes) == bytes.size();
        if (file.isOpen())
            file.close();
        // Both layers are checked, since a failing write to the QSaveFile underneath may not show
        // as a zip error.
        ok = ok && file.getZipError() == ZIP_OK && FFile.error() == QFileDevice::NoError;
        if (!ok) {
            // The file's own error string is preferred when there is one; otherwise the zip error
            // code is reported.
            const QString why = FFile.error() != QFileDevice::NoError ? FFile.errorString()
                                                                      : QStringLiteral("压缩出错（%1）").arg(file.getZipError());
            FError = cannotWrite(FPath, why);
            FOpen = false;
            FZip.close();
            FFile.cancelWriting();
        }
        return ok;
    }

    QByteArray coverPage() const
    {
        QString body = QStringLiteral("<section class=\"cover\" epub:type=\"cover\">\n<h1>") + xmlText(FTitle)
                       + QStringLiteral("</h1>\n");
        if (!FAuthor.isEmpty())
            body += QStringLiteral("<p>") + xmlText(FAuthor) + QStringLiteral("</p>\n");
        body += QStringLiteral("</section>\n");
        return xhtmlPage(FTitle, body);
    }

    QByteArray navPage() const
    {
        QString body = QStringLiteral("<nav epub:type=\"toc\" id=\"toc\">\n<h1>目录</h1>\n<ol>\n");
        // The cover comes first in the contents, then each chapter in the order it was added.
        body += QStringLiteral("<li><a href=\"cover.xhtml\">") + xmlText(FTitle) + QStringLiteral("</a></li>\n");
        for (int i = 0; i < FTitles.size(); ++i)
            body += QStringLiteral("<li><a href=\"%1\">%2</a></li>\n").arg(chapterHref(i + 1), xmlText(FTitles.at(i)));
        body += QStringLiteral("</ol>\n</nav>\n");
        return xhtmlPage(QStringLiteral("目录"), body);
    }

    QByteArray ncx() const
    {
        QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<ncx xmlns=\"http://www.daisy.org/z3986/2005/ncx/\" version=\"2005-1\" xml:lang=\"zh-CN\">\n"
                                     "<head>\n<meta name=\"dtb:uid\" content=\"%1\"/>\n<meta name=\"dtb:depth\" content=\"1\"/>\n"
                                     "<meta name=\"dtb:totalPageCount\" content=\"0\"/>\n<meta name=\"dtb:maxPageNumber\" content=\"0\"/>\n"
                                     "</head>\n<docTitle><text>%2</text></docTitle>\n")
                          .arg(FId, xmlText(FTitle));
        if (!FAuthor.isEmpty())
            out += QStringLiteral("<docAuthor><text>%1</text></docAuthor>\n").arg(xmlText(FAuthor));
        // The cover is np0 with playOrder 1, and chapter i+1 is np(i+1) with playOrder i+2, so the
        // order runs without gaps.
        out += QStringLiteral("<navMap>\n<navPoint id=\"np0\" playOrder=\"1\"><navLabel><text>%1</text></navLabel>"
                              "<content src=\"cover.xhtml\"/></navPoint>\n")
                   .arg(xmlText(FTitle));
        for (int i = 0; i < FTitles.size(); ++i)
            out += QStringLiteral("<navPoint id=\"np%1\" playOrder=\"%2\"><navLabel><text>%3</text></navLabel>"
                                  "<content src=\"%4\"/></navPoint>\n")
                       .arg(i + 1)
                       .arg(i + 2)
                       .arg(xmlText(FTitles.at(i)), chapterHref(i + 1));
        out += QStringLiteral("</navMap>\n</ncx>\n");
        return out.toUtf8();
    }

    QByteArray opf() const
    {
        // dcterms:modified is given in UTC with a trailing Z, in the same form that the format
        // string spells out.
        const QString modified = savedAt(FMeta).toUTC().toString(QStringLiteral("yyyy-MM-ddTHH:mm:ssZ"));
        QString out = QStringLiteral("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                                     "<package xmlns=\"http://www.idpf.org/2007/opf\" version=\"3.0\""
                                     " unique-identifier=\"bookid\" xml:lang=\"zh-CN\">\n"
                                     "<metadata xmlns:dc=\"http://purl.org/dc/elements/1.1/\">\n"
                                     "<dc:identifier id=\"bookid\">%1</dc:identifier>\n<dc:title>%2</dc:title>\n")
                          .arg(FId, xmlText(FTitle));
        if (!FAuthor.isEmpty())
            out += QStringLiteral("<dc:creator>%1</dc:creator>\n").arg(xmlText(FAuthor));
        out += QStringLiteral("<dc:language>zh-CN</dc:language>\n");
        const QString source = shown(FMeta.source);
        // An empty address leaves out dc:source altogether.
        if (!source.isEmpty())
            out += QStringLiteral("<dc:source>%1</dc:source>\n").arg(xmlText(source));
        out += QStringLiteral("<meta property=\"dcterms:modified\">%1</meta>\n</metadata>\n<manifest>\n"
                              "<item id=\"nav\" href=\"nav.xhtml\" media-type=\"application/xhtml+xml\" properties=\"nav\"/>\n"
                              "<item id=\"ncx\" href=\"toc.ncx\" media-type=\"application/x-dtbncx+xml\"/>\n"
                              "<item id=\"css\" href=\"style.css\" media-type=\"text/css\"/>\n"
                              "<item id=\"cover\" href=\"cover.xhtml\" media-type=\"application/xhtml+xml\"/>\n")
                   .arg(modified);
        for (int i = 1; i <= FTitles.size(); ++i)
            out += QStringLiteral("<item id=\"c%1\" href=\"%2\" media-type=\"application/xhtml+xml\"/>\n").arg(i).arg(chapterHref(i));
        // The reading order is the cover, then the chapters; toc="ncx" names the NCX item in the
        // manifest.
        out += QStringLiteral("</manifest>\n<spine toc=\"ncx\">\n<itemref idref=\"cover\"/>\n");
        for (int i = 1; i <= FTitles.size(); ++i)
            out += QStringLiteral("<itemref idref=\"c%1\"/>\n").arg(i);
        out += QStringLiteral("</spine>\n</package>\n");
        return out.toUtf8();
    }

    QString FPath;
    TMeta FMeta;
    QString FTitle, FAuthor, FId;
    QSaveFile FFile;
    QuaZip FZip;
    QStringList FTitles; // what the contents need at the end, and no more
    bool FOpen = false;
};

} // namespace

QString FailedLine(const QUrl &address)
{
    // Both writers use this line for a chapter that could not be fetched.
    return QStringLiteral("（本章下载失败：%1）").arg(shown(address));
}

TFormat FormatOf(const QString &path, TFormat fallback)
{
    // suffix() is the part after the last dot, compared without case: "Book.EPUB" gives Epub, and
    // "book.tar.gz" gives the fallback.
    const QString suffix = QFileInfo(path).suffix();
    if (suffix.compare(QLatin1String("txt"), Qt::CaseInsensitive) == 0)
        return TFormat::Txt;
    if (suffix.compare(QLatin1String("epub"), Qt::CaseInsensitive) == 0)
        return TFormat::Epub;
    return fallback;
}

std::unique_ptr<TWriter> TWriter::Create(TFormat format, const QString &path, const TMeta &meta, TTextEncoding encoding)
{
    // Any format other than Epub gets the text writer, and the encoding matters only to that
    // writer.
    if (format == TFormat::Epub)
        return std::make_unique<TEpubWriter>(path, meta);
    return std::make_unique<TTxtWriter>(path, meta, encoding);
}

TWriter::~TWriter() = default;

} // namespace BookFile
