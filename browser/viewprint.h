#pragma once

#include <QtCore/QObject>

class QPrinter;
class QWebEnginePage;
class TBrowserView;

// Printing the page a view shows, on paper or into a PDF file.
// Owns: whether the engine prints now (one page at a time).
// Needs: its view, which prints on paper, and its page, which makes the PDF.
class TViewPrint : public QObject
{
    Q_OBJECT

public:
    TViewPrint(TBrowserView &view, QWebEnginePage *page);

    // Prints the page as it is shown; printer must live until printed. A
    // printer set to write a PDF file gets the engine's own PDF, whose text
    // stays text.
    void Print(QPrinter *printer);
    bool IsPrinting() const { return FPending; }

signals:
    // The outcome and, on failure, why. Said even when the view has been
    // shut down meanwhile: its owner waits for it.
    void printed(bool ok, const QString &error);

private:
    TBrowserView &FView;
    QWebEnginePage *FPage;
    bool FPending = false;
};
