// Saving a whole book: 500 chapters through a proxy that answers every
// request 200 ms late, with no pause between requests. Chapters a second,
// the CPU this process spends on each, and memory before and after. Beside
// it, a chapter turn (→) while a save runs against the same turn without
// one, as a ratio.
#include "booksavedialog.h"
#include "booksaver.h"
#include "dialogs.h"
#include "eventwait.h"
#include "headless.h"
#include "lekto.h"
#include "procstats.h"
#include "ratioreporter.h"
#include "testhttpserver.h"

#include <QtCore/QElapsedTimer>
#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkProxy>
#include <QtTest/QTest>
#include <QtWidgets/QApplication>

#include <benchmark/benchmark.h>

#include <ctime>

namespace {

// Every proxy answer is held back this long (see delayAnswers in main); kChapters is the saved
// book's size and the divisor of the per-chapter figures.
constexpr int kDelayMs = 200;
constexpr int kChapters = 500;

// Set in main before any benchmark runs; newBook routes its pages through it.
TestHttpServer *gProxy = nullptr;
// Each newBook call takes the next number, so every book gets its own addresses.
int gNextBook = 0;

QByteArray chapter(int n, const QByteArray &book)
{
    // Sixty paragraphs, with absolute links to the chapters before and after and to the list;
    // chapter 1's previous link and the last chapter's next link lead to pages that are not
    // routed.
    QByteArray body = "<title>第" + QByteArray::number(n) + "章</title><h1>第" + QByteArray::number(n) + "章</h1><div id=content>";
    for (int i = 0; i < 60; ++i)
        body += "<p>第" + QByteArray::number(n) + "章正文，第" + QByteArray::number(i) + "段，一段寻常长短的文字，读者读到这里。</p>";
    body += "</div><a href='" + book + QByteArray::number(n - 1) + ".html'>上一章</a> <a href='" + book + "index.html'>目录</a> <a href='"
        + book + QByteArray::number(n + 1) + ".html'>下一章</a>";
    return body;
}

QString newBook(int chapters)
{
    const QByteArray book = "http://book.example.com/b" + QByteArray::number(++gNextBook) + "/";
    QByteArray list = "<title>书" + QByteArray::number(gNextBook) + "</title><h1>书" + QByteArray::number(gNextBook) + "</h1>";
    for (int n = 1; n <= chapters; ++n) {
        gProxy->route(book + QByteArray::number(n) + ".html", chapter(n, book));
        list += "<a href='" + QByteArray::number(n) + ".html'>第" + QByteArray::number(n) + "章</a><br>";
    }
    gProxy->route(book + "index.html", list);
    return QString::fromLatin1(book);
}

// CPU time of this process in all its threads; the engine's child processes are not counted.
double cpuSeconds()
{
    timespec t{};
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return double(t.tv_sec) + double(t.tv_nsec) / 1e9;
}

// A window on a fresh temporary folder, so settings and history start empty.
struct TWindow {
    QTemporaryDir dir;
    std::unique_ptr<TFLekto> w;
    int completions = 0;

