/*
 * Cuts paragraphs into sentences given as offsets into them, with no text copied. Split walks each
 * paragraph, ending a piece at a line break or after a run of ending marks and the closing marks
 * that follow; add trims each piece, cuts one longer than the limit, and drops it when Speakable
 * finds no letter or digit in it.
 */
#include "sentences.h"

namespace Speech {
namespace {

bool ends(QChar c)
{
    switch (c.unicode()) {
    case u'。': case u'！': case u'？': case u'!': case u'?': case u'；': case u';': case u'…': case u'．':
        return true;
    default:
        return false;
    }
}

bool closes(QChar c)
{
    switch (c.unicode()) {
    case u'”': case u'’': case u'」': case u'』': case u'）': case u')': case u'】': case u'》': case u'〉':
    case u'"': case u'\'':
        return true;
    default:
        return false;
    }
}

bool pauses(QChar c)
{
    switch (c.unicode()) {
    case u'，': case u',': case u'、': case u'：': case u':': case u'—':
        return true;
    default:
        return false;
    }
}

bool blank(QChar c)
{
    return c.isSpace() || c.unicode() == 0x3000 || c.unicode() == 0xa0;
}

// One piece [from, to) of a paragraph, trimmed, cut again where it is too long.
void add(QList<TSentence> &out, int paragraph, const QString &text, int from, int to, int most)
{
    while (from < to && blank(text[from]))
        ++from;
    while (to > from && blank(text[to - 1]))
        --to;
    while (to - from > most) {
        int cut = -1;
        // The search runs back from the last allowed unit to just above a third of most, so a head
        // keeps at least most/3 units: with most 120 and from 0, i runs 119 down to 41, and a
        // comma at 90 cuts at 91.
        for (int i = from + most - 1; i > from + most / 3; --i)
            if (pauses(text[i])) {
                cut = i + 1;
                break;
            }
        if (cut < 0) {
            cut = from + most;
            // Never between the halves of a surrogate pair.
            if (text[cut - 1].isHighSurrogate())
                --cut;
        }
        // The head is at most most long, so this call only trims it and tests Speakable.
        add(out, paragraph, text, from, cut, most);
        from = cut;
        while (from < to && blank(text[from]))
            ++from;
    }
    if (to > from && Speakable(QStringView(text).mid(from, to - from)))
        out.append({paragraph, from, to - from});
}

} // namespace

bool Speakable(QStringView text)
{
    for (int i = 0; i < text.size(); ++i) {
        // A surrogate pair is read as one code point, so a letter outside the basic plane counts;
        // a lone high surrogate at the end is tested as it stands.
        const char32_t c = text[i].isHighSurrogate() && i + 1 < text.size()
            ? QChar::surrogateToUcs4(text[i], text[i + 1]) : char32_t(text[i].unicode());
        if (QChar::isLetterOrNumber(c))
            return true;
    }
    return false;
}

QList<TSentence> Split(const QStringList &paragraphs, int mostChars)
{
    // A floor of 8 keeps the search for a pause and the hard cut meaningful: mostChars 0 works as
    // 8.
    const int most = std::max(8, mostChars);
    QList<TSentence> out;
    for (int p = 0; p < paragraphs.size(); ++p) {
        const QString &text = paragraphs[p];
        const int n = text.size();
        int from = 0, i = 0;
        while (i < n) {
            const QChar c = text[i];
            // The break itself is in no piece; "\r\n" yields an empty piece between them, which
            // add drops.
            if (c == u'\n' || c == u'\r') {
                add(out, p, text, from, i, most);
                from = ++i;
                continue;
            }
            if (!ends(c)) {
                ++i;
                continue;
            }
            while (i < n && ends(text[i]))
                ++i;
            // In "好！”他说" the piece ends after ”, so the closing quote is read with its sentence.
            while (i < n && (closes(text[i]) || ends(text[i])))
                ++i;
            add(out, p, text, from, i, most);
            from = i;
        }
        // An empty paragraph yields no sentence.
        add(out, p, text, from, n, most);
    }
    return out;
}

} // namespace Speech
