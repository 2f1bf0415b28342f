// Auto-scroll: F7, its keys while it runs, its speed kept in "Lekto.ini",
// and the turn to the next chapter at a chapter's end.
#include "autoscroll.h"

#include "browserview.h"
#include "dialogs.h"

#include <QtCore/QDir>
#include <QtCore/QSettings>
#include <QtCore/QTimer>

#include <algorithm>
#include <cmath>
#include <iterator>

namespace ScrollSpeed {
namespace {

// Round numbers about a quarter apart: each press feels like the last.
constexpr int kSteps[] = {5, 6, 8, 10, 12, 15, 20, 25, 30, 40, 50, 60, 80, 100, 125, 150, 200, 250, 300, 400, 500, 600};
static_assert(kSteps[0] == kMin && kSteps[std::size(kSteps) - 1] == kMax);

const QString kKey = QStringLiteral("autoScroll/speed");

} // namespace

int Faster(int speed)
{
    const auto next = std::upper_bound(std::begin(kSteps), std::end(kSteps), speed);
    return next == std::end(kSteps) ? kMax : *next;
}

int Slower(int speed)
{
    const auto first = std::lower_bound(std::begin(kSteps), std::end(kSteps), speed);
    return first == std::begin(kSteps) ? kMin : *std::prev(first);
}

int FromSetting(const QVariant &value)
{
    bool ok = false;
    const double v = value.toString().trimmed().toDouble(&ok);
    if (!ok || !std::isfinite(v))
        return kDefault;
    return int(std::lround(std::clamp(v, double(kMin), double(kMax))));
}

int Load(QSettings &settings)
{
    return settings.contains(kKey) ? FromSetting(settings.value(kKey)) : kDefault;
}

void Save(QSettings &settings, int speed)
{
    settings.setValue(kKey, std::clamp(speed, kMin, kMax));
}

} // namespace ScrollSpeed

TAutoScroll::TAutoScroll(TBrowserView &view, const QString &settingsFile, QObject *parent)
    : QObject(parent), FView(view), FSettingsFile(settingsFile)
{
    {
        QSettings settings(FSettingsFile, QSettings::IniFormat);
        FSpeed = ScrollSpeed::Load(settings);
    }
    FTurn = new QTimer(this);
    FTurn->setSingleShot(true);
    FTurn->setInterval(kTurnMs);
    connect(FTurn, &QTimer::timeout, this, [this] { Dialogs::guarded([this] { turnOverdue(); }); });
    FSave = new QTimer(this);
    FSave->setSingleShot(true);
    FSave->setInterval(kSaveMs);
    connect(FSave, &QTimer::timeout, this, [this] { Dialogs::guarded([this] { saveSpeed(); }); });
    connect(&FView.Scroll(), &TViewScroll::reachedEnd, this, [this] { Dialogs::guarded([this] { reachedEnd(); }); });
    connect(&FView.Scroll(), &TViewScroll::passedEnd, this, [this] { Dialogs::guarded([this] { passedEnd(); }); });
}

TAutoScroll::~TAutoScroll()
{
    if (FSave->isActive())
        Dialogs::guarded([this] { saveSpeed(); });
}

QString TAutoScroll::speedWord() const
{
    return QStringLiteral("自动滚屏：每秒 %1 像素").arg(FSpeed);
}

void TAutoScroll::Toggle()
{
    if (FOn)
        stop(QStringLiteral("自动滚屏已停止"));
    else
        start();
}

void TAutoScroll::start()
{
    FOn = true;
    FPaused = false;
    FTurn->stop();
    FView.Scroll().Start(FSpeed);
    emit passingHint(speedWord() + QStringLiteral("（↑ 加快，↓ 减慢，空格暂停，F7 停止）"));
}

void TAutoScroll::stop(const QString &why)
{
    FOn = false;
    FPaused = false;
    FTurn->stop();
    FView.Scroll().Stop();
    emit passingHint(why);
    if (FSave->isActive())
        saveSpeed();
}

