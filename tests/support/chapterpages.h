#pragma once

// The chapter pages tests read: the saved real ones with the addresses they
// were served at and their neighbours, and small chapters made for a case.
// Plain QtCore, for tests with no main window as well.
#include <QtCore/QByteArray>
#include <QtCore/QFile>
#include <QtCore/QString>

namespace ChapterSite {

// A saved chapter page where it was served, and its neighbours as the page
// itself names them; index pages (chapter lists) name none.
struct Chapter {
    const char *file, *address, *next, *previous;
};
inline const Chapter kChapters[] = {
    {"novel-zh/biquge-zhushen-ch4.html", "http://www.biquge.com.tw/17_17275/7633258.html",
     "http://www.biquge.com.tw/17_17275/7633259.html", "http://www.biquge.com.tw/17_17275/7633257.html"},
    {"novel-zh/999wx-fenghuo-ch22.html", "http://www.999wx.com/book/fenghuo/11226626.shtml",
     "http://www.999wx.com/book/fenghuo/11226627.shtml", "http://www.999wx.com/book/fenghuo/11226625.shtml"},
    {"novel-zh/zongheng-jianlai-ch14.html", "http://book.zongheng.com/chapter/672340/37010929.html",
     "http://book.zongheng.com/chapter/672340/37027792.html", "http://book.zongheng.com/chapter/672340/37003770.html"},
    {"novel-en/royalroad-chapter.html",
     "http://www.royalroad.com/fiction/63759/super-supportive/chapter/1449598/one-hundred-two-what-kind-of-wordchain",
     "http://www.royalroad.com/fiction/63759/super-supportive/chapter/1453643/one-hundred-three-artonan-conversations",
     "http://www.royalroad.com/fiction/63759/super-supportive/chapter/1446199/one-hundred-one-anesidora-time-0715-pm"},
    {"novel-en/ao3-chapter.html", "http://archiveofourown.org/works/11808918/chapters/26640231",
     "http://archiveofourown.org/works/11808918/chapters/26796918#workskin", ""},
    {"novel-en/hostednovel-chapter.html", "http://hostednovel.com/17321/novel/legend-of-the-great-sage/lgs-chapter-1",
     "https://hostednovel.com/17370/novel/legend-of-the-great-sage/lgs-chapter-2", ""},
    {"novel-zh/biquge-zhushen-index.html", "http://www.biquge.com.tw/14_14055/", "", ""},
    {"novel-zh/999wx-canglang-index.html", "http://www.999wx.com/book/canglang/Default.shtml", "", ""},
    {"novel-zh/biqukan-doupo-index.html", "http://www.biqukan.com/1_1094/", "", ""},
    {"novel-zh/wenku8-3500-catalog.html", "http://www.wenku8.net/novel/3/3500/index.htm", "", ""},
    {"novel-zh/wenku8-2379-utf8-declared-gbk.html", "http://www.wenku8.net/book/2379.htm", "", ""},
    {"novel-zh/siluke-quanzhi-index.html", "http://www.siluke.tw/ny10354/", "", ""},
    {"novel-en/novelbin-index.html", "http://novelbin.me/novel-book/i-accumulate-spirit-roots-for-my-next-life", "", ""},
    {"novel-en/novelhall-index.html", "http://www.novelhall.com/novel-index/", "", ""},
};

inline QByteArray fixture(const QString &file)
{
    QFile f(QStringLiteral(LEKTO_FIXTURES "/") + file);
    return f.open(QIODevice::ReadOnly) ? f.readAll() : QByteArray();
}

inline QByteArray chapter(const QByteArray &book, int n, const QByteArray &extra = {})
{
    QByteArray body = "<title>" + book + " 第" + QByteArray::number(n) + "章</title>" + extra;
    for (int i = 0; i < 20; ++i)
        body += "<p>正文第" + QByteArray::number(i) + "段。</p>";
    body += "<a href='" + QByteArray::number(n - 1) + ".html'>上一章</a> <a href='index.html'>目录</a> "
            "<a href='" + QByteArray::number(n + 1) + ".html'>下一章</a>";
    return body;
}

// One page of a chapter sent in pages: the chapter's bar at the top and the
// page's at the bottom, whose next link turns to the next chapter only on the
// chapter's last page.
inline QByteArray chapterPage(int n, int page, int pages)
{
    const QByteArray c = QByteArray::number(n), p = QByteArray::number(page);
    auto name = [](int chapter, int pg) {
        return QByteArray::number(chapter) + (pg > 1 ? "_" + QByteArray::number(pg) : QByteArray()) + ".html";
    };
    QByteArray body = "<title>丁 第" + c + "章（" + p + "/" + QByteArray::number(pages) + "）</title>"
                      "<a href='" + name(n - 1, 1) + "'>上一章</a> <a href='index.html'>目录</a> "
                      "<a href='" + name(n + 1, 1) + "'>下一章</a>";
    for (int i = 0; i < 20; ++i)
        body += "<p>正文第" + QByteArray::number(i) + "段。</p>";
    body += "<a href='" + (page > 1 ? name(n, page - 1) : name(n - 1, pages)) + "'>上一页</a> <a href='index.html'>目录</a> ";
    body += page < pages ? "<a href='" + name(n, page + 1) + "'>下一页</a>" : "<a href='" + name(n + 1, 1) + "'>下一章</a>";
    return body;
}

} // namespace ChapterSite
