#pragma once

// A whole book written to one file a reader takes away: plain text or EPUB 3.
// The file is streamed, a chapter at a time, to a temporary name beside the
// one asked for and given that name only when it is whole, so a save cut
// short never leaves a half file under the reader's name. Plain QtCore (and
// QuaZip for EPUB); a writer may run on any thread, one thread at a time.
#include <QtCore/QDateTime>
#include <QtCore/QString>
#include <QtCore/QStringList>
#include <QtCore/QUrl>

#include <memory>

namespace BookFile {

enum class TFormat { Txt, Epub };
// Plain text: UTF-8 with a byte-order mark (what Windows' readers and phone
// apps detect), or GBK for old e-readers. GBK is written as GB18030, which
// gives every character GBK holds GBK's own two bytes and every other one
// (𠀀, emoji) four bytes of its own rather than a question mark.
enum class TTextEncoding { Utf8Bom, Gbk };

struct TMeta {
    QString title, author; // author may be empty
    QUrl source;           // the book's contents page
    QDateTime saved;
};

struct TChapterText {
    QString title;
    QStringList paragraphs; // as the reading view shows them, without indents
    // A chapter that could not be fetched: its title and FailedLine(address)
    // stand in its place, so the file stays whole.
    bool failed = false;
    QUrl address;
};

// "（本章下载失败：<address>）"
QString FailedLine(const QUrl &address);

// The format a file name asks for by its suffix (.txt, .epub, any case);
// fallback when it names neither.
TFormat FormatOf(const QString &path, TFormat fallback);

class TWriter
{
public:
    // Nothing is written to path itself before Commit. Error() says why
    // when Open fails.
    static std::unique_ptr<TWriter> Create(TFormat format, const QString &path, const TMeta &meta,
                                           TTextEncoding encoding = TTextEncoding::Utf8Bom);
    virtual ~TWriter(); // without Commit: the temporary file goes

    virtual bool Open() = 0;
    virtual bool Add(const TChapterText &chapter) = 0;
    // Closes the book and gives the file its name; false (with Error) when
    // the disk would not take it: the temporary file goes, and a file that
    // had the name before keeps it unchanged.
    virtual bool Commit() = 0;
    QString Error() const { return FError; }

protected:
    QString FError;
};

} // namespace BookFile
