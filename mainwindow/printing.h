#pragma once

#include <QtCore/QObject>

#include <memory>

class QPrinter;
class QWidget;
class TBrowserView;

// Printing the page the main view shows, on paper or into a PDF file.
// Owns: the print running and its printer, and how long the end waits for it.
// Needs: the main view, and the window, whose title names a page without one
// (and under which it reports a failure).
// Says what happens through hint, saved and folderOfferCleared.
class TPrinting : public QObject
{
    Q_OBJECT

public:
    TPrinting(TBrowserView &view, QWidget &window);
    ~TPrinting() override;

    // Asks for a printer and prints the page on it; nothing while a page prints.
    void PrintPage();
    bool IsPrinting() const { return FPrinting; }
    // For the end: waits for a page being printed, at most kPrintWaitMs.
    void WaitUntilPrinted();

signals:
    // Words for the hint line (empty: it says nothing more).
    void hint(const QString &text);
    // A page printed into the file at path; said is the line's word on it.
    void saved(const QString &said, const QString &path);
    // The line's offer of the last file's folder goes: another file is on its way.
    void folderOfferCleared();

private:
    void printed(bool ok, const QString &error);

    TBrowserView &FView;
    QWidget &FWindow;
    // The engine uses the printer until it is done with the page.
    std::unique_ptr<QPrinter> FPrinter;
    bool FPrinting = false;
    bool FToPdf = false;
    // How long the end waits for a page being printed: the engine cannot be
    // stopped while it prints, and the page must outlive its printing.
    static constexpr int kPrintWaitMs = 60000;
};
