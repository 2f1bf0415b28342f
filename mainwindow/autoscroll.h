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
// that could not be opened, one of our own pages, or a turn that came to
// nothing ends it.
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
    // A speed not yet written is written now.
    ~TAutoScroll() override;

    // F7.
    void Toggle();
    // A key on its way to the page (no text field of it has the focus):
    // true when auto-scroll took it. Only while it runs: ↑, ↓ and Space (a
    // Space held down pauses or resumes once).
    // A list box, check box or button of the page that has the focus loses
    // these keys to it too: the engine tells only of text fields at once,
    // and asking the page at every key would come too late for the key.
    bool TakeKey(int key, Qt::KeyboardModifiers modifiers, bool autoRepeat = false);
    // The main view's page has completed (after the reading view has shown
    // it), or its load was stopped: scrolling goes on in it from where it
    // stands, paused if it was; on an error page or our own it stops.
    void PageShown();

    bool IsOn() const { return FOn; }
    bool IsPaused() const { return FPaused; }
    int Speed() const { return FSpeed; }

    // How long a turn asked for may take to show the next chapter before
    // it is looked at: still on its way, or come to nothing.
    static constexpr int kTurnMs = 5000;
    // How long the speed keys rest before the speed is written.
    static constexpr int kSaveMs = 1000;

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
    void turnOverdue();
    void saveSpeed();
    QString speedWord() const;
    // Whether the page shown has a next chapter to turn to.
    bool hasNext() const;

    TBrowserView &FView;
    const QString FSettingsFile;
    int FSpeed = ScrollSpeed::kDefault;
    bool FOn = false;
    bool FPaused = false;
    QTimer *FTurn; // runs from the turn asked for until a page is shown
    quint64 FTurnSerial = 0; // the view's navigation serial when the turn was asked for
    QString FTurnFrom;       // and the address it was asked from
    QTimer *FSave;           // runs from a change of speed until it is written
};
