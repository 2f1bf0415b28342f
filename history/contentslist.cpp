#include "contentslist.h"
#include "contentstext.h"

#include "bookkey.h"
#include "textcodec.h"

#include <QtCore/QHash>
#include <QtCore/QRegularExpression>
#include <QtCore/QUrl>

#include <algorithm>

namespace ContentsList {

namespace {

// The value of the href attribute in an <a> tag's attributes.
QStringView hrefIn(QStringView tag)
{
    for (qsizetype at = tag.indexOf(u"href", 0, Qt::CaseInsensitive); at >= 0;
         at = tag.indexOf(u"href", at + 4, Qt::CaseInsensitive)) {
        if (at > 0 && !tag[at - 1].isSpace())
            continue;
        qsizetype i = at + 4;
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        if (i >= tag.size() || tag[i] != u'=')
            continue;
        ++i;
        while (i < tag.size() && tag[i].isSpace())
            ++i;
        if (i >= tag.size())
            return {};
        if (tag[i] == u'"' || tag[i] == u'\'') {
            const qsizetype end = tag.indexOf(tag[i], i + 1);
            return end < 0 ? QStringView() : tag.mid(i + 1, end - i - 1);
        }
        qsizetype end = i;
        while (end < tag.size() && !tag[end].isSpace() && tag[end] != u'>')
            ++end;
        return tag.mid(i, end - i);
    }
    return {};
}

bool isLowerHostChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'0' && c <= u'9') || c == u'.' || c == u'-';
}

// Characters that stand as they are in an address's path and query, which
// the browser writes the same way.
bool isPlainAddressChar(QChar c)
{
    return (c >= u'a' && c <= u'z') || (c >= u'A' && c <= u'Z') || (c >= u'0' && c <= u'9') || c == u'-' || c == u'_'
        || c == u'.' || c == u'~' || c == u'/' || c == u'=' || c == u'&' || c == u'?';
}

// Whether a path (and query) is written as the browser writes it: plain
// characters only, one '?', no "." or ".." segment, no empty segment.
bool isPlainPath(QStringView path)
{
    bool query = false;
    for (qsizetype i = 0; i < path.size(); ++i) {
        const QChar c = path[i];
        if (!isPlainAddressChar(c))
            return false;
        if (c == u'?') {
            if (query)
                return false;
            query = true;
        } else if (!query && c == u'.' && (i == 0 || path[i - 1] == u'/')) {
            return false;
        } else if (!query && c == u'/' && i > 0 && path[i - 1] == u'/') {
            return false;
        }
    }
    return true;
}

// The address as the lists keep it: no scheme, user or fragment, the host
// in small letters without its scheme's own port, escapes written one way
// and characters outside ASCII escaped, as the browser has them.
QString keyOfUrl(QUrl url, bool https)
{
    if (url.port() == (https ? 443 : 80))
        url.setPort(-1);
    QString key = url.toString(QUrl::FullyEncoded | QUrl::RemoveScheme | QUrl::RemoveUserInfo | QUrl::RemoveFragment
                               | QUrl::NormalizePathSegments);
    if (key.startsWith(u"//"))
        key.remove(0, 2);
    return key;
}

// Resolves a link against the page the cheap way for the forms contents
// pages use, by QUrl for the rest; answers it as a key (see Bare).
class TResolver
{
public:
    explicit TResolver(const QString &pageUrl)
        : FPage(QUrl(pageUrl, QUrl::TolerantMode))
    {
        const QString key = Bare(pageUrl);
        FScheme = FPage.scheme().isEmpty() ? QStringLiteral("http") : FPage.scheme();
        qsizetype query = key.indexOf(u'?');
        if (query < 0)
            query = key.size();
        const qsizetype slash = key.indexOf(u'/');
        if (slash < 0 || slash > query) {
            FOrigin = key.left(query);
            FDirectory = FOrigin + u'/';
        } else {
            FOrigin = key.left(slash);
            FDirectory = key.left(key.lastIndexOf(u'/', query) + 1);
        }
    }

