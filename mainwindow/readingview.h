#pragma once

#include "readingtext.h"

#include <QtCore/QDateTime>
#include <QtCore/QObject>

class QToolButton;
class QWidget;
class TBrowserView;
class TReadingPanel;
enum class TReadingOutcome;

// The reading view, the window's side: F9 turns it on and off, Shift+F9
// goes to the next theme.
// Owns: the reader's settings as kept in "Lekto.ini", the reader's rules for
// text adverts (read again when their file changes), the corner button "Aa"
// over the view and the settings panel; at night, the window's own controls
// in dark colours.
// Needs: the main view, which shows chapters so; the window, whose palette
// follows the theme and which owns the panel; the area the view sits in,
// for the corner button; the settings file and the rules file.
class TReadingView : public QObject
{
    Q_OBJECT

public:
    TReadingView(TBrowserView &view, QWidget &window, QWidget &area, const QString &settingsFile,
                 const QString &rulesFile, QObject *parent = nullptr);

    // Reads the settings and the rules and puts the view as they say;
    // called once the signals are connected, since a rule may be told.
    void Start();

    const Reading::TSettings &Settings() const { return FReading; }
    void Toggle();
    void NextTheme();
    void SetStyle(const Reading::TStyle &style);
    // Traditional or Simplified characters: the chapter shown changes at
    // once; where OpenCC cannot convert, the hint line says why.
    void SetConvert(Chinese::TConvert convert);
    void ShowPanel();
    void SaveSettings();
    // Reads the reader's rules again when the file has changed; a rule that
    // does not compile is said, once, and the others hold.
    void RefreshRules();
    QString RulesFile() const { return FRulesFile; }
    QToolButton *Button() const { return FButton; }
    TReadingPanel *Panel() const { return FPanel; }

signals:
    // A word for the hint line, for a moment.
    void passingHint(const QString &text);
    // The settings panel was made (once, when first shown): other features
    // add their sections to it.
    void panelMade(TReadingPanel *panel);

private:
    void showOutcome(TReadingOutcome outcome);
    void placeButton();
    void applyWindowTheme();

    TBrowserView &FView;
    QWidget &FWindow;
    QWidget &FArea;
    const QString FSettingsFile, FRulesFile;
    Reading::TSettings FReading;
    QToolButton *FButton = nullptr; // the view's corner: its settings
    TReadingPanel *FPanel = nullptr;
    QDateTime FRulesStamp;
    qint64 FRulesSize = -1;
    bool FConvertProblemTold = false;
};
