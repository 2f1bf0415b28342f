/*
 * Keeps what the new-chapter checks learned of each book, in a hash that Load fills from a
 * versioned JSON file and Save writes back whole. Merge takes only books not held here, so at Save
 * a file held unreadable since Load adds what it kept without overriding this run's findings.
 * Chapter keys go to the file as Base64 of 8-byte little-endian numbers, cut down by keptKeys. The
 * store counts as changed whenever Book hands out an entry, SetContents moves an address, or
 * KeepOnly removes a book; MarkSaved clears it.
 */
#include "updatestore.h"

#include "contentslist.h"
#include "jsonfile.h"
#include "lektoerror.h"

#include <QtCore/QDir>

#include <QtCore/QtEndian>

#include <algorithm>

#include <QtCore/QJsonObject>

namespace {

// Passed to JsonFile::Load and written into the file as its version.
constexpr int kVersion = 1;

// Keys as 8 bytes each, little-endian, in Base64.
QString keysText(const QList<quint64> &keys)
{
    // Every byte is written below, so none is left uninitialized: 3 keys make 24 bytes, 32 Base64
    // characters.
    QByteArray bytes(keys.size() * 8, Qt::Uninitialized);
    for (qsizetype i = 0; i < keys.size(); ++i)
        qToLittleEndian(keys[i], bytes.data() + i * 8);
    return QString::fromLatin1(bytes.toBase64());
}

QList<quint64> keysFrom(const QString &text)
{
    // Aborting on a bad character gives no keys at all rather than part of them; a length not a
    // multiple of 8 is turned away the same way.
    const auto result = QByteArray::fromBase64Encoding(text.toLatin1(), QByteArray::AbortOnBase64DecodingErrors);
    QList<quint64> keys;
    const QByteArray &bytes = result.decoded;
    if (!result || bytes.size() % 8 != 0)
        return keys; // not ours: counted again from the next answer
    keys.reserve(bytes.size() / 8);
    for (qsizetype i = 0; i < bytes.size(); i += 8)
        keys.append(qFromLittleEndian<quint64>(bytes.constData() + i));
    return keys;
}

} // namespace

JsonFile::TRead TUpdateStore::Load(const QString &fileName)
{
    FBooks.clear();
    FChanged = false;
    QJsonObject doc;
    const JsonFile::TRead read = JsonFile::Load(fileName, doc, kVersion);
    FHeld = read.outcome == JsonFile::TOutcome::Unreadable;
    Merge(doc);
    return read;
}

void TUpdateStore::Merge(const QJsonObject &doc)
{
    const QJsonObject books = doc.value(QStringLiteral("books")).toObject();
    for (auto it = books.begin(); it != books.end(); ++it) {
        if (!it.value().isObject() || it.key().isEmpty())
            continue;
        const QJsonObject o = it.value().toObject();
        // keysWhole is not kept in the file, so every book read from it has it false.
        TBook b;
        b.contents = o.value(QStringLiteral("contents")).toString();
        b.fetched = o.value(QStringLiteral("fetched")).toString();
        b.etag = o.value(QStringLiteral("etag")).toString();
        b.lastModified = o.value(QStringLiteral("lastModified")).toString();
        b.checked = qint64(o.value(QStringLiteral("checked")).toDouble());
        b.length = qMax(0, o.value(QStringLiteral("length")).toInt());
        b.newest = o.value(QStringLiteral("newest")).toString();
        b.newestTitle = o.value(QStringLiteral("newestTitle")).toString();
        b.place = o.value(QStringLiteral("place")).toString();
        // A missing count reads as -1, not known; negative lengths and grown values become 0.
        b.count = qMax(-1, o.value(QStringLiteral("count")).toInt(-1));
        b.marked = o.value(QStringLiteral("marked")).toString();
        b.keys = keysFrom(o.value(QStringLiteral("keys")).toString());
        b.grown = qMax(0, o.value(QStringLiteral("grown")).toInt());
        b.grownAt = o.value(QStringLiteral("grownAt")).toString();
        // A book held here wins whole over the file's, times unregarded, unlike the reading
        // places.
        if (!FBooks.contains(it.key()))
            FBooks.insert(it.key(), b);
    }
}

