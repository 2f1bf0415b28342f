#pragma once

#include "readingtext.h"

#include <QtCore/QObject>
#include <QtCore/QVariant>

#include <functional>
#include <optional>

class QWebEnginePage;
class TBrowserView;

// What became of a page in the reading view.
enum class TReadingOutcome {
    Shown,        // the chapter shows in the view
    NotChapter,   // the page is no chapter: it shows as it is
    TextNotFound, // a chapter whose text was not found: it shows as it is
    Off,          // the view was turned off on the page shown
};

// A view's reading view. While on, every chapter page that completes shows
// as the chapter alone (its title, its text, bars with its neighbours) in
// place of the page; turning it on or off changes the page shown too. A page
// that is no chapter stays as it is.
// Owns: whether it is on and shown, its style and style sheet, the reader's
// rules for text adverts, and the night style of the view's own documents.
// Needs: its view, whose page it finds the chapter in and shows it in, and
// which asks it how a completing document goes into it.
class TViewReading : public QObject
{
    Q_OBJECT

public:
    TViewReading(TBrowserView &view, QWebEnginePage *page);

    void SetOn(bool on);
    bool On() const { return FOn; }
    bool Shown() const { return FShown; }
    // How the view looks; the view shown changes at once. The night theme
    // darkens our own documents as well.
    void SetStyle(const Reading::TStyle &style);
    const Reading::TStyle &Style() const { return FStyle; }
    void SetRules(const Reading::TRules &rules);
    const Reading::TRules &Rules() const { return FRules; }
    // Traditional or Simplified characters in the chapter shown (its title,
    // text and bars); the chapter shown changes at once, in its place.
    void SetConvert(Chinese::TConvert convert);
    Chinese::TConvert Convert() const { return FConvert; }
    // The paragraphs of the chapter shown, as shown (converted): one <p>
    // each, in order. Empty when no chapter is shown.
    QStringList ShownParagraphs() const;
    // The script a completing document is asked while the view is on: the
    // document's state, its chapter links and its chapter's text.
    static const QString &CompletionScript();
    // The finder alone, for a page no view shows (an application-world
    // expression): the chapter-link finder's answer with the reading
    // answer pushed last, as in CompletionScript.
    static const QString &ExtractScript();

signals:
    // Said after each chapter page completes while the view is on, before
    // the view's OnDocumentComplete (so a receiver that must come first is
    // connected directly), and when the view is turned off on a page.
    void readingOutcome(TReadingOutcome outcome);
    // The chapter shown was written again in its place (another conversion):
    // its paragraphs' text has changed.
    void rewritten();

private:
    friend class TBrowserView;
    // The reading view's part of the answer to CompletionScript, taken out
    // so that the rest is the plain completion answer.
    static std::optional<QVariant> takeAnswer(QVariant &answer);
    void show(const QVariant &extracted, std::function<void(bool shown)> then);
    void findAndShow(std::function<void(bool shown)> then);
    void setOwnDocumentNightStyle(const QString &css);
    // The chapter shown again in the conversion now set.
    void rewrite();
    // The page shown is left, or completes afresh: the chapter is no longer in it.
    void forgetShown()
    {
        FShown = false;
        FShownLines.clear();
    }

    TBrowserView &FView;
    QWebEnginePage *FPage;
    bool FOn = false;
    bool FShown = false;
    Reading::TStyle FStyle;
    QString FCss = Reading::Css(Reading::TStyle());
    Reading::TRules FRules;
    QString FOwnNightCss;
    Chinese::TConvert FConvert = Chinese::TConvert::None;
    // The chapter shown, as the page gave it and cleaned, before any
    // conversion: what a change of the conversion shows again.
    Reading::TChapter FShownChapter;
    QStringList FShownLines;
};
