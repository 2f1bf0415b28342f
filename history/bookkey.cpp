#include "bookkey.h"

#include <QtCore/QRegularExpression>

namespace BookKey {
namespace {

const QStringList kBookParameters{"novelid", "novel_id", "bookid", "book_id", "bid", "aid", "articleid", "article_id",
                                  "nid", "tid", "book", "novel", "id"};
const QStringList kChapterParameters{"chapterid", "chapter_id", "cid", "chapter", "chapterno", "chap", "page", "pageno",
                                     "pn"};

// Names of pages that are documents, not scripts: a query on them is a
// counter's or a tracker's, and their books have always been their folders.
const QStringList kDocumentSuffixes{".htm", ".html", ".shtml", ".shtm", ".xhtml", ".txt", ".xml"};

bool isSlash(QChar c)
{
    return c == QLatin1Char('/') || c == QLatin1Char('\\');
}

// The last slash or backslash in [from, to), or -1.
qsizetype lastSlash(QStringView s, qsizetype from, qsizetype to)
{
    for (qsizetype i = to - 1; i >= from; --i)
        if (isSlash(s[i]))
            return i;
    return -1;
}

bool isDocumentName(QStringView name)
{
    for (const QString &suffix : kDocumentSuffixes)
        if (name.endsWith(suffix, Qt::CaseInsensitive))
            return true;
    return false;
}

QStringView parameterName(QStringView piece)
{
    const qsizetype eq = piece.indexOf(QLatin1Char('='));
    return eq < 0 ? piece : piece.left(eq);
}

// The piece name=value of query whose name comes first in names, with a value.
QStringView findParameter(QStringView query, const QStringList &names)
{
    const auto pieces = query.split(QLatin1Char('&'));
    for (const QString &name : names) {
        for (QStringView piece : pieces) {
            const QStringView n = parameterName(piece);
            if (n.size() < piece.size() - 1 && n.compare(name, Qt::CaseInsensitive) == 0)
                return piece;
        }
    }
    return {};
}

// Where an address's query lies, when the book is named in it: the script's
// slash, the question mark and the end of the query.
struct TQueryParts {
    qsizetype start = 0, slash = -1, mark = -1, end = -1;
    QStringView book; // the parameter naming the book
};

bool queryParts(const QString &url, TQueryParts &parts)
{
    const qsizetype slashes = url.indexOf(QLatin1String("//"));
    if (slashes <= 0)
        return false;
    parts.start = slashes + 2;
    parts.mark = url.indexOf(QLatin1Char('?'), parts.start);
    if (parts.mark < 0)
        return false;
    const qsizetype hash = url.indexOf(QLatin1Char('#'), parts.start);
    if (hash >= 0 && hash < parts.mark)
        return false;
    parts.end = hash >= 0 ? hash : url.size();
    parts.slash = lastSlash(url, parts.start, parts.mark);
    if (parts.slash < 0)
        return false; // the host alone
    const QStringView script = QStringView(url).mid(parts.slash + 1, parts.mark - parts.slash - 1);
    if (script.isEmpty() || isDocumentName(script))
        return false;
    parts.book = findParameter(QStringView(url).mid(parts.mark + 1, parts.end - parts.mark - 1), kBookParameters);
    // chapter.php?id=77: on a script for chapters a bare id is the
    // chapter's, and the address names no book.
    if (!parts.book.isEmpty() && parameterName(parts.book).compare(QLatin1String("id"), Qt::CaseInsensitive) == 0
        && script.contains(QLatin1String("chap"), Qt::CaseInsensitive))
        return false;
    return !parts.book.isEmpty();
}

// A folder named for the chapters: book/chapter/12/, chapter/book/12/.
bool isChapterFolder(QStringView segment)
{
    return segment.compare(QLatin1String("chapter"), Qt::CaseInsensitive) == 0
        || segment.compare(QLatin1String("chapters"), Qt::CaseInsensitive) == 0;
}

// A folder that is one chapter by its name: chapter-12, ch_3, ep-4-title.
bool isChapterName(QStringView segment)
{
    static const QRegularExpression name(QStringLiteral("^(?:chapter|chap|ch|episode|ep)[-_.]?[0-9]"),
                                         QRegularExpression::CaseInsensitiveOption);
    return name.match(segment).hasMatch();
}

// Some large sites give each chapter a folder of its own (a path ending in a
// slash, or a chapter id with a title after it); split by the directory,
// every chapter would be a book. Where the path says where the chapter
// begins, the book ends there. A folder that says nothing of chapters
// (book/12/345/) stays a book: it is one on other sites.
bool chapterFolder(const QString &url, TSplit &split)
{
    const qsizetype slashes = url.indexOf(QLatin1String("//"));
    if (slashes <= 0)
        return false;
    const qsizetype start = slashes + 2;
    qsizetype pathEnd = url.size();
    for (qsizetype i = start; i < url.size(); ++i) {
        if (url[i] == QLatin1Char('?') || url[i] == QLatin1Char('#')) {
            pathEnd = i;
            break;
        }
    }
    // A slash after the path is where the directory has always been cut.
    if (lastSlash(url, pathEnd, url.size()) >= 0)
        return false;
    // Where each segment of the path starts, the host's end first.
    QList<qsizetype> cuts;
    for (qsizetype i = start; i < pathEnd; ++i)
        if (isSlash(url[i]))
            cuts.append(i);
    if (cuts.isEmpty())
        return false;
    const bool trailing = cuts.last() == pathEnd - 1;
    if (trailing)
        cuts.removeLast();
    const qsizetype n = cuts.size(); // segments of the path
    const auto segment = [&](qsizetype i) {
        const qsizetype end = i + 1 < n ? cuts[i + 1] : (trailing ? pathEnd - 1 : pathEnd);
        return QStringView(url).mid(cuts[i] + 1, end - cuts[i] - 1);
    };
    for (qsizetype i = 0; i < n; ++i)
        if (segment(i).isEmpty())
            return false;
    qsizetype cut = -1;
    qsizetype marker = -1;
    for (qsizetype i = n - 2; i >= 0 && marker < 0; --i)
        if (isChapterFolder(segment(i)))
            marker = i;
    if (marker >= 0) {
        const qsizetype below = n - 1 - marker;
        if (marker >= 2 && (below >= 2 || trailing))
            cut = cuts[marker]; // fiction/12/title/chapter/345/title: the book precedes
        else if (below == 2 && trailing)
            cut = cuts[n - 1]; // chapter/book/345/: the book follows
    }
    if (cut < 0 && trailing && n >= 2 && isChapterName(segment(n - 1)))
        cut = cuts[n - 1];
    if (cut < 0)
        return false;
    split = {url.mid(start, cut - start), url.mid(cut + 1), false};
    return true;
}

} // namespace

const QStringList &BookParameters()
{
    return kBookParameters;
}

const QStringList &ChapterParameters()
{
    return kChapterParameters;
}

TSplit SplitByDirectory(const QString &url)
{
    const qsizetype slashes = url.indexOf(QLatin1String("//"));
    const qsizetype start = slashes <= 0 ? 0 : slashes + 2;
    qsizetype cut = lastSlash(url, 1, url.size());
    if (cut < 0)
        cut = 0;
    return {cut > start ? url.mid(start, cut - start) : QString(), url.mid(cut + 1), false};
}

TSplit Split(const QString &url)
{
    TQueryParts parts;
    if (!queryParts(url, parts)) {
        TSplit split;
        if (chapterFolder(url, split))
            return split;
        return SplitByDirectory(url);
    }
    return {url.mid(parts.start, parts.mark - parts.start) + QLatin1Char('?') + parts.book.toString(), url.mid(parts.slash + 1), true};
}

QString Address(const QString &book, const QString &page)
{
    // A book named in the query stands beside its pages, not above them.
    const qsizetype mark = book.indexOf(QLatin1Char('?'));
    if (mark >= 0) {
        const qsizetype slash = lastSlash(book, 0, mark);
        if (slash >= 0) {
            const QString address = book.left(slash + 1) + page;
            const TSplit split = Split(QStringLiteral("http://") + address);
            if (split.byQuery && split.book == book && split.page == page)
                return address;
        }
    }
    return book + QLatin1Char('/') + page;
}

bool IsBookAddress(const QString &url)
{
    TQueryParts parts;
    if (!queryParts(url, parts)) {
        if (TSplit split; chapterFolder(url, split))
            return false;
        const QString page = SplitByDirectory(url).page;
        return page.isEmpty() || page.startsWith(QLatin1Char('?')) || page.startsWith(QLatin1Char('#'));
    }
    // Any other parameter of either table names a page of the book.
    const QStringView query = QStringView(url).mid(parts.mark + 1, parts.end - parts.mark - 1);
    for (QStringView piece : query.split(QLatin1Char('&'))) {
        if (piece.data() == parts.book.data())
            continue;
        const QStringView name = parameterName(piece);
        for (const QStringList *names : {&kChapterParameters, &kBookParameters})
            for (const QString &n : *names)
                if (name.compare(n, Qt::CaseInsensitive) == 0)
                    return false;
    }
    return true;
}

} // namespace BookKey
