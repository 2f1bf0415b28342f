// A contents page's text: its bytes read in the charset it has, the
// entities of its links and attributes, and what it says of its book.
#include "contentslist.h"
#include "contentstext.h"

#include "textcodec.h"

#include <QtCore/QRegularExpression>

#include <iconv.h>

#include <algorithm>
#include <cerrno>

namespace ContentsList {

namespace {

// The charset named after "charset=" in text (a header, or the page's head).
QByteArray charsetIn(QByteArrayView text)
{
    const QByteArray lower = text.toByteArray().toLower();
    const qsizetype at = lower.indexOf("charset=");
    if (at < 0)
        return {};
    qsizetype i = at + 8;
    while (i < lower.size() && (lower[i] == '"' || lower[i] == '\'' || lower[i] == ' '))
        ++i;
    qsizetype end = i;
    while (end < lower.size() && (QChar::isLetterOrNumber(uchar(lower[end])) || lower[end] == '-' || lower[end] == '_'))
        ++end;
    return lower.mid(i, end - i);
}

// The iconv name for a charset we read; empty for UTF-8 and for what we do not know.
QByteArray iconvName(const QByteArray &charset)
{
    // GB18030 is a superset of GBK and GB2312: what a site declares as either
    // is read right, and so is the odd character it sends beyond them.
    if (charset == "gbk" || charset == "gb2312" || charset == "gb18030" || charset == "x-gbk" || charset == "cp936")
        return "GB18030";
    if (charset == "big5" || charset == "big5-hkscs" || charset == "x-x-big5")
        return "BIG5-HKSCS";
    return {};
}

QString withIconv(QByteArrayView body, const char *from)
{
    const iconv_t cd = iconv_open("UTF-16LE", from);
    if (cd == iconv_t(-1))
        return QString::fromUtf8(body);
    QString out(body.size() + 1, Qt::Uninitialized);
    char *in = const_cast<char *>(body.data());
    size_t inLeft = size_t(body.size());
    char *outPtr = reinterpret_cast<char *>(out.data());
    size_t outLeft = size_t(out.size()) * 2;
    while (inLeft > 0) {
        if (iconv(cd, &in, &inLeft, &outPtr, &outLeft) != size_t(-1))
            break;
        // No byte gives more than one unit, so the room cannot run out.
        if (errno == E2BIG)
            break;
        // A byte that begins no character of the charset: one replacement, and on.
        if (outLeft < 2)
            break;
        *reinterpret_cast<char16_t *>(outPtr) = u'\uFFFD';
        outPtr += 2;
        outLeft -= 2;
        ++in;
        --inLeft;
    }
    iconv_close(cd);
    out.truncate((outPtr - reinterpret_cast<char *>(out.data())) / 2);
    return out;
}

// The character an entity at text[at] ('&') stands for, and where it ends
// (its ';'); 0 when it is no entity these pages use.
char32_t entityAt(QStringView text, qsizetype at, qsizetype &semi)
{
    // Looked for nearby only: a page of bare ampersands must not make every
    // one of them search the rest of the text.
    semi = text.left(std::min(text.size(), at + 10)).indexOf(u';', at);
    if (semi <= at + 1)
        return 0;
    const QStringView name = text.mid(at + 1, semi - at - 1);
    if (name == u"amp")
        return U'&';
    if (name == u"lt")
        return U'<';
    if (name == u"gt")
        return U'>';
    if (name == u"quot")
        return U'"';
    if (name == u"apos")
        return U'\'';
    if (name == u"nbsp")
        return U' ';
    if (name.startsWith(u'#')) {
        bool ok = false;
        const uint code = name.startsWith(u"#x") || name.startsWith(u"#X") ? name.mid(2).toUInt(&ok, 16) : name.mid(1).toUInt(&ok);
        // Surrogates alone are no character.
        if (ok && code > 0 && code <= 0x10FFFF && (code < 0xD800 || code > 0xDFFF))
            return char32_t(code);
    }
    return 0;
}

void appendCode(QString &out, char32_t code)
{
    if (code < 0x10000) {
        out += QChar(char16_t(code));
    } else {
        const char32_t ucs4[1] = {code};
        out += QString::fromUcs4(ucs4, 1);
    }
}

} // namespace

QString PlainText(QStringView html)
{
    QString text;
    text.reserve(html.size());
    bool inTag = false;
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html[i];
        if (inTag) {
            inTag = c != u'>';
            continue;
        }
        if (c == u'<') {
            inTag = true;
            continue;
        }
        if (c == u'&') {
            qsizetype semi = -1;
            if (const char32_t code = entityAt(html, i, semi)) {
                appendCode(text, code);
                i = semi;
                continue;
            }
        }
        text += c;
    }
    return text.simplified();
}

