#include "lekto.h"

#include "startaddress.h"
#include "uifont.h"

#include <QtWidgets/QLineEdit>

#include "commandlink.h"
#include "dialogs.h"
#include "lektohistory.h"
#include "listingguard.h"
#include "booksaver.h"
#include "readingview.h"

#include <QtWidgets/QPlainTextEdit>

namespace {

const char *const kHelpLines[] = {
    "<center>",
    "<h2>使用说明</h2>",
    "",
    "<table><tbody>",
    "<tr><td>快捷键：</td></tr>",
    "<tr><td>·F11：全屏/退出全屏。（可用Esc键退出）</td></tr>",
    "<tr><td>·F1：粘帖网址并打开</td></tr>",
    "<tr><td>·F4：自定义链接。（可用Esc键退出）（右击“起始页”按钮，作用等同F4）</td></tr>",
    "<tr><td>·←/→：上一章/下一章（纯净模式下也可用）</td></tr>",
    "<tr><td>·Ctrl+F：在本页查找（F3：下一个，Shift+F3：上一个）</td></tr>",
    "<tr><td>·Ctrl+P：打印本页（也可打印为PDF）</td></tr>",
    "<tr><td>·Ctrl+Shift+S：保存全本（整本书存为一个 TXT 或 EPUB 文件；下载过的章节留在本机，再次保存只下载缺少的；<a href=\"rc:ClearBooks\">清空下载过的章节</a>）</td></tr>",
    "<tr><td>·F9：阅读视图（只显示章节正文，开关会记住）；Shift+F9：换配色（白天/护眼/羊皮纸/夜间）；<a href=\"rc:ReadingSettings\">阅读视图设置</a></td></tr>",
    "<tr><td>·F7：自动滚屏（再按 F7 停止；滚屏时 ↑ 加快、↓ 减慢、空格暂停或继续；滚到章末自动翻到下一章）</td></tr>",
    "<tr><td>·F8：朗读（再按 F8 暂停或继续，Shift+F8 停止；朗读时 Alt+↑ 上一段、Alt+↓ 下一段，双击一段从那里读起；读完自动翻到下一章；声音、语速和定时在<a href=\"rc:ReadingSettings\">阅读视图设置</a>里）</td></tr>",
    "",
    "<tr><td>&nbsp;</td></tr>",
    "<tr><td>工具栏的几个常用按钮：</td></tr>",
    "<tr><td>·粘贴打开：粘贴并打开网址。</td></tr>",
    "<tr><td>·起始页：查看网页历史浏览记录（自动书签）。</td></tr>",
    "<tr><td>·纯净模式：阻止网页的所有广告。（已经默认）</td></tr>",
    "<tr><td>·半纯净模式：如果纯净模式不能显示文字，可以使用半纯净模式。</td></tr>",
    "",
    "<tr><td>&nbsp;</td></tr>",
    "<tr><td>起始页：</td></tr>",
    "<tr><td>·删除：删除当前记录</td></tr>",
    "<tr><td>·养肥：将“自动书签”中的记录移动到“养肥列表”（点击阅读后会再次记录到自动书签）</td></tr>",
    "<tr><td>·已阅/未阅：代表两种文字颜色，用来简单区分。（点击阅读后会自动标记为“已阅”）</td></tr>",
    "<tr><td>·简注：简单备注的意思。可以备注为书名或者其他什么，随你高兴。</td></tr>",
    "<tr><td>·全部删除：慎重！用来清空所有记录。其实一般情况下没必要使用。</td></tr>",
    "<tr><td>·全标记为已阅/全标记为未阅：对所有记录批量标记，配合“未阅排序提前”，可以对记录进行排序。</td></tr>",
    "<tr><td>·新N章：书的目录页在你读到的那一章之后又有N章（显示起始页时自动查看，每本书半小时一次；点“检查更新”立即查看），有新章的书自动标记为未阅。</td></tr>",
    "",
    "</tbody></table>",
    "",
    "<br><br>",
    "<font color=gray>Lekto 网文阅读器 · 意见与建议请到“Mavent贴吧”留言</font>",
    "</center>",
};

} // namespace

