#pragma once

#include <QtCore/QByteArray>
#include <QtCore/QList>
#include <QtCore/QByteArrayView>
#include <QtCore/QString>
#include <QtCore/QStringList>

// A book's contents page, read without a browser: its chapters in order, and
// where the reader stands among them. Used to tell how many chapters are new.
namespace ContentsList {

struct TChapters {
    // Each chapter's address without scheme or fragment, in the order of
    // the full list, each once.
    QStringList links;
    QString newestTitle; // the last chapter's link text
    // Each chapter's link text, beside links (what a book saved to a file
    // titles its chapters by).
    QStringList titles;
    // The list's next page, where a contents page is sent in pages (下一页,
    // 下页, index_2.html …): bare, as links; empty on the last page.
    QString nextPage;
    // Characters the reading went over, each search's stretch counted: it
    // grows with the page's length alone, whatever the page holds.
    qint64 work = 0;
};

// The page's text: the charset the answer's Content-Type names, else the
// one its <meta> declares, else UTF-8 where the bytes are, else GB18030
// (which reads GBK). GBK, GB18030, GB2312, Big5 and UTF-8 are known.
QString Decode(QByteArrayView body, const QByteArray &contentType);

// The chapters a contents page at pageUrl lists of the book whose history
// key is book (as BookKey::Split gives it): links into the book, by their
// text not a site command ("加入书签", "投推荐票", the contents link itself).
// Where a link is listed twice (a block of the newest chapters above the
// full list), its place is its last.
TChapters Parse(const QString &html, const QString &pageUrl, const QString &book);

// What a contents page says of its book: its name (the site's book-name
// meta, else the page's main heading, else the title's first part) and its
// author ("作者：…" or the site's author meta); empty where it says nothing.
struct TBookInfo {
    QString title, author;
};
TBookInfo BookInfo(const QString &html);

// The chapter a page stands for, as the list names chapters: a later page
// of a chapter in pages (12_2.html, 12-2.html, 12.html?page=2) stands for
// the chapter (12.html). Without scheme or fragment.
QString ChapterOf(const QString &pageAddress);

// How many chapters follow the reader's place, -1 when the place is not in
// the list (no guess is made then).
int NewAfter(const TChapters &list, const QString &placeAddress);

// What counting needs of a list and no more: each chapter's key hashed, in
// the list's order (8 bytes a chapter, where the list's strings took 80 and
// more). The hashes stay the same from run to run, so a list's tail can be
// kept in a file. The tail from a place on counts as the whole list does
// for every place in it.
using TKeys = QList<quint64>;
quint64 KeyOf(const QString &bare);
TKeys KeysOf(const QStringList &links);
int NewAfter(const TKeys &keys, const QString &placeAddress);

// What is kept of a list once read: its keys, its newest chapter's key and
// that chapter's link text.
struct TKept {
    TKeys keys;
    QString newest, newestTitle;
};
TKept Keep(const TChapters &list);

// An address as the lists keep it, so that the same page is one key however
// it was written: no scheme, user or fragment; the host in small letters
// and without port 80 (443 for https); escapes in capitals, characters
// outside ASCII escaped, "." and ".." segments resolved.
QString Bare(const QString &address);

} // namespace ContentsList