bool TAutoScroll::TakeKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat)
{
    // The arrows of the number pad are the same keys to a reader.
    if (!FOn || (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    switch (key) {
    case Qt::Key_Up: setSpeed(ScrollSpeed::Faster(FSpeed)); return true;
    case Qt::Key_Down: setSpeed(ScrollSpeed::Slower(FSpeed)); return true;
    case Qt::Key_Space:
        // Held down, it is still one press: taken, and the page not paged down.
        if (autoRepeat)
            return true;
        FPaused = !FPaused;
        if (FPaused) {
            FView.Scroll().Pause();
            emit passingHint(QStringLiteral("自动滚屏已暂停（空格继续，F7 停止）"));
        } else {
            // A loop that went with its page (a turn while paused) starts afresh here.
            if (FView.Scroll().Running())
                FView.Scroll().Resume();
            else
                FView.Scroll().Start(FSpeed);
            emit passingHint(speedWord());
        }
        return true;
    default: return false;
    }
}

void TAutoScroll::setSpeed(int speed)
{
    const int was = FSpeed;
    FSpeed = std::clamp(speed, ScrollSpeed::kMin, ScrollSpeed::kMax);
    FView.Scroll().SetSpeed(FSpeed);
    QString word = speedWord();
    if (FSpeed == was)
        word += FSpeed == ScrollSpeed::kMax ? QStringLiteral("（已是最快）") : QStringLiteral("（已是最慢）");
    if (FPaused)
        word += QStringLiteral("（已暂停）");
    emit passingHint(word);
    if (FSpeed != was)
        FSave->start(); // once the keys rest: a held ↑ writes the file once
}

void TAutoScroll::saveSpeed()
{
    FSave->stop();
    // QSettings writes the file whole and in place of the old one, so a
    // crash leaves the old settings, never half of them.
    QSettings settings(FSettingsFile, QSettings::IniFormat);
    ScrollSpeed::Save(settings, FSpeed);
    settings.sync();
    if (settings.status() != QSettings::NoError)
        emit passingHint(QStringLiteral("自动滚屏的速度无法保存到“%1”。").arg(QDir::toNativeSeparators(settings.fileName())));
}

void TAutoScroll::PageShown()
{
    if (!FOn)
        return;
    FTurn->stop();
    // A page that could not be opened has nothing to read on; our own
    // pages are lists to choose from, which would slide away from the
    // reader's pointer (F7 there scrolls them all the same).
    const THtmlDocument2 *doc = FView.Doc2();
    if (doc && doc->IsErrorPage) {
        stop(QStringLiteral("网页没能打开，自动滚屏已停止"));
        return;
    }
    if (FView.ShowsOwnDocument()) {
        stop(QStringLiteral("自动滚屏已停止"));
        return;
    }
    FView.Scroll().Start(FSpeed, FPaused);
}

bool TAutoScroll::hasNext() const
{
    const THtmlDocument2 *doc = FView.Doc2();
    return doc && !doc->IsErrorPage && !FView.ShowsOwnDocument() && !doc->chapter.next.isEmpty();
}

void TAutoScroll::reachedEnd()
{
    // A page still loading (a picture that never comes) may yet have a
    // next chapter whose link was never read: the turn asks afresh.
    if (!FOn || hasNext() || FView.IsLoading())
        return; // the end goes by as the rest did; then the chapter turns
    // Nowhere to go: it stops where the end is in view, for reading.
    if (FView.ShowsOwnDocument())
        stop(QStringLiteral("已到页末，自动滚屏已停止"));
    else
        stop(QStringLiteral("已到页末，没有下一章，自动滚屏已停止"));
}

void TAutoScroll::passedEnd()
{
    if (!FOn || FTurn->isActive() || (!hasNext() && !FView.IsLoading()))
        return;
    FTurnSerial = FView.NavigationSerial();
    const THtmlDocument2 *doc = FView.Doc2();
    FTurnFrom = doc ? doc->URL : QString();
    FTurn->start();
    emit turnWanted();
}

void TAutoScroll::turnOverdue()
{
    if (!FOn)
        return;
    const THtmlDocument2 *doc = FView.Doc2();
    const QString shown = doc ? doc->URL : QString();
    // Nothing set out (no link to turn to), or what set out came to
    // nothing (refused, a file, an answer with no page): the page left
    // stands at its end, and nothing would ever move it again.
    if (FView.NavigationSerial() == FTurnSerial || (!FView.IsLoading() && shown == FTurnFrom)) {
        stop(QStringLiteral("没能翻到下一章，自动滚屏已停止"));
        return;
    }
    if (shown == FTurnFrom) {
        FTurn->start(); // still on its way: a site that answers late
        return;
    }
    // The next chapter is shown and still loading (a picture that never
    // comes): it is read on from here without waiting for its end.
    FView.Scroll().Start(FSpeed, FPaused);
}
