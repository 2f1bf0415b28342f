// Reading aloud, timed by the program's own timestamps against a real voice
// (speech-dispatcher with espeak-ng, into a sound server of the run's own):
// from F8 to the first sound, with the engine still to open and opened
// already; the engine alone from a sentence given to its sound; and the
// silence between sentences and at a chapter's change.
#include "dialogs.h"
#include "eventwait.h"
#include "headless.h"
#include "lekto.h"
#include "readaloud.h"
#include "readingview.h"
#include "soundsandbox.h"
#include "speechengine.h"
#include "testhttpserver.h"

#include <QtCore/QSettings>
#include <QtCore/QTemporaryDir>
#include <QtNetwork/QNetworkProxy>
#include <QtWidgets/QApplication>
#include <QtWidgets/QLineEdit>
#include <QtWidgets/QPushButton>

#include <benchmark/benchmark.h>

namespace {

TestHttpServer *gProxy = nullptr;
// The sentence that closes every paragraph of the test chapters, and the one sentence the engine
// alone is timed on.
const QString kSentence = QStringLiteral("他把书页轻轻翻过，灯下的字亮起来。");

// Nine paragraphs, each ending in kSentence, then a closing paragraph and links to chapters n-1
// and n+1 and the contents page, so a reading that runs off the end has a next chapter to go to.
QByteArray chapter(int n)
{
    const QByteArray c = QByteArray::number(n);
    QByteArray body = "<title>第" + c + "章 听雨</title><h1>第" + c + "章 听雨</h1><div id=content>";
    for (int i = 1; i <= 9; ++i)
        body += "<p>第" + QByteArray::number(i) + "段，夜色渐深，窗外的雨还没有停。" + kSentence.toUtf8() + "</p>";
    body += "<p>本章完。</p></div><a href='" + QByteArray::number(n - 1) + ".html'>上一章</a> <a href='index.html'>目录</a> "
            "<a href='" + QByteArray::number(n + 1) + ".html'>下一章</a>";
    return body;
}

// main routes chapters 1 to 12 at these addresses; the chapter-change runs reach at most chapter 6
// (five iterations, each reading n and n+1).
QString address(int n)
{
    return QStringLiteral("http://listen.example.com/b/%1.html").arg(n);
}

// One program window with the reading view on, recording the read-aloud signals' own timestamps so
// times come from the program's clock, not the benchmark's.
struct Window {
    QTemporaryDir dir;
    std::unique_ptr<TFLekto> w;
    int completions = 0;
    // -1 stands for "not yet"; readAndTime resets both before each F8.
    qint64 asked = -1, firstSound = -1;
    // Each entry is the chapter's address, the sentence's index and its timestamp, appended in
    // signal order.
    QList<std::tuple<QUrl, int, qint64>> started, finished;