    TWindow()
    {
        QSettings s(dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
        s.setValue(QStringLiteral("bookSave/pauseMs"), 0);
        s.setValue(QStringLiteral("newChapters/check"), false);
        // Written to disk before the window is built, so it starts with no pause between chapter
        // requests and no new-chapter check.
        s.sync();
        w = std::make_unique<TFLekto>(dir.filePath(QStringLiteral("LektoBookmarks.lkt")));
        CountCompletions(w->WB1, &completions);
        w->resize(859, 591);
        w->show();
        waitUntil([&] { return completions >= 1; }, 60000);
    }
    // Returns whether a load completed within 60 s, counted from the completions before the
    // navigation.
    bool open(const QString &address)
    {
        const int before = completions;
        w->WB1->Navigate(address);
        return waitUntil([&] { return completions > before; }, 60000);
    }
    bool saving() const { return w->FBookSaver->Busy(); }
    void startSave(const QString &path)
    {
        // Stands in for the dialog: always the whole book, TXT in UTF-8 with BOM, to the given
        // path; 500 chapters give the range 0..499.
        TBookSaveDialog::ask = [path](QWidget *, const TBookSaveOffer &offer) -> std::optional<TBookSaveChoice> {
            return TBookSaveChoice{0, offer.chapters - 1, path, BookFile::TFormat::Txt, BookFile::TTextEncoding::Utf8Bom};
        };
        w->FBookSaver->Start();
    }
};

void save(benchmark::State &state)
{
    for (auto _ : state) {
        // A new window each time; the manual iteration time covers only the save, not the window's
        // start or the first chapter's load.
        TWindow t;
        const QString book = newBook(kChapters);
        t.open(book + QStringLiteral("1.html"));
        const MemoryFigures before = memoryFigures();
        bool ended = false;
        QObject::connect(t.w->FBookSaver, &TBookSaver::finished, [&] { ended = true; });
        const double cpu = cpuSeconds();
        QElapsedTimer clock;
        clock.start();
        t.startSave(t.dir.filePath(QStringLiteral("book.txt")));
        waitUntil([&] { return ended; }, 30 * 60 * 1000);
        const double seconds = double(clock.nsecsElapsed()) / 1e9;
        const MemoryFigures after = memoryFigures();
        state.SetIterationTime(seconds);
        state.counters["chapters_per_s"] = kChapters / seconds;
        // The process CPU spent during the save, in ms, divided by 500 chapters.
        state.counters["cpu_ms_per_chapter"] = (cpuSeconds() - cpu) * 1000 / kChapters;
        state.counters["own_peak_MB_before"] = double(before.ownPeakKb) / 1024;
        state.counters["own_peak_MB_after"] = double(after.ownPeakKb) / 1024;
        state.counters["engine_rss_MB_after"] = double(after.childrenRssKb) / 1024;
    }
}

// The same turns, with and without a save of another book running.
void turn(benchmark::State &state, bool whileSaving)
{
    TWindow t;
    const QString reading = newBook(40);
    const QString saved = newBook(kChapters);
    if (whileSaving) {
        t.open(saved + QStringLiteral("1.html"));
        t.startSave(t.dir.filePath(QStringLiteral("book.txt")));
        // The count covers every request the proxy has had, so over 20 means the save's requests
        // are under way before the book to turn through is opened.
        waitUntil([&] { return gProxy->requests().size() > 20; }, 60000);
    }
    t.open(reading + QStringLiteral("1.html"));
    int n = 1;
    for (auto _ : state) {
        spin(300);
        // The key goes to the view's focus proxy, so the view must have the focus first.
        t.w->WB1->SetFocus();
        const int before = t.completions;
        QElapsedTimer clock;
        clock.start();
        // Timed from the key to the next completed load.
        QTest::keyClick(t.w->WB1->focusProxy(), Qt::Key_Right);
        waitUntil([&] { return t.completions > before; }, 60000);
        state.SetIterationTime(double(clock.nsecsElapsed()) / 1e9);
        // A turn measured after the save ended would no longer be a turn during a save.
        if (whileSaving && !t.saving())
            state.SkipWithError("the save ended before the turns did");
        ++n;
    }
    // Stops the save that may still be running before the window is destroyed.
    t.w->FBookSaver->Cancel();
}

} // namespace

int main(int argc, char **argv)
{
    PrepareHeadlessEngine();
    QApplication app(argc, argv);
    // Any question is answered yes and any error is logged, so no modal box stops a run.
    Dialogs::askYesNo = [](const QString &, const QString &) { return true; };
    Dialogs::errorReport = [](const QString &t) { qWarning("error: %s", qPrintable(t)); };
    TestHttpServer proxy;
    gProxy = &proxy;
    proxy.delayAnswers(kDelayMs);
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));

    // With manual time, the reported time is what SetIterationTime received, not the loop's wall
    // time.
    benchmark::RegisterBenchmark("booksave/500 chapters, 200 ms away, no pause", save)
        ->UseManualTime()
        ->Iterations(1)
        ->Unit(benchmark::kSecond);
    benchmark::RegisterBenchmark("booksave/chapter turn without a save", [](benchmark::State &s) { turn(s, false); })
        ->UseManualTime()
        ->Iterations(12)
        ->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("booksave/chapter turn while a book is saved", [](benchmark::State &s) { turn(s, true); })
        ->UseManualTime()
        ->Iterations(12)
        ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    // The names must be those google benchmark gives these runs, with the suffixes for 12
    // iterations and manual time; changing Iterations or UseManualTime above changes them.
    RatioReporter reporter(std::vector<std::pair<std::string, std::string>>{
        {"booksave/chapter turn while a book is saved/iterations:12/manual_time",
         "booksave/chapter turn without a save/iterations:12/manual_time"}});
    benchmark::RunSpecifiedBenchmarks(&reporter);
    benchmark::Shutdown();
}
