/*
 * Holds the engine-free half of the reading view: theme and font names, the style's clamping and
 * its settings, the advert rules and the line cleaning they do, and the reading of the page
 * script's chapter answer. Built-in rules are compiled once into QRegularExpression; the reader's
 * slash rules go to TBoundedRegex, which can give up, and plain rules become escaped expressions.
 * CleanLine normalises spaces, then runs the built-in rules, then the reader's, and the built-in
 * ones again if a reader's rule took text. Last, it drops a line a rule has reduced to
 * punctuation.
 */
#include "readingtext.h"

#include <QtCore/QSettings>

#include <algorithm>
#include <cmath>

namespace Reading {
namespace {

// The adverts sites put into a chapter's text as lines of their own or at a
// line's end. Each takes the advert, its address with it, and nothing of
// the story around it.
const char *const kBuiltIn[] = {
    // 请记住本站域名：xxx.com / 请记住本书首发域名：xxx。/ 天才一秒记住本站地址：[xxx]
    R"(/(?:天才)?(?:一秒)?(?:请您?)?(?:一秒)?记住本(?:站|书首发|书)?(?:的)?(?:域名|网址|地址)\s*[:：]?\s*[\[【(（]?\s*[A-Za-z0-9.:/_\-]*\s*[\]】)）]?\s*[。.！!]?/)",
    // 最新网址：xxx.com
    R"(/(?:本站)?最新(?:网址|地址|域名)\s*[:：]\s*[A-Za-z0-9.:/_\-]*\s*[。.！!]?/)",
    // 手机用户请浏览m.xxx.com阅读，更优质的阅读体验。
    R"(/手机用户请(?:浏览|访问|到)\s*[A-Za-z0-9.:/_\-]+\s*阅读(?:[，,]?[^。！!\n]{0,20}[。！!])?/)",
    // 一秒记住【某某阁 www.xxx.com】，精彩小说无弹窗免费阅读！
    // The site's name comes in brackets, or its address alone: a story's
    // "一秒记住了那张脸" is no advert.
    R"(/(?:天才)?一秒记住(?:\s*[【\[(（「『][^】\]）)」』\n]{0,40}[】\]）)」』]|\s*[:：]?\s*(?:https?://)?(?:[A-Za-z0-9-]+\.)+[A-Za-z]{2,6}/?)\s*[，,]?\s*(?:[^。！!\n]{0,30}(?:无弹窗|免费阅读|精彩小说|小说阅读)[^。！!\n]{0,20})?[。.！!]?/)",
    // 某某阁 www.xxx.com 最快更新<书名>最新章节！
    // (the site's name taken from the line's start or a sentence's end only)
    R"(/(?:(?<=^|[。！!，,？?])[^\s。！!，,？?]{1,12}\s*)?(?:(?:https?://)?(?:[A-Za-z0-9-]+\.)+[A-Za-z]{2,6}\s*)?最快更新[^。！!\n]{0,40}最新章节\s*[！!。.]?/)",
    // 作者：某某 更新时间：2017-06-15 23:00 字数：5018 (the page's spans in one line)
    R"(/^作者[:：]\s*\S{1,30}?\s*(?:\S{0,12}\s*)?更新时间[:：]\s*[0-9０-９][0-9０-９\-/年月日: ]{5,25}(?:\s*字数[:：]\s*[0-9,，]+字?)?\s*$/)",
    // 本章未完，请点击下一页继续阅读
    R"(/[（(]?本章未完[，,]?\s*请点击下一页继续阅读[。！!]?[)）]?/)",
    // A line that is only an address.
    R"(/^\s*(?:https?://)?(?:[A-Za-z0-9-]+\.)+(?:com|net|org|cc|tw|la|info|me|co|cn|xyz|io|top|vip|so|org\.cn|com\.cn)(?::\d+)?(?:/\S*)?\s*$/)",
};

// The characters a cleaned line may consist of and still be dropped: whitespace, no-break and
// ideographic space, and Chinese and Latin punctuation. It is written for use inside a character
// class, hence the escaped hyphen and brackets.
const QString kPunctuation = QStringLiteral("\\s\\x{00a0}\\x{3000}，。、；：？！…—·,.;:?!\\-_()（）\\[\\]【】《》<>\"'“”‘’");

// A rule as written: /.../ is a regular expression, anything else plain text.
std::optional<TRule> compile(const QString &written, QString *error)
{
    QRegularExpression re;
    // Only a rule of two or more characters between slashes is an expression: "/" alone is plain
    // text, while "//" gives an empty pattern, which the check below turns down.
    if (written.size() >= 2 && written.startsWith(QLatin1Char('/')) && written.endsWith(QLatin1Char('/')))
        re.setPattern(written.mid(1, written.size() - 2));
    else
        re.setPattern(QRegularExpression::escape(written));
    re.setPatternOptions(QRegularExpression::UseUnicodePropertiesOption);
    if (!re.isValid()) {
        // The error sink is optional: BuiltIn passes none, and a built-in that fails is simply not
        // in its list. The offset is shown counted from 1.
        if (error)
            *error = re.errorString() + QStringLiteral("（第%1个字符）").arg(re.patternErrorOffset() + 1);
        return std::nullopt;
    }
    // Only slash rules are tested here: a plain rule is escaped text, and the empty lines that
    // would give an empty one are skipped before compiling.
    if (re.match(QString()).hasMatch() && written.startsWith(QLatin1Char('/'))) {
        // A rule that matches nothing at all would match everywhere: no text
        // would be taken, but it says nothing either.
        if (error)
            *error = QStringLiteral("规则可以匹配空文字");
        return std::nullopt;
    }
    return TRule{written, re, {}, 0};
}

// A rule of the reader's: a regular expression runs under match limits.
std::optional<TRule> compileUser(const QString &written, int line, QString *error)
{
    if (written.size() < 2 || !written.startsWith(QLatin1Char('/')) || !written.endsWith(QLatin1Char('/'))) {
        auto plain = compile(written, error);
        if (plain)
            plain->line = line;
        return plain;
    }
    // The reader's slash rules go to bounded and never to pattern, so CleanLine tells the two
    // kinds apart by whether bounded is set.
    auto re = std::make_shared<const TBoundedRegex>(written.mid(1, written.size() - 2));
    if (!re->isValid()) {
        *error = re->errorString() + QStringLiteral("（第%1个字符）").arg(re->errorOffset() + 1);
        return std::nullopt;
    }
    // Any result but NoMatch on the empty string turns the rule down, a give-up included.
    if (re->matches(QString()) != TBoundedRegex::TResult::NoMatch) {
        *error = QStringLiteral("规则可以匹配空文字");
        return std::nullopt;
    }
    TRule rule;
    rule.source = written;
    rule.bounded = std::move(re);
    rule.line = line;
    return rule;
}

// For stored numbers: text that is no number, or an infinite or NaN value, yields the fallback.
double number(const QVariant &v, double fallback)
{
    bool ok = false;
    const double d = v.toDouble(&ok);
    return ok && std::isfinite(d) ? d : fallback;
}

} // namespace

QString ThemeName(TTheme theme)
{
    switch (theme) {
    case TTheme::Day: return QStringLiteral("白天");
    case TTheme::EyeCare: return QStringLiteral("护眼");
    case TTheme::Sepia: return QStringLiteral("羊皮纸");
    case TTheme::Night: return QStringLiteral("夜间");
    }
    return {};
}

TTheme NextTheme(TTheme theme)
{
    // Wraps after the last theme: Night, 3, gives (3 + 1) % 4 = 0, which is Day.
    return TTheme((int(theme) + 1) % kThemeCount);
}

QString FontName(TFontFace face)
{
    switch (face) {
    case TFontFace::Serif: return QStringLiteral("宋体（衬线）");
    case TFontFace::Sans: return QStringLiteral("黑体（无衬线）");
    case TFontFace::Kai: return QStringLiteral("楷体");
    }
    return {};
}

TStyle TStyle::clamped() const
{
    TStyle s = *this;
    const TStyle d;
    // A theme or font read from a stored integer may lie outside the enum; such a value takes the
    // default rather than the nearest one.
    if (int(s.theme) < 0 || int(s.theme) >= kThemeCount)
        s.theme = d.theme;
    if (int(s.font) < 0 || int(s.font) > int(TFontFace::Kai))
        s.font = d.font;
    // Numbers go to the nearest bound: a fontPx of 50 becomes 40, and a width of 10 becomes 24. A
    // lineHeight or paragraphSpacing that is not finite takes the default.
    s.fontPx = std::clamp(s.fontPx, kMinFontPx, kMaxFontPx);
    s.widthChars = std::clamp(s.widthChars, kMinWidth, kMaxWidth);
    s.lineHeight = std::isfinite(s.lineHeight) ? std::clamp(s.lineHeight, kMinLineHeight, kMaxLineHeight) : d.lineHeight;
    s.paragraphSpacing =
        std::isfinite(s.paragraphSpacing) ? std::clamp(s.paragraphSpacing, 0.0, kMaxParagraphSpacing) : d.paragraphSpacing;
    // Tenths are all a reader sets; a stored 1.8999999 reads back as 1.9.
    s.lineHeight = std::round(s.lineHeight * 10) / 10;
    s.paragraphSpacing = std::round(s.paragraphSpacing * 10) / 10;
    return s;
}

TSettings TSettings::Load(QSettings &settings)
{
    TSettings out;
    const TStyle d;
    settings.beginGroup(QStringLiteral("reading"));
    out.enabled = settings.value(QStringLiteral("enabled"), false).toBool();
    TStyle &s = out.style;
    s.theme = TTheme(settings.value(QStringLiteral("theme"), int(d.theme)).toInt());
    s.font = TFontFace(settings.value(QStringLiteral("font"), int(d.font)).toInt());
    s.fontPx = settings.value(QStringLiteral("fontPx"), d.fontPx).toInt();
    // A stored value that is no integer reads as 0. It is treated as missing and takes the default
    // 20, instead of being clamped up to 12.
    if (s.fontPx == 0)
        s.fontPx = d.fontPx;
    s.widthChars = settings.value(QStringLiteral("width"), d.widthChars).toInt();
    if (s.widthChars == 0)
        s.widthChars = d.widthChars;
    s.lineHeight = number(settings.value(QStringLiteral("lineHeight"), d.lineHeight), d.lineHeight);
    s.paragraphSpacing = number(settings.value(QStringLiteral("paragraphSpacing"), d.paragraphSpacing), d.paragraphSpacing);
    out.convert = Chinese::ConvertFromKey(settings.value(QStringLiteral("convert")).toString());
    settings.endGroup();
    // Clamped once all values are read, so the settings handed back are within TStyle's ranges
    // whatever the file says.
    s = s.clamped();
    return out;
}

void TSettings::Save(QSettings &settings) const
{
    const TStyle s = style.clamped();
    settings.beginGroup(QStringLiteral("reading"));
    settings.setValue(QStringLiteral("enabled"), enabled);
    settings.setValue(QStringLiteral("theme"), int(s.theme));
    settings.setValue(QStringLiteral("font"), int(s.font));
    settings.setValue(QStringLiteral("fontPx"), s.fontPx);
    settings.setValue(QStringLiteral("width"), s.widthChars);
    settings.setValue(QStringLiteral("lineHeight"), s.lineHeight);
    settings.setValue(QStringLiteral("paragraphSpacing"), s.paragraphSpacing);
    settings.setValue(QStringLiteral("convert"), Chinese::ConvertKey(convert));
    settings.endGroup();
}

TRules::TRules() = default;

const QList<TRule> &TRules::BuiltIn()
{
    static const QList<TRule> rules = [] {
        QList<TRule> out;
        for (const char *r : kBuiltIn)
            if (auto rule = compile(QString::fromUtf8(r), nullptr))
                out << *rule;
        return out;
    }();
    return rules;
}

void TRules::SetUserRules(const QString &text)
{
    FUser.clear();
    FErrors.clear();
    const QStringList lines = text.split(QLatin1Char('\n'));
    for (int i = 0; i < lines.size(); ++i) {
        QString line = lines[i];
        // Files saved with CRLF line ends would otherwise keep a carriage return at the end of
        // each rule.
        if (line.endsWith(QLatin1Char('\r')))
            line.chop(1);
        if (i == 0 && line.startsWith(QChar(0xfeff)))
            line.remove(0, 1);
        // Only a "#" in the very first column makes a comment: an indented "#" line is compiled as
        // a rule.
        if (line.trimmed().isEmpty() || line.startsWith(QLatin1Char('#')))
            continue;
        QString error;
        if (auto rule = compileUser(line, i + 1, &error))
            FUser << *rule;
        else
            FErrors << TRuleError{i + 1, line, error};
    }
}

QList<TRuleError> TRules::TakeGivenUp() const
{
    QList<TRuleError> out;
    for (const TRule &r : FUser)
        if (r.bounded && r.bounded->takeGiveUpNews())
            out << TRuleError{r.line, r.source, QStringLiteral("匹配过于费时（回溯过多），已停用")};
    return out;
}

QString TRules::FileTemplate()
{
    return QStringLiteral(
        "# Lekto 阅读视图的广告过滤规则：每行一条。\n"
        "# 普通文字：章节正文中出现这段文字的地方都会删去。\n"
        "# 两个斜杠之间的文字是正则表达式，例如：/本站最新网址[:：]\\S+/\n"
        "# 每条规则只删去它匹配到的文字，行里其余的字留下；删去后只剩标点、空白或网址的行整行删去。\n"
        "# 要删去整行，请用正则表达式写出整行，例如：/^.*本站.*$/\n"
        "# 以 # 开头的行是说明，不起作用。\n");
}

QString TRules::CleanLine(const QString &line) const
{
    static const QRegularExpression spaces(QStringLiteral("[\\s\\x{00a0}\\x{3000}\\x{200b}\\x{feff}]+"));
    // Drops a single space that has a CJK character, full-width form or CJK punctuation on both
    // sides: "他 说" becomes "他说", while "the end" keeps its space.
    static const QRegularExpression betweenCjk(
        QStringLiteral("(?<=[\\x{2e80}-\\x{9fff}\\x{f900}-\\x{faff}\\x{ff00}-\\x{ffef}\\x{3000}-\\x{303f}]) "
                       "(?=[\\x{2e80}-\\x{9fff}\\x{f900}-\\x{faff}\\x{ff00}-\\x{ffef}\\x{3000}-\\x{303f}])"));
    static const QRegularExpression nothingLeft(QStringLiteral("^[") + kPunctuation + QStringLiteral("]*$"));
    QString s = line;
    s.replace(spaces, QStringLiteral(" "));
    s = s.trimmed();
    s.replace(betweenCjk, QString());
    // A line of nothing but spaces goes before any rule runs.
    if (s.isEmpty())
        return {};
    bool took = false;
    bool readerTook = false;
    const auto apply = [&](const QList<TRule> &list) {
        bool any = false;
        for (const TRule &r : list) {
            if (r.bounded) {
                // A bounded rule that has given up is skipped from then on; it counts as taking
                // only when it reports Removed.
                if (!r.bounded->gaveUp() && r.bounded->removeAll(s) == TBoundedRegex::TResult::Removed)
                    any = true;
                continue;
            }
            if (!r.pattern.match(s).hasMatch())
                continue;
            s.remove(r.pattern);
            any = true;
        }
        return any;
    };
    took = apply(BuiltIn());
    readerTook = apply(FUser);
    // What a reader's rule leaves may be site text alone (the address after
    // the site's name): the built-in rules look at it once more.
    if (readerTook) {
        took = true;
        s = s.trimmed();
        apply(BuiltIn());
    }
    // A line no rule touched is kept as it is, even if it is only punctuation: "……" stays as a
    // line of its own, while an advert whose removal leaves "（）" goes.
    if (took) {
        s = s.trimmed();
        if (nothingLeft.match(s).hasMatch())
            return {};
    }
    return s;
}

QStringList TRules::Clean(const QStringList &lines) const
{
    QStringList out;
    out.reserve(lines.size());
    for (const QString &line : lines)
        if (QString s = CleanLine(line); !s.isEmpty())
            out << s;
    return out;
}

TChapter TChapter::FromAnswer(const QVariant &answer)
{
    TChapter c;
    const QVariantList a = answer.toList();
    // Any answer that is not a nine-item list gives a default chapter, with found false and no
    // neighbours.
    if (a.size() != 9)
        return c;
    const QString state = a[0].toString();
    c.already = state == QLatin1String("shown");
    c.found = c.already || state == QLatin1String("found");
    c.title = a[1].toString().simplified();
    c.lines = a[2].toStringList();
    c.chars = a[3].toInt();
    // Only http and https survive. A relative "2.html" has no scheme and a javascript: link has
    // another, so both become an empty address, which ArticleHtml shows as an inactive span.
    auto web = [](const QVariant &v) {
        const QUrl u(v.toString());
        return u.isValid() && (u.scheme() == QLatin1String("http") || u.scheme() == QLatin1String("https")) ? u : QUrl();
    };
    c.next = web(a[4]);
    c.previous = web(a[5]);
    c.contents = web(a[6]);
    c.nextIsPage = a[7].toBool();
    c.previousIsPage = a[8].toBool();
    // Too little text means no chapter, unless the view already shows: 250 characters are under
    // kMinChapterChars, which is 300, so found turns false.
    if (c.found && !c.already && c.chars < kMinChapterChars)
        c.found = false;
    return c;
}

} // namespace Reading
