// How smoothly the page scrolls by itself: auto-scroll runs for a few seconds
// on a long chapter at a slow speed and at the usual one, on a plain page in
// pure mode and in the reading view, and the loop's own record of its last
// frames (kept in the page's application world, read only through the view)
// gives:
//   fps          frames the loop ran a second
//   raf_fps      frames a bare requestAnimationFrame loop ran meanwhile: the
//                rate the engine draws at, which the loop should match
//   fps_share    fps / raf_fps
//   max_step_px  the largest move from one frame to the next
//   moved_share  the share of frames that moved the page at all
//   px_per_s     the speed measured, against the one asked for (speed)
#include "autoscroll.h"
#include "dialogs.h"
#include "eventwait.h"
#include "headless.h"
#include "lekto.h"
#include "readingview.h"
#include "testhttpserver.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkProxy>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>

namespace {

// 2,000 paragraphs: minutes of scrolling even at the fastest speed measured.
QByteArray longChapter()
{
    QByteArray body = "<title>第九章 长夜_某书_某站</title><h1>第九章 长夜</h1><div id=content>";
    for (int i = 1; i <= 2000; ++i)
        body += "<p>　　第" + QByteArray::number(i) + "段：夜色渐深，窗外的雨还没有停，他把书页轻轻翻过，灯下的字一行一行地亮起来。</p>";
    body += "</div><a href='8.html'>上一章</a> <a href='index.html'>目录</a> <a href='10.html'>下一章</a>";
    return body;
}

QVariant js(TBrowserView *view, const QString &script)
{
    QVariant out;
    bool done = false;
    view->page()->runJavaScript(script, QWebEngineScript::ApplicationWorld, [&](const QVariant &v) {
        out = v;
        done = true;
    });
    waitUntil([&] { return done; }, 10000);
    return out;
}

void scrollSmoothness(benchmark::State &state, int speed, bool reading)
{
    QTemporaryDir dir;
    {
        QSettings settings(dir.filePath(QStringLiteral("Lekto.ini")), QSettings::IniFormat);
        settings.setValue(QStringLiteral("autoScroll/speed"), speed);
        settings.setValue(QStringLiteral("newChapters/check"), false);
    }
    int completions = 0;
    auto w = std::make_unique<TFLekto>(dir.filePath(QStringLiteral("LektoBookmarks.lkt")));
    CountCompletions(w->WB1, &completions);
    w->resize(1280, 800);
    w->show();
    waitUntil([&] { return completions >= 1; }, 60000);
    if (reading != w->FReadingView->Settings().enabled)
        w->FReadingView->Toggle();
    w->EdUrl->setText(QStringLiteral("http://book.example.com/long/9.html"));
    w->BtnGo->click();
    waitUntil([&] { return completions >= 2; }, 60000);
    spin(500);

    constexpr int kRunMs = 5000;
    double fps = 0, rafFps = 0, maxStep = 0, moved = 0, measured = 0;
    for (auto _ : state) {
        js(w->WB1, QStringLiteral("window.benchRaf=[];(function f(t){benchRaf.push(t);if(benchRaf.length<100000)requestAnimationFrame(f);})"
                                  "(performance.now());"));
        w->FAutoScroll->Toggle();
        spin(kRunMs);
        QList<TScrollFrame> frames;
        bool answered = false;
        w->WB1->Scroll().Frames([&](const QList<TScrollFrame> &f) {
            frames = f;
            answered = true;
        });
        waitUntil([&] { return answered; }, 10000);
        const QVariantList raf = js(w->WB1, QStringLiteral("benchRaf.splice(1)")).toList();
        w->FAutoScroll->Toggle();
        // The first frames start the clock; the rest move.
        if (frames.size() > 10 && raf.size() > 10) {
            const double span = frames.last().ms - frames.first().ms;
            fps = (frames.size() - 1) / (span / 1000.0);
            rafFps = (raf.size() - 1) / ((raf.last().toDouble() - raf.first().toDouble()) / 1000.0);
            int movedFrames = 0;
            maxStep = 0;
            for (qsizetype i = 1; i < frames.size(); ++i) {
                const double step = frames[i].y - frames[i - 1].y;
                maxStep = std::max(maxStep, std::abs(step));
                movedFrames += step != 0 ? 1 : 0;
            }
            moved = double(movedFrames) / double(frames.size() - 1);
            measured = (frames.last().y - frames.first().y) / (span / 1000.0);
        }
    }
    state.counters["speed"] = speed;
    state.counters["fps"] = fps;
    state.counters["raf_fps"] = rafFps;
    state.counters["fps_share"] = rafFps > 0 ? fps / rafFps : 0;
    state.counters["max_step_px"] = maxStep;
    state.counters["moved_share"] = moved;
    state.counters["px_per_s"] = measured;
    w->hide();
    spin(30);
}

} // namespace

int main(int argc, char **argv)
{
    PrepareHeadlessEngine();
    QApplication app(argc, argv);
    Dialogs::showMessage = [](const QString &, const QString &) {};
    Dialogs::errorReport = [](const QString &) {};
    TestHttpServer proxy;
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    proxy.route("http://book.example.com/long/9.html", TestHttpServer::Response{200, "text/html; charset=utf-8", longChapter(), {}, false});
    const struct {
        const char *name;
        int speed;
        bool reading;
    } runs[] = {{"auto_scroll/10 px per s/plain page, pure mode", 10, false},
                {"auto_scroll/40 px per s/plain page, pure mode", 40, false},
                {"auto_scroll/150 px per s/plain page, pure mode", 150, false},
                {"auto_scroll/10 px per s/reading view", 10, true},
                {"auto_scroll/40 px per s/reading view", 40, true}};
    for (const auto &r : runs)
        benchmark::RegisterBenchmark(r.name, [r](benchmark::State &s) { scrollSmoothness(s, r.speed, r.reading); })
            ->Iterations(1)
            ->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