    QString bare(QStringView raw) const
    {
        const QString decoded = AttributeValue(raw.trimmed());
        QStringView href(decoded);
        if (href.isEmpty() || href.startsWith(u'#'))
            return {};
        const qsizetype hash = href.indexOf(u'#');
        if (hash >= 0)
            href = href.left(hash);
        if (href.startsWith(u"http://", Qt::CaseInsensitive) || href.startsWith(u"https://", Qt::CaseInsensitive))
            return Bare(href.toString());
        if (href.startsWith(u"//"))
            return Bare(FScheme + u':' + href.toString());
        if (!href.startsWith(u'?') && isPlainPath(href)) {
            if (href.startsWith(u'/'))
                return FOrigin + href.toString();
            return FDirectory + href.toString();
        }
        // A scheme of another kind (javascript:, mailto:) is no chapter.
        if (href.contains(u':') && !href.startsWith(u'.') && !href.startsWith(u'/') && !href.startsWith(u'?')) {
            const qsizetype colon = href.indexOf(u':');
            const qsizetype slash = href.indexOf(u'/');
            if (slash < 0 || colon < slash)
                return {};
        }
        const QUrl resolved = FPage.resolved(QUrl(href.toString(), QUrl::TolerantMode));
        if (resolved.scheme() != u"http" && resolved.scheme() != u"https")
            return {};
        return keyOfUrl(resolved, resolved.scheme() == u"https");
    }

private:
    QUrl FPage;
    QString FScheme, FOrigin, FDirectory;
};

// The next place of a text at or after a place. The reading goes only
// forward, so a stretch one search went over is not gone over again: every
// search together costs one pass over the page.
class TNext
{
public:
    TNext(QStringView doc, QStringView what, qint64 &work, Qt::CaseSensitivity cs = Qt::CaseSensitive)
        : FDoc(doc), FWhat(what), FWork(work), FCase(cs)
    {
    }

    qsizetype from(qsizetype at)
    {
        if (FNone)
            return -1;
        if (FFound >= at)
            return FFound;
        FFound = FDoc.indexOf(FWhat, at, FCase);
        FWork += (FFound < 0 ? FDoc.size() : FFound + FWhat.size()) - at;
        FNone = FFound < 0;
        return FFound;
    }

private:
    QStringView FDoc, FWhat;
    qint64 &FWork;
    Qt::CaseSensitivity FCase;
    qsizetype FFound = -1;
    bool FNone = false;
};

// Whether doc[at] begins a link's tag: "<a" and a space.
bool isLinkOpen(QStringView doc, qsizetype at)
{
    return at + 2 < doc.size() && (doc[at + 1] == u'a' || doc[at + 1] == u'A') && doc[at + 2].isSpace();
}

// What a link's text says when it is a command of the site, not a chapter.
// A number alone is a chapter's ("123") unless the link leads to a page of
// the list itself (see isPageOfList).
bool isSiteCommand(const QString &text)
{
    static const QStringList words = {
        QStringLiteral("加入书签"), QStringLiteral("加入书架"), QStringLiteral("投推荐票"), QStringLiteral("推荐本书"),
        QStringLiteral("投月票"),   QStringLiteral("打赏"),     QStringLiteral("目录"),     QStringLiteral("返回书页"),
        QStringLiteral("书页"),     QStringLiteral("下载"),     QStringLiteral("首页"),     QStringLiteral("排行榜"),
        QStringLiteral("书架"),     QStringLiteral("登录"),     QStringLiteral("注册"),     QStringLiteral("上一页"),
        QStringLiteral("下一页"),   QStringLiteral("上一章"),   QStringLiteral("下一章"),
    };
    // The contents page's own pages ("第3页", "尾页").
    static const QRegularExpression pageOfList(QStringLiteral("^(?:第\\s*\\d+\\s*页|尾页|末页|下页|上页|全部章节|查看全部章节|更多章节|查看更多)$"));
    if (pageOfList.match(text).hasMatch())
        return true;
    // Only a short text is a command: a chapter's title may hold any word.
    if (text.size() > 8)
        return false;
    for (const QString &w : words) {
        if (text.contains(w))
            return true;
    }
    return false;
}

bool isNumber(const QString &text)
{
    return !text.isEmpty() && std::all_of(text.begin(), text.end(), [](QChar c) { return c >= u'0' && c <= u'9'; });
}

// The name of a list's page without its number: "index" of index.html,
// of index_2.html and of the folder itself.
QStringView listStem(QStringView file)
{
    if (file.isEmpty())
        return u"index";
    qsizetype end = file.indexOf(u'.');
    if (end < 0)
        end = file.size();
    while (end > 0 && file[end - 1].isDigit())
        --end;
    while (end > 0 && (file[end - 1] == u'_' || file[end - 1] == u'-'))
        --end;
    return file.left(end);
}

