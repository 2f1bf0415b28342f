#include "boundedregex.h"

#define PCRE2_CODE_UNIT_WIDTH 16
#include <pcre2.h>

namespace {

pcre2_code_16 *code(void *p)
{
    return static_cast<pcre2_code_16 *>(p);
}

QString message(int error)
{
    PCRE2_UCHAR16 buffer[256];
    const int n = pcre2_get_error_message_16(error, buffer, sizeof buffer / sizeof *buffer);
    return n > 0 ? QString::fromUtf16(reinterpret_cast<const char16_t *>(buffer), n) : QString::number(error);
}

// A match data block for one call: rules are few and short-lived in use.
struct TMatch {
    pcre2_match_data_16 *data;
    explicit TMatch(void *c) : data(pcre2_match_data_create_from_pattern_16(code(c), nullptr)) {}
    ~TMatch() { pcre2_match_data_free_16(data); }
};

// PCRE refuses a subject with a lone surrogate (a site that cut an emoji in
// half) as an error, not as "no match". Matched instead with U+FFFD in its
// place: one code unit for one, so every offset holds for the text itself.
QString wholeCharacters(const QString &text)
{
    QString out;
    for (qsizetype i = 0; i < text.size(); ++i) {
        const QChar c = text.at(i);
        if (!c.isSurrogate())
            continue;
        if (c.isHighSurrogate() && i + 1 < text.size() && text.at(i + 1).isLowSurrogate()) {
            ++i;
            continue;
        }
        if (out.isNull())
            out = text;
        out[i] = QChar::ReplacementCharacter;
    }
    return out.isNull() ? text : out;
}

} // namespace

TBoundedRegex::TBoundedRegex(const QString &pattern)
{
    int error = 0;
    PCRE2_SIZE offset = 0;
    FCode = pcre2_compile_16(reinterpret_cast<PCRE2_SPTR16>(pattern.utf16()), PCRE2_SIZE(pattern.size()),
                             PCRE2_UTF | PCRE2_UCP, &error, &offset, nullptr);
    if (!FCode) {
        FError = message(error);
        FErrorOffset = int(offset);
        return;
    }
    auto *context = pcre2_match_context_create_16(nullptr);
    pcre2_set_match_limit_16(context, kMatchLimit);
    pcre2_set_depth_limit_16(context, kDepthLimit);
    FContext = context;
}

TBoundedRegex::~TBoundedRegex()
{
    pcre2_match_context_free_16(static_cast<pcre2_match_context_16 *>(FContext));
    pcre2_code_free_16(code(FCode));
}

TBoundedRegex::TResult TBoundedRegex::matches(const QString &text) const
{
    if (!FCode)
        return TResult::NoMatch;
    TMatch m(FCode);
    const QString subject = wholeCharacters(text);
    const int rc = pcre2_match_16(code(FCode), reinterpret_cast<PCRE2_SPTR16>(subject.utf16()), PCRE2_SIZE(subject.size()),
                                  0, 0, m.data, static_cast<pcre2_match_context_16 *>(FContext));
    if (rc >= 0)
        return TResult::Removed;
    if (rc == PCRE2_ERROR_NOMATCH)
        return TResult::NoMatch;
    FGaveUp = true;
    return TResult::Limit;
}

TBoundedRegex::TResult TBoundedRegex::removeAll(QString &text) const
{
    if (!FCode)
        return TResult::NoMatch;
    TMatch m(FCode);
    const QString whole = wholeCharacters(text);
    const auto *subject = reinterpret_cast<PCRE2_SPTR16>(whole.utf16());
    const auto length = PCRE2_SIZE(whole.size());
    QString out;
    PCRE2_SIZE kept = 0, at = 0;
    uint32_t options = 0;
    bool removed = false;
    while (at <= length) {
        const int rc = pcre2_match_16(code(FCode), subject, length, at, options, m.data,
                                      static_cast<pcre2_match_context_16 *>(FContext));
        if (rc == PCRE2_ERROR_NOMATCH) {
            if (options == 0)
                break;
            // Only the empty match here: the search goes on past it, a
            // whole character at a time.
            options = 0;
            at += (at + 1 < length && QChar::isHighSurrogate(whole.at(qsizetype(at)).unicode())
                   && QChar::isLowSurrogate(whole.at(qsizetype(at) + 1).unicode()))
                ? 2
                : 1;
            continue;
        }
        if (rc < 0) {
            FGaveUp = true; // a match limit, or anything else PCRE gave up on
            return TResult::Limit;
        }
        const PCRE2_SIZE *ovector = pcre2_get_ovector_pointer_16(m.data);
        const PCRE2_SIZE start = ovector[0], end = ovector[1];
        if (end <= start) {
            // An empty match takes nothing, but a longer one may start at
            // the same place ("(?=x)|x"): it is asked for there first, as
            // Qt's own global matching does.
            at = start;
            options = PCRE2_NOTEMPTY_ATSTART | PCRE2_ANCHORED;
            continue;
        }
        out += QStringView(text).mid(qsizetype(kept), qsizetype(start - kept));
        kept = at = end;
        options = 0;
        removed = true;
    }
    if (!removed)
        return TResult::NoMatch;
    out += QStringView(text).mid(qsizetype(kept));
    text = out;
    return TResult::Removed;
}