QString TFLekto::HelpLines()
{
    QStringList lines;
    for (const char *line : kHelpLines)
        lines << QString::fromUtf8(line);
    return lines.join(QLatin1Char('\n'));
}

QString TFLekto::HelpText() const
{
    QString text;
    for (const QString &line : Memo1->toPlainText().split(QLatin1Char('\n')))
        text += line + QStringLiteral("\r\n");
    return text;
}

void TFLekto::StyleOwnPages()
{
    // Our pages name their Chinese face: left to the engine, a page waited
    // at start for a search through every font for its first character
    // (about 15 ms of a start of 150), and outside a Chinese locale that search
    // picked the reading view's calligraphic Kai face for all of our text.
    //
    // The start page holds its shape in a narrow window, at the reader's
    // zoom, or beside a long note: the number, the commands and the date
    // keep their widths, the note wraps in its own, and the title takes what
    // is left beside them, or a line of its own where that is too little to
    // read (the title went down to a letter a line at 150 %). Nothing is
    // read sideways. Its rows are the listing's only rows with a height.
    // A table sizes its columns from every row, so a history of thousands
    // showed nothing until the last row was in and laid out (seconds). Each
    // row is laid out on its own instead, in columns of set widths, and a
    // row out of sight is skipped until it scrolls near, at its own height
    // meanwhile: the first rows paint as they arrive. Rows out of sight stay
    // in the document, for Find and for the keyboard.
    WB1->SetOwnDocumentStyle(
        QStringLiteral(":root { font-family: \"%1\", sans-serif; }").arg(ChineseFaces().join(QStringLiteral("\", \"")))
        + QStringLiteral(
        "htm > table, htm > table > tbody { display: block; }"
        "tr[height] { display: flex; flex-wrap: wrap; align-items: center; column-gap: 4px; height: auto;"
        " min-height: 26px; content-visibility: auto; contain-intrinsic-size: auto 26px; }"
        "tr[height] > td { box-sizing: border-box; flex: none; min-width: 0; }"
        "tr[height] > td:nth-child(1) { width: 3.6em; }"
        "tr[height] > td:nth-child(2), tr[height] > td:nth-child(3) { width: 2.6em; }"
        "tr[height] > td:nth-child(4) { width: 11em; }"
        "tr[height] > td:nth-child(5) { width: 4.2em; }"
        "tr[height] > td:nth-child(6) { width: 9em; }"
        "tr[height] > td:nth-child(7) { flex: 1 1 12em; }"
        "tr[height] > td:nth-child(-n+6) { white-space: nowrap; }"
        "tr[height] > td:nth-child(6) > a + a, tr[height] > td:nth-child(7) { white-space: normal; overflow-wrap: anywhere; }"));
    // Rows below the first screenfuls come in as the reader nears them: every
    // piece of a long page that arrives would otherwise lay out all the rows
    // before it again, and the reader mostly wants the first rows.
    WB1->SetOwnDocumentRowsAsNeeded(QStringLiteral("tr[height]"), 80, 26);
}

QString TFLekto::StartPageHtml() const
{
    if (FLektoHis->Count() == 0 && FLektoHis->L2().empty())
        return QStringLiteral("<htm><body>") + HelpText() + QStringLiteral("</body></htm>");
    // Put around the listing in place: tens of megabytes at 20,000
    // entries, which a chain of + copied once a piece (70 ms).
    QString page = FLektoHis->GetHisHtmCode();
    page.prepend(QStringLiteral("<htm><body>"));
    page += QStringLiteral("&nbsp;&nbsp;<a href=\"rc:ReadMe\">使用说明</a>");
    page += QStringLiteral("&nbsp;&nbsp;<a href=\"rc:Open_") + QString::fromLatin1(kForumAddress);
    page += QStringLiteral("\"><font color=#0000FF>Mavent贴吧</font></a></H3>") + QStringLiteral("</body></htm>");
    return page;
}