    Window()
    {
        w = std::make_unique<TFLekto>(dir.filePath(QStringLiteral("LektoBookmarks.lkt")));
        CountCompletions(w->WB1, &completions);
        w->resize(1280, 800);
        w->show();
        // The first completion is the window's start page; the reading view is set only after it.
        waitUntil([&] { return completions >= 1; }, 60000);
        // Toggle flips the view, so it is called only when the view is off.
        if (!w->FReadingView->Settings().enabled)
            w->FReadingView->Toggle();
        QObject::connect(w->FReadAloud, &TReadAloud::asked, w.get(), [this](qint64 at) { asked = at; });
        QObject::connect(w->FReadAloud, &TReadAloud::sentenceStarted, w.get(), [this](const QUrl &c, int i, qint64 at) {
            started.append({c, i, at});
            // Only the first sentence of a reading counts as the first sound.
            if (firstSound < 0)
                firstSound = at;
        });
        QObject::connect(w->FReadAloud, &TReadAloud::sentenceFinished, w.get(),
                         [this](const QUrl &c, int i, qint64 at) { finished.append({c, i, at}); });
    }
    bool open(int n)
    {
        const int before = completions;
        w->EdUrl->setText(address(n));
        w->BtnGo->click();
        // A completion alone is not enough: the chapter must also be shown in the reading view, or
        // read-aloud has no text to start from.
        return waitUntil([&] { return completions > before && w->WB1->Reading().Shown(); }, 20000);
    }
    // F8, and the time to the first sound in ms; -1 when none came.
    double readAndTime()
    {
        asked = firstSound = -1;
        w->FReadAloud->Toggle();
        waitUntil([&] { return firstSound >= 0; }, 30000);
        // Both stamps share the program's clock; e.g. asked at 1000 and the first sound at 1350
        // gives 350 ms.
        return firstSound >= 0 && asked >= 0 ? double(firstSound - asked) : -1;
    }
    // As a reader stops: the next F8 comes a while later.
    void stop()
    {
        w->FReadAloud->Stop();
        spin(1000);
    }
};

void f8ToFirstSound(benchmark::State &state, bool engineOpen)
{
    std::unique_ptr<Window> kept;
    for (auto _ : state) {
        // With the engine still to open, every iteration builds a new window; with it open, a
        // window is built only on the first iteration and then reused.
        if (!engineOpen || !kept) {
            kept = std::make_unique<Window>();
            kept->open(1);
        }
        const double ms = kept->readAndTime();
        kept->stop();
        if (ms < 0) {
            state.SkipWithError("no sound began");
            return;
        }
        state.SetIterationTime(ms / 1000.0);
        // Dropping the window here makes the next iteration build a new one, so its engine is
        // still to open.
        if (!engineOpen)
            kept.reset();
    }
}

void engineAlone(benchmark::State &state)
{
    TSpeechEngine engine{QString()};
    engine.Open();
    // Waits only while the engine is Opening; any other state than Ready ends the run with an
    // error.
    waitUntil([&] { return engine.State() != TSpeechEngine::TState::Opening; }, 30000);
    if (engine.State() != TSpeechEngine::TState::Ready) {
        state.SkipWithError("no speech engine");
        return;
    }
    engine.SetVoice(engine.DefaultVoice());
    engine.SetRate(1.0);
    quint64 startedId = 0, finishedId = 0;
    QObject::connect(&engine, &TSpeechEngine::started, &engine, [&](quint64 id) { startedId = id; });
    QObject::connect(&engine, &TSpeechEngine::finished, &engine, [&](quint64 id) { finishedId = id; });
    for (auto _ : state) {
        QElapsedTimer t;
        t.start();
        const quint64 id = engine.Say(kSentence);
        // The time stops at the started signal for this Say's id; waiting for finished as well
        // keeps the next sentence from queueing behind this one.
        waitUntil([&] { return startedId == id; }, 30000);
        state.SetIterationTime(double(t.nsecsElapsed()) / 1e9);
        waitUntil([&] { return finishedId == id; }, 30000);
    }
}

// Between sentences of a chapter (gap "sentence"), and between the last of
// one chapter and the first of the next (gap "chapter").
void silence(benchmark::State &state, bool atChapterChange)
{
    Window win;
    // The rate is fixed at 1.0 so the gaps do not depend on a rate left in the settings.
    win.w->FReadAloud->SetSettings([&] { TSpeechSettings s = win.w->FReadAloud->Settings(); s.rate = 1.0; return s; }());
    int n = 1;
    for (auto _ : state) {
        win.open(n);
        // Cleared after the chapter opens, so only this iteration's sentences are paired.
        win.started.clear();
        win.finished.clear();
        win.readAndTime();
        if (atChapterChange)
            win.w->FReadAloud->ReadFromParagraph(9);
        const QUrl from(address(n)), to(address(n + 1));
        qint64 gap = -1;
        waitUntil([&] {
            // A finished sentence and the start of the sentence after it in the same chapter; e.g.
            // finished at 5000 and next started at 5080 gives 80 ms.
            if (!atChapterChange) {
                // Two sentences in a row of this chapter.
                for (const auto &f : win.finished)
                    for (const auto &s : win.started)
                        if (std::get<0>(s) == from && std::get<1>(s) == std::get<1>(f) + 1 && std::get<0>(f) == from)
                            return (gap = std::get<2>(s) - std::get<2>(f)), true;
                return false;
            }
            // The latest finished sentence of this chapter, set against the first sentence started
            // in the next one.
            qint64 last = -1;
            for (const auto &f : win.finished)
                if (std::get<0>(f) == from)
                    last = std::get<2>(f);
            for (const auto &s : win.started)
                if (std::get<0>(s) == to && last >= 0)
                    return (gap = std::get<2>(s) - last), true;
            return false;
        }, 60000);
        win.stop();
        if (gap < 0) {
            state.SkipWithError("no second sentence");
            return;
        }
        state.SetIterationTime(double(gap) / 1000.0);
        // Only the chapter-change runs move on, since each one has read into chapter n+1.
        n = atChapterChange ? n + 1 : n;
    }
}

} // namespace

int main(int argc, char **argv)
{
    // Before any voice opens: speech-dispatcher is spawned into it.
    SoundSandbox sound;
    // An empty problem means the sandbox is up; otherwise the run goes on with the system's sound
    // server.
    if (!sound.problem.isEmpty())
        std::fprintf(stderr, "no sound server of our own (%s): the system's is used\n", qPrintable(sound.problem));
    PrepareHeadlessEngine();
    QApplication app(argc, argv);
    // Messages are dropped so that no dialog waits for a click during a run.
    Dialogs::showMessage = [](const QString &, const QString &) {};
    TBrowserView::UseOffTheRecordProfile();
    TestHttpServer proxy;
    gProxy = &proxy;
    QNetworkProxy::setApplicationProxy(QNetworkProxy(QNetworkProxy::HttpProxy, "127.0.0.1", proxy.port()));
    for (int n = 1; n <= 12; ++n)
        proxy.route(address(n).toLatin1(), TestHttpServer::Response{200, "text/html; charset=utf-8", chapter(n), {}, false});
    benchmark::RegisterBenchmark("engine_alone/sentence given to its sound", engineAlone)
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    // Only three iterations, as each one builds a whole window and opens the engine.
    benchmark::RegisterBenchmark("f8_to_first_sound/engine still to open", [](benchmark::State &s) { f8ToFirstSound(s, false); })
        ->UseManualTime()->Iterations(3)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("f8_to_first_sound/engine open", [](benchmark::State &s) { f8ToFirstSound(s, true); })
        ->UseManualTime()->Iterations(10)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("silence/between sentences", [](benchmark::State &s) { silence(s, false); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::RegisterBenchmark("silence/at a chapter change", [](benchmark::State &s) { silence(s, true); })
        ->UseManualTime()->Iterations(5)->Unit(benchmark::kMillisecond);
    benchmark::Initialize(&argc, argv);
    benchmark::RunSpecifiedBenchmarks();
    benchmark::Shutdown();
}