// Where a link numbered "2" leads when it is the list's next page, not
// chapter 2: a page parameter, a folder of its own, or the list's own name
// with a number (index_2.html beside index.html or the folder).
bool isPageOfList(const QString &bare, const QString &pageBare)
{
    static const QRegularExpression pageParameter(QStringLiteral("[?&](?:page|p|pn|pageno|index)=\\d+(?:&|$)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    if (pageParameter.match(bare).hasMatch())
        return true;
    const qsizetype query = bare.indexOf(u'?');
    const QStringView path = QStringView(bare).left(query < 0 ? bare.size() : query);
    if (path.endsWith(u'/'))
        return true;
    const QStringView file = path.mid(path.lastIndexOf(u'/') + 1);
    qsizetype pageQuery = pageBare.indexOf(u'?');
    const QStringView pagePath = QStringView(pageBare).left(pageQuery < 0 ? pageBare.size() : pageQuery);
    const QStringView pageFile = pagePath.mid(pagePath.lastIndexOf(u'/') + 1);
    const QStringView stem = listStem(file);
    if (stem.isEmpty())
        return false; // 12.html: a chapter
    return stem.compare(listStem(pageFile), Qt::CaseInsensitive) == 0
        || (pageFile.isEmpty() && (stem.compare(u"list", Qt::CaseInsensitive) == 0 || stem.compare(u"default", Qt::CaseInsensitive) == 0));
}

// Whether a link's text says "the next page of this list".
bool isNextPageWord(QString text)
{
    // Arrows the entity reader leaves as written.
    text.remove(QStringLiteral("&raquo;")).remove(QStringLiteral("&rsaquo;")).remove(QStringLiteral("&rarr;"));
    if (text.size() > 12)
        return false;
    QString t;
    for (const QChar c : text) {
        if (c.isSpace() || c == u'\u3000' || c == u'<' || c == u'>' || c == u'\u00bb' || c == u'\u203a' || c == u'['
            || c == u']' || c == u'\u3010' || c == u'\u3011' || c == u'(' || c == u')' || c == u'\uff08' || c == u'\uff09'
            || (c >= u'\u2190' && c <= u'\u21ff'))
            continue;
        t += c.toLower();
    }
    static const QStringList words = {QStringLiteral("下一页"), QStringLiteral("下页"),  QStringLiteral("下一頁"),
                                      QStringLiteral("下頁"),   QStringLiteral("后页"),  QStringLiteral("後頁"),
                                      QStringLiteral("nextpage"), QStringLiteral("next"), QString()};
    // An arrow alone ("»", "›", ">") is the next page too: t is then empty.
    return words.contains(t) && (!t.isEmpty() || !text.trimmed().isEmpty());
}

// The part of a bare address before its path: the site, with its port.
QStringView originOf(QStringView bare)
{
    qsizetype end = bare.indexOf(u'/');
    const qsizetype query = bare.indexOf(u'?');
    if (end < 0 || (query >= 0 && query < end))
        end = query;
    return end < 0 ? bare : bare.left(end);
}

constexpr qsizetype kMaxLinkHtml = 1000;
constexpr qsizetype kMaxTag = 2000; // a longer <a ...> is no link of a list
constexpr qsizetype kMaxTitle = 200;

// The number a chapter's address ends in (12 of .../12.html), -1 for none.
qint64 trailingNumber(const QString &bare)
{
    qsizetype end = bare.size();
    const qsizetype dot = bare.lastIndexOf(u'.');
    if (dot > bare.lastIndexOf(u'/'))
        end = dot;
    qsizetype start = end;
    while (start > 0 && bare[start - 1].isDigit())
        --start;
    if (start == end || end - start > 15)
        return -1;
    return QStringView(bare).mid(start, end - start).toLongLong();
}

// Whether the chapters' numbers, where all have one, mostly fall.
bool fallingNumbers(const QStringList &links)
{
    if (links.size() < 3)
        return false;
    int falls = 0, rises = 0;
    qint64 before = trailingNumber(links.first());
    for (qsizetype i = 1; i < links.size(); ++i) {
        const qint64 n = trailingNumber(links[i]);
        if (n < 0 || before < 0)
            return false;
        (n < before ? falls : rises) += 1;
        before = n;
    }
    return falls > 2 * rises;
}

// The folder's own page (index.html, Default.shtml): the book, not a chapter.
bool isFolderIndex(const QString &page)
{
    static const QRegularExpression index(QStringLiteral("^(?:index|default)\\.[A-Za-z]+$"), QRegularExpression::CaseInsensitiveOption);
    return index.match(page).hasMatch();
}

// A key's 64-bit hash (FNV-1a over its UTF-16 units): the same in every
// run and every build, for the keys are kept in the store.
quint64 hashOf(QStringView key)
{
    quint64 h = 14695981039346656037ull;
    for (const QChar c : key) {
        h ^= c.unicode();
        h *= 1099511628211ull;
    }
    return h;
}

QString stripPageOfChapter(const QString &bare)
{
    // "?page=2" / "&page=2": the page parameter goes.
    static const QRegularExpression pageParameter(QStringLiteral("([?&])(?:page|p|pn)=\\d+(&|$)"),
                                                  QRegularExpression::CaseInsensitiveOption);
    QString s = bare;
    if (const auto m = pageParameter.match(s); m.hasMatch()) {
        const QString keep = m.captured(2).isEmpty() ? QString() : m.captured(1);
        s.replace(m.capturedStart(), m.capturedLength(), keep);
        if (s.endsWith(u'?') || s.endsWith(u'&'))
            s.chop(1);
        return s;
    }
    // "12_2.html", "12-2.html": the second page of 12.html.
    static const QRegularExpression pageSuffix(QStringLiteral("/(\\d+)[_-]\\d{1,3}(\\.[A-Za-z]+)$"));
    if (const auto m = pageSuffix.match(s); m.hasMatch())
        return s.left(m.capturedStart()) + u'/' + m.captured(1) + m.captured(2);
    return s;
}

} // namespace

namespace {

// Whether text is a scheme's name: a letter, then letters, digits, + - .
bool isSchemeName(QStringView text)
{
    if (text.isEmpty() || !(text[0].isLetter() && text[0].unicode() < 0x80))
        return false;
    return std::all_of(text.begin(), text.end(), [](QChar c) {
        return c.unicode() < 0x80 && (c.isLetterOrNumber() || c == u'+' || c == u'-' || c == u'.');
    });
}

QString bareOnce(QStringView v)
{
    const qsizetype hash = v.indexOf(u'#');
    if (hash >= 0)
        v = v.left(hash);
    QStringView scheme = u"http";
    const qsizetype mark = v.indexOf(u"://");
    if (mark >= 0 && mark < 10 && isSchemeName(v.left(mark))) {
        scheme = v.left(mark);
        v = v.mid(mark + 3);
    }
    // Most addresses are written as the browser writes them already.
    qsizetype host = 0;
    while (host < v.size() && isLowerHostChar(v[host]))
        ++host;
    if (host > 0 && (host == v.size() || v[host] == u'/') && isPlainPath(v.mid(host)))
        return v.toString();
    // Read as http whatever the scheme said, so that a key read again is
    // read the same way.
    const QUrl url(QStringLiteral("http://") + v.toString(), QUrl::TolerantMode);
    if (!url.isValid() || url.host().isEmpty())
        return v.toString();
    return keyOfUrl(url, scheme.compare(u"https", Qt::CaseInsensitive) == 0);
}

} // namespace

QString Bare(const QString &address)
{
    QString key = bareOnce(address);
    // A key is its own key. What an odd address gives may read otherwise
    // once more (a scheme-like start left in it): read until it stays.
    for (int i = 0; i < 4; ++i) {
        QString again = bareOnce(key);
        if (again == key)
            break;
        key = std::move(again);
    }
    return key;
}

TChapters Parse(const QString &html, const QString &pageUrl, const QString &book)
{
    const TResolver resolver(pageUrl);
    const QString pageBare = Bare(pageUrl);
    // The history's key as the links are written: the same book whatever
    // the address box showed (case of the host, port 80, characters escaped).
    const QString bookPage = book.contains(u'?') ? book : book + QStringLiteral("/1");
    const QString bookKey = BookKey::Split(QStringLiteral("http://") + Bare(QStringLiteral("http://") + bookPage)).book;
    struct TLink {
        QString bare, text;
    };
    QList<TLink> links;
    TChapters out;
    QHash<QString, qsizetype> last; // a link's last place among links
    const QStringView doc(html);
    // Each search has a window: the tag its '>', the link its text of at most
    // kMaxLinkHtml. Where one runs past its window the page goes on from
    // there, so that no character is read over and over.
    TNext nextOpen(doc, u"<", out.work), nextTagEnd(doc, u">", out.work);
    TNext nextClose(doc, u"</a", out.work, Qt::CaseInsensitive), nextLink(doc, u"<a", out.work, Qt::CaseInsensitive);
    for (qsizetype at = 0; (at = nextOpen.from(at)) >= 0;) {
        if (!isLinkOpen(doc, at)) {
            ++at;
            continue;
        }
        const qsizetype tagEnd = nextTagEnd.from(at + 2);
        if (tagEnd < 0)
            break;
        if (tagEnd - at > kMaxTag) {
            at += 2;
            continue;
        }
        // A link left open ends at the next one, and its text is never long.
        const qsizetype most = std::min(doc.size(), tagEnd + 1 + kMaxLinkHtml);
        qsizetype close = nextClose.from(tagEnd + 1);
        if (close < 0 || close > most)
            close = most;
        for (qsizetype next = nextLink.from(tagEnd + 1); next >= 0 && next < close; next = nextLink.from(next + 1)) {
            if (isLinkOpen(doc, next)) {
                close = next;
                break;
            }
        }
        const QStringView tag = doc.mid(at + 2, tagEnd - at - 2);
        const QStringView href = hrefIn(tag);
        const QStringView inner = doc.mid(tagEnd + 1, close - tagEnd - 1);
        out.work += tag.size() + inner.size();
        at = close;
        QString bare = resolver.bare(href);
        if (bare.isEmpty() || bare == pageBare)
            continue;
        if (out.nextPage.isEmpty() && inner.size() <= 200 && originOf(bare) == originOf(pageBare)
            && isNextPageWord(PlainText(inner))) {
            out.nextPage = bare;
            continue;
        }
        const QString whole = QStringLiteral("http://") + bare;
        const BookKey::TSplit split = BookKey::Split(whole);
        if (split.book != bookKey || split.page.isEmpty() || BookKey::IsBookAddress(whole) || isFolderIndex(split.page))
            continue;
        QString text = PlainText(inner).left(kMaxTitle);
        if (text.isEmpty() || isSiteCommand(text) || (isNumber(text) && isPageOfList(bare, pageBare)))
            continue;
        last.insert(bare, links.size());
        links.append({std::move(bare), std::move(text)});
    }
    out.links.reserve(last.size());
    QStringList titles;
    for (qsizetype i = 0; i < links.size(); ++i) {
        if (last.value(links[i].bare) == i) {
            out.links.append(links[i].bare);
            titles.append(links[i].text);
        }
    }
    // A page listing only the newest chapters, newest first (a book's page
    // often does): numbered addresses that fall tell it, and it is read
    // the other way round.
    if (fallingNumbers(out.links)) {
        std::reverse(out.links.begin(), out.links.end());
        std::reverse(titles.begin(), titles.end());
    }
    if (!titles.isEmpty())
        out.newestTitle = titles.last();
    out.titles = std::move(titles);
    return out;
}

QString ChapterOf(const QString &pageAddress)
{
    return stripPageOfChapter(Bare(pageAddress));
}

int NewAfter(const TChapters &list, const QString &placeAddress)
{
    const QString place = Bare(placeAddress);
    qsizetype at = list.links.lastIndexOf(place);
    if (at < 0) {
        const QString chapter = stripPageOfChapter(place);
        if (chapter != place)
            at = list.links.lastIndexOf(chapter);
    }
    return at < 0 ? -1 : int(list.links.size() - 1 - at);
}

quint64 KeyOf(const QString &bare)
{
    return hashOf(bare);
}

TKeys KeysOf(const QStringList &links)
{
    TKeys keys;
    keys.reserve(links.size());
    for (const QString &link : links)
        keys.append(hashOf(link));
    return keys;
}

TKept Keep(const TChapters &list)
{
    return {KeysOf(list.links), list.links.isEmpty() ? QString() : list.links.last(), list.newestTitle};
}

int NewAfter(const TKeys &keys, const QString &placeAddress)
{
    const QString place = Bare(placeAddress);
    qsizetype at = keys.lastIndexOf(hashOf(place));
    if (at < 0) {
        const QString chapter = stripPageOfChapter(place);
        if (chapter != place)
            at = keys.lastIndexOf(hashOf(chapter));
    }
    return at < 0 ? -1 : int(keys.size() - 1 - at);
}

} // namespace ContentsList