QString TFLekto::ReadMeHtml() const
{
    QString page = QStringLiteral("<htm><body>") + HelpText();
    if (FLektoHis->Count() > 0)
        page += QStringLiteral("<br><br><center><h2><a href=\"rc:GoStart\">返回</a></h2></center></body></htm>");
    else
        page += QStringLiteral("</body></htm>");
    return page;
}

void TFLekto::ShowStartPage()
{
    FShowsStartPage = true;
    WB1->LoadFromString(StartPageHtml());
    FListingGuard->StartPageShown(WB1->LatestOwnDocumentSerial());
}

void TFLekto::ShowReadMe()
{
    FShowsStartPage = false;
    pads->setVisible(false);
    WB1->LoadFromString(ReadMeHtml());
    FListingGuard->ReadMeShown(WB1->LatestOwnDocumentSerial());
}

void TFLekto::OwnPageRevisited(quint64 serial)
{
    // Made afresh before the engine asks for it: an old start page would
    // show the lists as they were, and its commands name entries by place.
    if (FListingGuard->IsReadMe(serial)) {
        FShowsStartPage = false;
        pads->setVisible(false);
        WB1->ReplaceOwnDocument(serial, ReadMeHtml());
        return;
    }
    FShowsStartPage = true;
    pads->setVisible(true);
    WB1->ReplaceOwnDocument(serial, StartPageHtml());
    FListingGuard->StartPageShown(serial);
}

bool TFLekto::RunCommandLink(const QString &url)
{
    const TCommandLink link = ParseCommandLink(url);
    using K = TCommandKind;
    switch (link.kind) {
    case K::NotCommand:
        return false;
    case K::Unknown:
        return true;
    case K::Open:
        // Only web addresses go to the system's browser, with their own letters.
        if (const QUrl target(link.address); target.scheme() == QLatin1String("http") || target.scheme() == QLatin1String("https"))
            IEOpen(link.address);
        return true;
    case K::ClearBm:
        if (Dialogs::askYesNo(QStringLiteral("警告"), QStringLiteral("确定删除全部书签？"))
            && Dialogs::askYesNo(QStringLiteral("警告"), QStringLiteral("删除后无法回复！真的确定？"))) {
            FLektoHis->ClearBM();
            ScheduleSave();
            ShowStartPage();
        }
        return true;
    case K::ReadMe:
        ShowReadMe();
        return true;
    case K::GoStart:
        ShowStartPage();
        return true;
    case K::CheckNewChapters:
        FNewChapters->CheckNewChapters(true);
        return true;
    case K::ClearBooks:
        FBookSaver->ClearStore();
        return true;
    case K::ReadingSettings:
        FReadingView->ShowPanel();
        // Typed in the address box, it leaves the box saying the page shown.
        if (const THtmlDocument2 *doc = WB1->Doc2())
            EdUrl->setText(isBlankAddress(doc->URL) ? QStringLiteral("rc:GoStart") : doc->URL);
        return true;
    default:
        break;
    }

    TLektoHistory &h = *FLektoHis;
    switch (link.kind) {
    case K::xWeiyue: h.xWeiyue(0); break;
    case K::xYiyue: h.xWeiyue(1); break;
    case K::Weiyuetiqian: h.weiyuetiqian(); break;
    case K::Del: h.DelHis(link.index()); break;
    case K::L2Del: h.DelBm2(link.index()); break;
    case K::Yangfei: h.ToBm2(link.index()); break;
    case K::Jianzhu: h.BmJianzhu(false, link.index()); break;
    case K::FJianzhu: h.BmJianzhu(true, link.index()); break;
    case K::Yiyue: h.BmYiyue(link.index()); break;
    case K::FYiyue: h.Bm2Yiyue(link.index()); break;
    case K::Shuqian: h.ToShuqian(link.index()); break;
    default: break;
    }
    ScheduleSave();
    ShowStartPage();
    return true;
}

