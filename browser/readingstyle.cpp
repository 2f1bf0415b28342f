// The reading view's look: the chapter's HTML, the view's style sheet in
// each theme, and the night colours of the program's own pages.
#include "readingtext.h"

namespace Reading {
namespace {

// Text goes in escaped, so a title or line holding < or & shows as written rather than as markup.
QString escapeHtml(const QString &s)
{
    return s.toHtmlEscaped();
}

// Fully encoded first, then escaped for HTML, so an & in the query becomes &amp; and the address
// sits whole inside the double-quoted href below.
QString attribute(const QUrl &url)
{
    return url.toString(QUrl::FullyEncoded).toHtmlEscaped();
}

} // namespace

// Builds one bar used at both top and bottom, the title as h1 when there is one, and a p for each
// cleaned line. Every text shown goes through the converter before it is escaped.
QString ArticleHtml(const TChapter &chapter, const QStringList &cleanLines, Chinese::TConvert convert)
{
    Chinese::TConverter &converter = Chinese::TConverter::Shared();
    // A missing neighbour, meaning an empty address, becomes a greyed span instead of a link, so
    // the bar keeps its three places; rel carries prev, contents or next.
    auto link = [&](const QUrl &url, const QString &words, const char *rel) {
        const QString shown = escapeHtml(converter.Convert(convert, words));
        if (url.isEmpty())
            return QStringLiteral("<span class=\"lekto-off\">%1</span>").arg(shown);
        return QStringLiteral("<a href=\"%1\" rel=\"%2\">%3</a>").arg(attribute(url), QLatin1String(rel), shown);
    };
    // A span of its own, so the middle dots take the bars' muted colour rather than the link
    // colour.
    const QString dot = QStringLiteral("<span class=\"lekto-dot\">·</span>");
    // The page flags pick the word: previousIsPage gives 上一页 for a page of the same chapter,
    // otherwise 上一章.
    const QString bar = link(chapter.previous, chapter.previousIsPage ? QStringLiteral("上一页") : QStringLiteral("上一章"), "prev")
        + dot + link(chapter.contents, QStringLiteral("目录"), "contents") + dot
        + link(chapter.next, chapter.nextIsPage ? QStringLiteral("下一页") : QStringLiteral("下一章"), "next");
    QString html;
    // Only a capacity guess: about 8 characters of tags a line, twice the chapter's characters,
    // and 1024 for the bars and title. For example, 100 lines of 3000 characters reserve 800 +
    // 6000 + 1024 = 7824.
    html.reserve(cleanLines.size() * 8 + chapter.chars * 2 + 1024);
    html += QStringLiteral("<nav class=\"lekto-bar lekto-top\">") + bar + QStringLiteral("</nav>");
    // No title, no h1: the text starts right under the top bar.
    if (!chapter.title.isEmpty())
        html += QStringLiteral("<h1 class=\"lekto-title\">") + escapeHtml(converter.Convert(convert, chapter.title))
            + QStringLiteral("</h1>");
    html += QStringLiteral("<div class=\"lekto-text\">");
    // The lines are converted as one list, then escaped one by one.
    for (const QString &line : converter.Convert(convert, cleanLines))
        html += QStringLiteral("<p>") + escapeHtml(line) + QStringLiteral("</p>");
    html += QStringLiteral("</div><nav class=\"lekto-bar lekto-bottom\">") + bar + QStringLiteral("</nav>");
    return html;
}

TColours Colours(TTheme theme)
{
    switch (theme) {
    case TTheme::Day: return {"#ffffff", "#222222", "#8a8a8a", "#2b5797", "#f2f2f2", "#ffeaa0"};
    case TTheme::EyeCare: return {"#cce8cf", "#1f2f22", "#5f7a63", "#255a3a", "#bcdcbf", "#f1eb9c"};
    case TTheme::Sepia: return {"#f4ecd8", "#4b3a2a", "#8f7a62", "#7a4b1e", "#e9dec4", "#ecd49a"};
    case TTheme::Night: return {"#1c1e21", "#a9adb2", "#6c7077", "#7fa3c8", "#25282c", "#3b4656"};
    }
    // An integer cast to TTheme outside the four themes gets the day colours.
    return Colours(TTheme::Day);
}

// Fills eleven placeholders: the first arg call takes nine, %1 to %9, and the second fills the
// lowest left, %10 and %11, with the link and mark colours. The paragraph gap %7 is
// paragraphSpacing times lineHeight in em, so it counts in lines of text: 0.4 × 1.9 gives 0.76em.
QString Css(const TStyle &input)
{
    // Clamped before use: an out-of-range font would match no case below and leave the family
    // empty, and numbers outside the ranges would reach the sheet.
    const TStyle s = input.clamped();
    const TColours c = Colours(s.theme);
    QString family;
    switch (s.font) {
    case TFontFace::Serif:
        family = QStringLiteral("'Noto Serif CJK SC','Source Han Serif SC','Source Han Serif CN','SimSun','Songti SC',serif");
        break;
    case TFontFace::Sans:
        family = QStringLiteral("'Noto Sans CJK SC','Source Han Sans SC','Source Han Sans CN','Microsoft YaHei','PingFang SC',sans-serif");
        break;
    case TFontFace::Kai:
        family = QStringLiteral("'AR PL UKai CN','AR PL KaitiM GB','KaiTi','STKaiti','Kaiti SC',serif");
        break;
    }
    // Every rule is !important: the site's own style sheets, switched off
    // while the view shows, may be put back by its scripts.
    return QStringLiteral(
               "html.lekto-reading,html.lekto-reading body{background:%1!important;color:%2!important;"
               "margin:0!important;padding:0!important;border:0!important;width:auto!important;min-width:0!important;"
               "max-width:none!important;height:auto!important;zoom:normal;filter:none!important;text-align:left!important}"
               "html.lekto-reading body>:not(#lekto-reader){display:none!important}"
               "#lekto-reader{display:block!important;box-sizing:content-box!important;max-width:%3em!important;"
               "margin:0 auto!important;padding:0.6em 1.5em 3em!important;font-family:%4!important;font-size:%5px!important;"
               "font-weight:400!important;font-style:normal!important;line-height:%6!important;color:%2!important;"
               "background:transparent!important;letter-spacing:0!important;word-spacing:normal!important;"
               "text-align:justify!important;overflow-wrap:break-word!important;float:none!important;position:static!important}"
               "#lekto-reader .lekto-title{font-size:1.35em!important;font-weight:600!important;line-height:1.5!important;"
               "text-align:center!important;margin:1.2em 0 1.2em!important;text-indent:0!important;color:%2!important}"
               "#lekto-reader .lekto-text p{margin:0 0 %7em!important;padding:0!important;text-indent:2em!important;"
               "font:inherit!important;color:inherit!important;background:transparent!important}"
               "#lekto-reader .lekto-bar{display:block!important;text-align:center!important;font-family:%4!important;"
               "font-size:0.8em!important;line-height:2.4!important;color:%8!important;background:%9!important;"
               "border-radius:4px!important;margin:0.4em 0!important;padding:0 0.5em!important}"
               "#lekto-reader .lekto-top{font-size:0.7em!important;line-height:2!important;background:transparent!important}"
               "#lekto-reader .lekto-bottom{font-size:0.9em!important;line-height:2.8!important;margin-top:2em!important}"
               "#lekto-reader .lekto-bar a{color:%10!important;text-decoration:none!important;padding:0 1em!important;"
               "background:transparent!important}"
               "#lekto-reader .lekto-bar a:hover{text-decoration:underline!important}"
               "#lekto-reader .lekto-off{color:%8!important;opacity:0.6;padding:0 1em!important}"
               "#lekto-reader .lekto-dot{color:%8!important}"
               "#lekto-reader ::selection{background:%10;color:%1}"
               // The sentence read aloud.
               "#lekto-reader .lekto-speaking{background:%11!important;border-radius:3px!important;"
               "box-shadow:0 0 0 2px %11!important;color:inherit!important}"
               "@media print{html.lekto-reading,html.lekto-reading body{background:#fff!important;color:#000!important}"
               "#lekto-reader,#lekto-reader .lekto-title,#lekto-reader .lekto-text p{color:#000!important}"
               "#lekto-reader .lekto-bar{display:none!important}"
               "#lekto-reader .lekto-speaking{background:none!important;box-shadow:none!important}}")
        .arg(QLatin1String(c.background), QLatin1String(c.text), QString::number(s.widthChars), family,
             QString::number(s.fontPx), QString::number(s.lineHeight, 'g', 3),
             QString::number(s.paragraphSpacing * s.lineHeight, 'g', 3), QLatin1String(c.muted), QLatin1String(c.bar))
        .arg(QLatin1String(c.link), QLatin1String(c.mark));
}

// hue-rotate(180deg) after the inversion brings hues back near their own while light and dark
// swap. The 0.88 stops short of black: white comes out as 255 × 0.12 ≈ 31, that is #1f1f1f, the
// same as the html background.
QString OwnPageCss(TTheme theme)
{
    if (theme != TTheme::Night)
        return {};
    // The pages keep their own colours, turned round: what was set apart
    // (read and unread, links) stays apart. The canvas is dark from the start.
    return QStringLiteral("html{background:#1f1f1f!important}"
                          "body{filter:invert(0.88) hue-rotate(180deg);background:#fff;min-height:100vh;margin:0;padding:8px;"
                          "box-sizing:border-box}"
                          // Paper is white: printed, our pages are in their day colours.
                          "@media print{html{background:#fff!important}body{filter:none!important}}");
}

} // namespace Reading