// The keys from the place on: what counting needs while the reader reads
// on, a few bytes for a reader near the newest chapter.
QList<quint64> TUpdateStore::keptKeys(const TBook &b)
{
    // Taking the later of the two starts: with 3000 keys, from is 2000; an after of 50 moves it to
    // 2949, keeping 51 keys, while an after of 1500 leaves it at 2000.
    qsizetype from = b.keys.size() - kKeysKept;
    if (const int after = ContentsList::NewAfter(b.keys, b.place); after >= 0)
        from = std::max(from, b.keys.size() - 1 - after);
    // from at or below 0 keeps the whole list, as with fewer than kKeysKept keys.
    return from <= 0 ? b.keys : b.keys.mid(from);
}

void TUpdateStore::Save(const QString &fileName)
{
    // Still unreadable, it throws with FHeld left set, so each later Save tries again.
    if (FHeld) {
        QJsonObject doc;
        const JsonFile::TRead read = JsonFile::Load(fileName, doc, kVersion);
        if (read.outcome == JsonFile::TOutcome::Unreadable)
            throw ELektoError(QStringLiteral("无法打开新章节记录文件“%1”：%2\n为免覆盖其中记下的内容，暂不保存；能打开时再合并保存。")
                                  .arg(QDir::toNativeSeparators(fileName), read.why));
        FHeld = false;
        Merge(doc);
    }
    QJsonObject books;
    for (auto it = FBooks.cbegin(); it != FBooks.cend(); ++it) {
        const TBook &b = *it;
        // The file gets only keptKeys, so a book read back has fewer keys than were held.
        books.insert(it.key(), QJsonObject{
                                   {QStringLiteral("contents"), b.contents},
                                   {QStringLiteral("fetched"), b.fetched},
                                   {QStringLiteral("etag"), b.etag},
                                   {QStringLiteral("lastModified"), b.lastModified},
                                   {QStringLiteral("checked"), double(b.checked)},
                                   {QStringLiteral("length"), b.length},
                                   {QStringLiteral("newest"), b.newest},
                                   {QStringLiteral("newestTitle"), b.newestTitle},
                                   {QStringLiteral("place"), b.place},
                                   {QStringLiteral("count"), b.count},
                                   {QStringLiteral("marked"), b.marked},
                                   {QStringLiteral("keys"), keysText(keptKeys(b))},
                                   {QStringLiteral("grown"), b.grown},
                                   {QStringLiteral("grownAt"), b.grownAt},
                               });
    }
    JsonFile::Write(fileName, QJsonObject{{QStringLiteral("version"), kVersion}, {QStringLiteral("books"), books}});
}

const TUpdateStore::TBook *TUpdateStore::Find(const QString &book) const
{
    const auto it = FBooks.constFind(book);
    return it == FBooks.constEnd() ? nullptr : &*it;
}

TUpdateStore::TBook &TUpdateStore::Book(const QString &book)
{
    // Set even when the caller then changes nothing; a missing book is made as a default TBook.
    FChanged = true;
    return FBooks[book];
}

void TUpdateStore::SetContents(const QString &book, const QString &address)
{
    if (book.isEmpty() || address.isEmpty())
        return;
    const auto it = FBooks.constFind(book);
    // The same address again changes nothing and marks nothing.
    if (it != FBooks.constEnd() && it->contents == address)
        return;
    TBook &b = Book(book);
    b.contents = address;
    b.checked = 0; // the new page is asked at the next look
}

void TUpdateStore::KeepOnly(const QSet<QString> &books)
{
    for (auto it = FBooks.begin(); it != FBooks.end();) {
        if (books.contains(it.key())) {
            ++it;
        } else {
            // erase answers the next entry, so the loop goes on without stepping; only a removal
            // marks the store changed.
            it = FBooks.erase(it);
            FChanged = true;
        }
    }
}
