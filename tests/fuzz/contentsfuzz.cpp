#include "parserfuzz.h"

#include "contentslist.h"

#include <QtCore/QByteArray>
#include <QtCore/QSet>
#include <QtCore/QString>

#include <algorithm>
#include <cstdlib>

namespace {

void require(bool ok)
{
    if (!ok)
        std::abort();
}

// Where the page is said to come from, and what its answer says of its
// charset: the first byte chooses, the rest is the page.
const char *const kPages[] = {"http://novel.test/book/7/", "http://s.test/reader.php?aid=7", "https://Novel.Test:443/书/7/index.html",
                              "http://s.test:8080/b/list.html"};
const char *const kBooks[] = {"novel.test/book/7", "s.test/reader.php?aid=7", "novel.test/书/7", "s.test:8080/b"};
const char *const kTypes[] = {"", "text/html; charset=utf-8", "text/html; charset=GBK", "text/html; charset=big5"};

// Characters gone over for each character of the page, at most: the reading
// makes a few passes, never one for each link.
constexpr qint64 kWorkPerChar = 8;

} // namespace

int FuzzContentsPage(const std::uint8_t *data, std::size_t size)
{
    if (size == 0)
        return 0;
    const int page = data[0] % 4, type = (data[0] / 4) % 4;
    const QByteArrayView body(reinterpret_cast<const char *>(data + 1), qsizetype(size - 1));
    const QString html = ContentsList::Decode(body, QByteArray(kTypes[type]));
    const QString pageUrl = QString::fromUtf8(kPages[page]);
    const ContentsList::TChapters list = ContentsList::Parse(html, pageUrl, QString::fromUtf8(kBooks[page]));

    // Linear: what a page of n characters costs is bounded by n, whatever it holds.
    require(list.work <= kWorkPerChar * html.size() + 64);

    QSet<QString> seen;
    for (const QString &link : list.links) {
        require(!link.isEmpty() && !link.contains(u'#') && !link.contains(QStringLiteral("://")));
        require(!seen.contains(link));
        seen.insert(link);
    }
    require(list.newestTitle.size() <= 200);
    require(list.links.isEmpty() == list.newestTitle.isEmpty());

    // Every chapter is found again as a place, by the list and by its keys,
    // the newest last: a key is the same however often it is made.
    const ContentsList::TKept kept = ContentsList::Keep(list);
    require(kept.keys.size() == list.links.size());
    require(kept.newest == (list.links.isEmpty() ? QString() : list.links.last()));
    const qsizetype n = list.links.size();
    for (qsizetype i = 0; i < n; i += std::max<qsizetype>(1, n / 16)) {
        const QString place = QStringLiteral("http://") + list.links[i];
        require(ContentsList::Bare(place) == list.links[i]);
        require(ContentsList::NewAfter(list, place) == int(n - 1 - i));
        require(ContentsList::NewAfter(kept.keys, place) == int(n - 1 - i));
        require(ContentsList::NewAfter(kept.keys.mid(i), place) == int(n - 1 - i));
    }

    // Any address: its key is its own key.
    const QString address = html.left(300);
    const QString key = ContentsList::Bare(address);
    require(ContentsList::Bare(key) == key);
    (void)ContentsList::ChapterOf(address);
    return 0;
}