QString AttributeValue(QStringView raw)
{
    if (!raw.contains(u'&'))
        return raw.toString();
    QString value;
    value.reserve(raw.size());
    for (qsizetype i = 0; i < raw.size(); ++i) {
        if (raw[i] == u'&') {
            qsizetype semi = -1;
            if (const char32_t code = entityAt(raw, i, semi)) {
                appendCode(value, code);
                i = semi;
                continue;
            }
        }
        value += raw[i];
    }
    return value;
}

QString Decode(QByteArrayView body, const QByteArray &contentType)
{
    QByteArray charset = charsetIn(contentType);
    if (charset.isEmpty())
        charset = charsetIn(body.first(std::min<qsizetype>(body.size(), 4096)));
    if (charset == "utf-8" || charset == "utf8")
        return QString::fromUtf8(body);
    if (const QByteArray name = iconvName(charset); !name.isEmpty())
        return withIconv(body, name.constData());
    return TextGuess::IsUtf8Text(body) ? QString::fromUtf8(body) : withIconv(body, "GB18030");
}

TBookInfo BookInfo(const QString &html)
{
    // The head and the page's first part say it; the rest is the list.
    const QString head = html.left(256 * 1024);
    TBookInfo info;
    auto clean = [](QString s) {
        s = PlainText(s);
        return s.left(100).trimmed();
    };
    static const QRegularExpression metaName(
        QStringLiteral("<meta[^>]{0,200}?(?:property|name)\\s*=\\s*[\"']?og:novel:book_name[\"']?[^>]{0,200}?content\\s*=\\s*[\"']([^\"'<>]{1,200})"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression metaAuthor(
        QStringLiteral("<meta[^>]{0,200}?(?:property|name)\\s*=\\s*[\"']?(?:og:novel:author|author)[\"']?[^>]{0,200}?content\\s*=\\s*[\"']([^\"'<>]{1,100})"),
        QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression heading(QStringLiteral("<h1[^>]{0,300}>([\\s\\S]{1,400}?)</h1"),
                                            QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression title(QStringLiteral("<title[^>]{0,100}>([^<]{1,300})</title"),
                                          QRegularExpression::CaseInsensitiveOption);
    static const QRegularExpression authorLine(
        QStringLiteral("作(?:\\s|&nbsp;|\u3000){0,6}者(?:\\s|&nbsp;|\u3000){0,3}[：:](?:\\s|&nbsp;|\u3000|<[^>]{0,200}>){0,6}([^<\\s/|，,（(【\\[]{1,30})"));
    if (const auto m = metaName.match(head); m.hasMatch())
        info.title = clean(m.captured(1));
    // What sites write after a book's name in its heading and title.
    static const QRegularExpression tail(
        QStringLiteral("\\s*(?:最新章节|全文阅读|全文免费阅读|免费阅读|小说在线阅读|在线阅读|章节目录|章节列表|目录|无弹窗|TXT下载).*$"));
    if (info.title.isEmpty()) {
        if (const auto m = heading.match(head); m.hasMatch())
            info.title = clean(m.captured(1)).remove(tail);
    }
    if (info.title.isEmpty()) {
        if (const auto m = title.match(head); m.hasMatch()) {
            static const QRegularExpression split(QStringLiteral("\\s*[-_|–—,，]\\s*"));
            info.title = clean(m.captured(1)).split(split, Qt::SkipEmptyParts).value(0).remove(tail);
        }
    }
    if (const auto m = metaAuthor.match(head); m.hasMatch())
        info.author = clean(m.captured(1));
    if (info.author.isEmpty()) {
        if (const auto m = authorLine.match(head); m.hasMatch())
            info.author = clean(m.captured(1));
    }
    // 《书名》 as the heading writes it is the name within.
    if (info.title.startsWith(u'《') && info.title.endsWith(u'》'))
        info.title = info.title.mid(1, info.title.size() - 2);
    return info;
}

} // namespace ContentsList
