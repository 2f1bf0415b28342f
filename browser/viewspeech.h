#pragma once

#include <QtCore/QObject>
#include <QtCore/QPoint>
#include <QtCore/QStringList>

#include <functional>

class QWebEnginePage;
class TBrowserView;

// A view's side of reading aloud: the paragraphs of the page shown, where
// the reader is in them, and the mark on the sentence being read.
// In the reading view the paragraphs are the chapter's, as shown (one <p>
// each, so a sentence is marked by its place in its paragraph); elsewhere
// they are the page's chapter text, or its lines, and nothing is marked.
// Owns: nothing but its scripts. Needs: its view and the view's page.
class TViewSpeech : public QObject
{
    Q_OBJECT

public:
    TViewSpeech(TBrowserView &view, QWebEnginePage *page);

    // The text of the page shown, in paragraphs, and whether they are the
    // reading view's (marks can be put on them). No answer when the view
    // goes, or the page is left, first.
    void Paragraphs(std::function<void(const QStringList &paragraphs, bool inReadingView)> then);
    // The first of paragraphs (as Paragraphs gave them) the reader has in
    // sight; -1 when none can be told. In the reading view, its own; on a
    // plain page, the first whose opening words stand in sight.
    void FirstParagraphInView(const QStringList &paragraphs, std::function<void(int paragraph)> then);
    // The reading view's paragraph under a point of the view; -1 for none.
    void ParagraphAt(QPoint viewPoint, std::function<void(int paragraph)> then);
    // Marks length characters from start of the reading view's paragraph,
    // and brings them into sight when they are out of it; the mark before
    // goes. Nothing when the reading view is not shown.
    void Mark(int paragraph, int start, int length);
    void ClearMark();

private:
    friend class TBrowserView;
    TBrowserView &FView;
    QWebEnginePage *FPage;
};
