/*
 * Keeps fetched chapters on disk, one folder per book under a root, and drops the least recently
 * used books once the store grows past a byte limit. A book's folder and each chapter file are
 * named by the first 32 hex digits of a SHA-256 of the book address and of the chapter's bare
 * address. A chapter stores its own address, so two names that collide are caught on reading. Keep
 * writes the book's marker, then the chapter, through QSaveFile; Chapter and Keep renew the
 * marker's time, which Trim sorts by. Only hex-named folders and the store's own file names are
 * ever counted or removed, so anything else under the root survives Trim and Clear.
 */
#include "bookstore.h"

#include "contentslist.h"

#include <QtCore/QCryptographicHash>
#include <QtCore/QDateTime>
#include <QtCore/QDir>
#include <QtCore/QFile>
#include <QtCore/QFileInfo>
#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QJsonObject>
#include <QtCore/QList>
#include <QtCore/QSaveFile>

#include <algorithm>

namespace {

// A chapter file: one line "LektoChapter 1 <length> <SHA-256 of the rest>",
// then the chapter as JSON. A file cut short or changed by a byte fails the
// length or the sum and is read as no chapter at all.
constexpr QByteArrayView kMagic = "LektoChapter 1 ";
// Chapters are text: a file larger than this is none of ours.
constexpr qint64 kMaxChapterBytes = 32LL * 1024 * 1024;
// In each book's folder; its time of change is when the book was last used.
const QString kMarker = QStringLiteral("book.lekto");
const QString kChapterSuffix = QStringLiteral(".chap");

// Lowercase hex of the SHA-256, cut to 32 digits; isHexName accepts exactly this shape, so the
// names the store makes are the ones it later recognizes as its own.
QString hashName(const QString &text)
{
    return QString::fromLatin1(QCryptographicHash::hash(text.toUtf8(), QCryptographicHash::Sha256).toHex().left(32));
}

bool isHexName(QStringView name)
{
    return name.size() == 32
           && std::all_of(name.begin(), name.end(), [](QChar c) { return (c >= u'0' && c <= u'9') || (c >= u'a' && c <= u'f'); });
}

bool isBookFolderName(const QString &name)
{
    return isHexName(name);
}

// The files this store writes in a book's folder, and the temporary names
// a save in progress gives them (name.XXXXXX): nothing else there is ever
// removed.
bool isOurFileName(QStringView name)
{
    // A temporary name is a real one plus "." and six ASCII letters or digits: 10+7=17 characters
    // for the marker, 32+5+7=44 for a chapter. A name of either length without that tail is
    // rejected at once. For example, "book.lekto.a1B2c3" is chopped to "book.lekto" and accepted.
    if (name.size() == kMarker.size() + 7 || name.size() == 32 + kChapterSuffix.size() + 7) {
        const QStringView tail = name.right(6);
        if (name.at(name.size() - 7) != u'.'
            || !std::all_of(tail.begin(), tail.end(), [](QChar c) { return c.isLetterOrNumber() && c.unicode() < 128; }))
            return false;
        name.chop(7);
    }
    return name == kMarker || (name.endsWith(kChapterSuffix) && isHexName(name.left(name.size() - kChapterSuffix.size())));
}

QList<QFileInfo> entriesOf(const QString &folder)
{
    return QDir(folder).entryInfoList(QDir::AllEntries | QDir::Hidden | QDir::System | QDir::NoDotAndDotDot,
                                      QDir::NoSort);
}

// A regular file of ours, not a link to somewhere else.
bool isOurFile(const QFileInfo &info)
{
    return !info.isSymLink() && info.isFile() && isOurFileName(info.fileName());
}

bool isOurBookFolder(const QFileInfo &info)
{
    return !info.isSymLink() && info.isDir() && isBookFolderName(info.fileName());
}

// The result is a chapter only when the file passes the size cap, the header, the length, the sum
// and the JSON checks, and names the same bare address. Any failure gives nullopt, just as if
// nothing were stored.
std::optional<TBookStore::TChapter> readChapter(const QString &path, const QString &bare)
{
    QFile file(path);
    if (!file.open(QIODevice::ReadOnly) || file.size() > kMaxChapterBytes)
        return std::nullopt;
    const QByteArray bytes = file.readAll();
    if (file.error() != QFileDevice::NoError || !bytes.startsWith(kMagic))
        return std::nullopt;
    const qsizetype lineEnd = bytes.indexOf('\n');
    // The header holds the magic, a decimal length, a space and 64 hex digits, well under 200
    // bytes, so a longer first line is no header of ours.
    if (lineEnd < 0 || lineEnd > 200)
        return std::nullopt;
    const QList<QByteArray> fields = bytes.mid(kMagic.size(), lineEnd - kMagic.size()).split(' ');
    if (fields.size() != 2)
        return std::nullopt;
    bool ok = false;
    const qint64 length = fields.at(0).toLongLong(&ok);
    const QByteArrayView payload = QByteArrayView(bytes).sliced(lineEnd + 1);
    if (!ok || length != payload.size()
        || QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() != fields.at(1))
        return std::nullopt;
    QJsonParseError error{};
    const QJsonDocument doc = QJsonDocument::fromJson(payload.toByteArray(), &error);
    if (error.error != QJsonParseError::NoError || !doc.isObject())
        return std::nullopt;
    const QJsonObject object = doc.object();
    // Two addresses whose names collide are not each other's chapter.
    if (object.value(QLatin1String("address")).toString() != bare)
        return std::nullopt;
    TBookStore::TChapter chapter;
    chapter.title = object.value(QLatin1String("title")).toString();
    for (const QJsonValue &p : object.value(QLatin1String("paragraphs")).toArray())
        chapter.paragraphs << p.toString();
    return chapter;
}

// Marks a book as used now.
void touch(const QString &marker)
{
    QFile file(marker);
    if (file.open(QIODevice::ReadOnly))
        file.setFileTime(QDateTime::currentDateTimeUtc(), QFileDevice::FileModificationTime);
}

bool writeWhole(const QString &path, const QByteArray &bytes, QString *error)
{
    // Unbuffered: a short write to a full disk is seen, never committed.
    QSaveFile file(path);
    // QSaveFile writes to a temporary name beside path, and only commit() moves it into place, so
    // a failed save leaves any earlier file as it was.
    if (file.open(QIODevice::WriteOnly | QIODevice::Unbuffered) && file.write(bytes) == bytes.size() && file.commit())
        return true;
    if (error)
        *error = QStringLiteral("无法保存“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString());
    return false;
}

struct TBook {
    QString path;
    QDateTime used;
    qint64 bytes = 0;
};

TBook bookOf(const QFileInfo &folder)
{
    // A folder without a marker is dated by the folder's own time. Only the store's own files
    // count toward its bytes.
    TBook book{folder.absoluteFilePath(), folder.lastModified(), 0};
    for (const QFileInfo &file : entriesOf(book.path)) {
        if (!isOurFile(file))
            continue;
        book.bytes += file.size();
        if (file.fileName() == kMarker)
            book.used = file.lastModified();
    }
    return book;
}

// Removes the store's files from a book's folder, then the folder if that
// left it empty. False when a file of ours stays.
bool removeBook(const QString &path, QString *error)
{
    bool ok = true;
    for (const QFileInfo &file : entriesOf(path)) {
        if (!isOurFile(file))
            continue;
        QFile f(file.absoluteFilePath());
        if (!f.remove()) {
            ok = false;
            if (error && error->isEmpty())
                *error = QStringLiteral("无法删除“%1”：%2").arg(QDir::toNativeSeparators(f.fileName()), f.errorString());
        }
    }
    const QFileInfo folder(path);
    folder.dir().rmdir(folder.fileName()); // stays while something not ours is in it
    return ok;
}

} // namespace

// folder is the root that holds the books' folders; limitBytes is the total Trim brings the store
// down to. Nothing on disk is touched here.
TBookStore::TBookStore(const QString &folder, qint64 limitBytes) : FFolder(folder), FLimit(limitBytes) {}

namespace {

struct TPlace {
    QString folder, file, bare;
};

// An empty book or bare address leaves folder and file empty, and every caller takes that as
// nothing to read or write.
TPlace placeOf(const QString &root, const QString &book, const QString &chapter)
{
    TPlace place;
    place.bare = ContentsList::Bare(chapter);
    if (book.isEmpty() || place.bare.isEmpty())
        return place;
    place.folder = root + u'/' + hashName(book);
    place.file = place.folder + u'/' + hashName(place.bare) + kChapterSuffix;
    return place;
}

} // namespace

std::optional<TBookStore::TChapter> TBookStore::Chapter(const QString &book, const QString &chapter) const
{
    const TPlace place = placeOf(FFolder, book, chapter);
    if (place.file.isEmpty())
        return std::nullopt;
    // Only a chapter that reads back whole counts as a use of its book.
    auto text = readChapter(place.file, place.bare);
    if (text)
        touch(place.folder + u'/' + kMarker);
    return text;
}

// Reads and verifies the whole file, like Chapter, but does not mark the book as used.
bool TBookStore::Has(const QString &book, const QString &chapter) const
{
    const TPlace place = placeOf(FFolder, book, chapter);
    return !place.file.isEmpty() && readChapter(place.file, place.bare).has_value();
}

bool TBookStore::Keep(const QString &book, const QString &chapter, const TChapter &text, QString *error)
{
    const TPlace place = placeOf(FFolder, book, chapter);
    if (place.file.isEmpty()) {
        if (error)
            *error = QStringLiteral("无法保存章节：没有书或章节的地址");
        return false;
    }
    if (!QDir().mkpath(place.folder)) {
        if (error)
            *error = QStringLiteral("无法建立文件夹“%1”").arg(QDir::toNativeSeparators(place.folder));
        return false;
    }
    const QString marker = place.folder + u'/' + kMarker;
    // The marker, which holds the book's address, is written only once; later saves just renew its
    // time, which keeps the book young for Trim.
    if (QFileInfo::exists(marker)) {
        touch(marker);
    } else if (!writeWhole(marker, QByteArrayLiteral("Lekto saved book\n") + book.toUtf8() + '\n', error)) {
        return false;
    }

    QJsonObject object;
    object.insert(QLatin1String("address"), place.bare);
    object.insert(QLatin1String("title"), text.title);
    object.insert(QLatin1String("paragraphs"), QJsonArray::fromStringList(text.paragraphs));
    const QByteArray payload = QJsonDocument(object).toJson(QJsonDocument::Compact);
    // Header: the magic, the payload's byte count, a space, the lowercase hex SHA-256 of the
    // payload and a newline, which is exactly what readChapter checks.
    QByteArray bytes = kMagic.toByteArray();
    bytes += QByteArray::number(payload.size()) + ' '
             + QCryptographicHash::hash(payload, QCryptographicHash::Sha256).toHex() + '\n';
    bytes += payload;
    return writeWhole(place.file, bytes, error);
}

// Counts only the store's own files in hex-named folders, the same measure Trim uses.
qint64 TBookStore::Size() const
{
    qint64 total = 0;
    for (const QFileInfo &folder : entriesOf(FFolder))
        if (isOurBookFolder(folder))
            total += bookOf(folder).bytes;
    return total;
}

// Books go, oldest use first, until the total is within FLimit; keepBook's folder is skipped every
// time. Example: limit 100 MB, A 30 MB (oldest), B 50 MB, C 40 MB, total 120 MB. A goes, 90 MB
// remain, and Trim stops. With keepBook A, B goes instead, leaving 70 MB.
void TBookStore::Trim(const QString &keepBook)
{
    QList<TBook> books;
    qint64 total = 0;
    for (const QFileInfo &folder : entriesOf(FFolder)) {
        if (!isOurBookFolder(folder))
            continue;
        books << bookOf(folder);
        total += books.last().bytes;
    }
    if (total <= FLimit)
        return;
    std::sort(books.begin(), books.end(), [](const TBook &a, const TBook &b) { return a.used < b.used; });
    // Both this and each TBook's path come from absoluteFilePath, so the comparison matches the
    // kept book's folder.
    const QString kept = keepBook.isEmpty() ? QString() : QFileInfo(FFolder + u'/' + hashName(keepBook)).absoluteFilePath();
    for (const TBook &book : books) {
        if (total <= FLimit)
            break;
        if (book.path == kept)
            continue;
        QString ignored;
        removeBook(book.path, &ignored);
        total -= book.bytes;
    }
}

bool TBookStore::Clear(QString *error)
{
    if (error)
        error->clear();
    QString why;
    bool ok = true;
    // removeBook is called before the &&, so every folder is tried even after a failure. why keeps
    // the first error, since removeBook only fills an empty one.
    for (const QFileInfo &folder : entriesOf(FFolder))
        if (isOurBookFolder(folder))
            ok = removeBook(folder.absoluteFilePath(), &why) && ok;
    // The folder goes only when nothing else was kept in it.
    const QFileInfo root(FFolder);
    if (root.isDir() && !root.isSymLink())
        root.dir().rmdir(root.fileName());
    if (!ok && error)
        *error = why;
    return ok;
}
