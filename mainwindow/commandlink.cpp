/*
 * Turns an address into a TCommandLink. Only addresses starting with "rc:" in any letter case
 * count as commands. The rest of the address is tried first as "open_" followed by an address,
 * then against the exact keywords, then against the indexed keywords followed by digits. An "rc:"
 * address matching none of these is Unknown, and index() turns the digits into a number when
 * needed.
 */
#include "commandlink.h"

#include "lektoerror.h"

#include <array>

namespace {

// Only the letters A to Z are lowered, nothing else.
QString asciiLower(const QString &s)
{
    QString out = s;
    for (QChar &c : out)
        if (c >= QLatin1Char('A') && c <= QLatin1Char('Z'))
            c = QChar(c.unicode() + 32);
    return out;
}

bool allDigits(QStringView s)
{
    for (const QChar c : s)
        if (c < QLatin1Char('0') || c > QLatin1Char('9'))
            return false;
    return true;
}

struct Word {
    const char *keyword;
    TCommandKind kind;
};

// In the order they are tested.
constexpr std::array<Word, 9> kExact = {{
    {"clearbm", TCommandKind::ClearBm},
    {"readme", TCommandKind::ReadMe},
    {"gostart", TCommandKind::GoStart},
    {"xweiyue", TCommandKind::xWeiyue},
    {"xyiyue", TCommandKind::xYiyue},
    {"weiyuetiqian", TCommandKind::Weiyuetiqian},
    {"gengxin", TCommandKind::CheckNewChapters},
    {"readingsettings", TCommandKind::ReadingSettings},
    {"clearbooks", TCommandKind::ClearBooks},
}};
constexpr std::array<Word, 8> kIndexed = {{
    {"del", TCommandKind::Del},
    {"l2del", TCommandKind::L2Del},
    {"yangfei", TCommandKind::Yangfei},
    {"jianzhu", TCommandKind::Jianzhu},
    {"fjianzhu", TCommandKind::FJianzhu},
    {"yiyue", TCommandKind::Yiyue},
    {"fyiyue", TCommandKind::FYiyue},
    {"shuqian", TCommandKind::Shuqian},
}};

} // namespace

int TCommandLink::index() const
{
    // The parser only stores ASCII digits, so this fails only when the number overflows an int,
    // e.g. "del99999999999".
    bool ok = false;
    const int n = digits.toInt(&ok, 10);
    if (!ok)
        throw ELektoError(QStringLiteral("“%1”不是有效的整数值").arg(digits));
    return n;
}

TCommandLink ParseCommandLink(const QString &url)
{
    TCommandLink link;
    // Keywords are matched on the lowered copy, while Open takes its address from the original
    // url.
    const QString lowered = asciiLower(url);
    if (!lowered.startsWith(QLatin1String("rc:")))
        return link;
    link.kind = TCommandKind::Unknown;
    const QString text = lowered.mid(3);

    const QLatin1String open("open_");
    // "rc:open_" with nothing after it is not Open; it falls through and ends as Unknown.
    if (text.size() > open.size() && text.startsWith(open)) {
        link.kind = TCommandKind::Open;
        // Offset 3 + 5 skips "rc:" and "open_" in the original, so "RC:Open_Foo" gives "Foo".
        link.address = url.mid(3 + open.size());
        return link;
    }
    for (const auto &w : kExact) {
        if (text == QLatin1String(w.keyword)) {
            link.kind = w.kind;
            return link;
        }
    }
    for (const auto &w : kIndexed) {
        const QLatin1String key(w.keyword);
        // "del12" gives Del with digits "12"; "del" or "del1x" matches nothing.
        if (text.size() > key.size() && text.startsWith(key) && allDigits(QStringView(text).mid(key.size()))) {
            link.kind = w.kind;
            link.digits = text.mid(key.size());
            return link;
        }
    }
    return link;
}
