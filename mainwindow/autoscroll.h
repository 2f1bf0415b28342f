#pragma once

#include <QtCore/QObject>
#include <QtCore/QString>
#include <QtCore/QVariant>

class QSettings;
class QTimer;
class TBrowserView;

// How fast the page scrolls by itself, in CSS pixels a second: the steps
// ↑ and ↓ go by (about a quarter more or less each, in round numbers) and
// what "Lekto.ini" may hold. Plain data.
namespace ScrollSpeed {

constexpr int kDefault = 40;
constexpr int kMin = 5;
constexpr int kMax = 600;

// The next step up or down from speed (which need not be a step itself);
// the fastest and the slowest stay.
int Faster(int speed);
int Slower(int speed);
// A value as the settings file has it: a number is rounded and kept within
// kMin..kMax, anything else is the default.
int FromSetting(const QVariant &value);
// The speed kept in the settings, and keeping one.
int Load(QSettings &settings);
void Save(QSettings &settings, int speed);

} // namespace ScrollSpeed

// Auto-scroll: F7 starts the page scrolling by itself and stops it. While it
// runs, ↑ and ↓ change the speed and Space pauses and resumes; at the end of
// a chapter it turns to the next one and goes on from that one's top. A page
// with no next chapter (the last chapter, our own pages) scrolls to its end
// and stops there. The reader's own turns, clicks and wheel change nothing:
// it goes on in the page the reader went to, paused if it was; only a page
// that could not be opened, or one of our own pages, ends it.
// Owns: whether it runs or is paused, the speed (kept in "Lekto.ini" as
// [autoScroll] speed), and the turn it asked for, until the page goes.
// Needs: the main view, whose page scrolls and whose chapter links tell
// where the next chapter is; the settings file. The turn itself is asked
// for through turnWanted, and done as → does it.
class TAutoScroll : public QObject
{
    Q_OBJECT

public:
    TAutoScroll(TBrowserView &view, const QString &settingsFile, QObject *parent);

    // F7.
    void Toggle();
    // A key on its way to the page (no text field of it has the focus):
    // true when auto-scroll took it. Only while it runs: ↑, ↓ and Space.
    bool TakeKey(int key, Qt::KeyboardModifiers modifiers);
    // The main view's page has completed (after the reading view has shown
    // it), or its load was stopped: scrolling goes on in it from where it
    // stands, paused if it was; on an error page or our own it stops.
    void PageShown();

    bool IsOn() const { return FOn; }
    bool IsPaused() const { return FPaused; }
    int Speed() const { return FSpeed; }

    // How long a turn asked for may take to set out before it counts as not done.
    static constexpr int kTurnMs = 5000;

signals:
    // A word for the hint line, for a moment.
    void passingHint(const QString &text);
    // The chapter has been read to its end: the next one, please.
    void turnWanted();

private:
    void start();
    void stop(const QString &why);
    void setSpeed(int speed);
    void reachedEnd();
    void passedEnd();
    QString speedWord() const;
    // Whether the page shown has a next chapter to turn to.
    bool hasNext() const;

    TBrowserView &FView;
    const QString FSettingsFile;
    int FSpeed = ScrollSpeed::kDefault;
    bool FOn = false;
    bool FPaused = false;
    QTimer *FTurn; // runs from the turn asked for until the page sets out
};
