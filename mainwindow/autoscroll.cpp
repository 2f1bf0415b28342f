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
    connect(FTurn, &QTimer::timeout, this, [this] {
        if (FOn)
            stop(QStringLiteral("没能翻到下一章，自动滚屏已停止"));
    });
    // The turn has set out (or the reader went elsewhere): what comes is
    // waited for as any page.
    connect(&FView, &TBrowserView::navigationBegun, FTurn, &QTimer::stop);
    connect(&FView.Scroll(), &TViewScroll::reachedEnd, this, [this] { Dialogs::guarded([this] { reachedEnd(); }); });
    connect(&FView.Scroll(), &TViewScroll::passedEnd, this, [this] { Dialogs::guarded([this] { passedEnd(); }); });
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
}

bool TAutoScroll::TakeKey(int key, Qt::KeyboardModifiers modifiers)
{
    // The arrows of the number pad are the same keys to a reader.
    if (!FOn || (modifiers & (Qt::ShiftModifier | Qt::ControlModifier | Qt::AltModifier | Qt::MetaModifier)))
        return false;
    switch (key) {
    case Qt::Key_Up: setSpeed(ScrollSpeed::Faster(FSpeed)); return true;
    case Qt::Key_Down: setSpeed(ScrollSpeed::Slower(FSpeed)); return true;
    case Qt::Key_Space:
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
    if (FSpeed == was)
        return;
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
    if (!FOn || hasNext())
        return; // the end goes by as the rest did; then the chapter turns
    // Nowhere to go: it stops where the end is in view, for reading.
    if (FView.ShowsOwnDocument())
        stop(QStringLiteral("已到页末，自动滚屏已停止"));
    else
        stop(QStringLiteral("已到页末，没有下一章，自动滚屏已停止"));
}

void TAutoScroll::passedEnd()
{
    if (!FOn || !hasNext() || FTurn->isActive())
        return;
    FTurn->start();
    emit turnWanted();
}
