// Printing the page shown, on paper or into a PDF file.
#include "printing.h"

#include "browserview.h"
#include "dialogs.h"
#include "downloadfile.h"
#include "downloadsui.h"

#include <QtCore/QCoreApplication>
#include <QtCore/QElapsedTimer>
#include <QtCore/QEventLoop>
#include <QtCore/QFileInfo>
#include <QtCore/QTimer>
#include <QtPrintSupport/QPrinter>
#include <QtWidgets/QWidget>

TPrinting::TPrinting(TBrowserView &view, QWidget &window) : QObject(&window), FView(view), FWindow(window)
{
    connect(&view.Printer(), &TViewPrint::printed, this, &TPrinting::printed);
}

TPrinting::~TPrinting() = default;

void TPrinting::PrintPage()
{
    if (FPrinting)
        return; // the engine prints one page at a time
    auto printer = std::make_unique<QPrinter>(QPrinter::HighResolution);
    // The job's name, and the PDF file's name the dialog proposes: the chapter's title.
    const THtmlDocument2 *doc = FView.Doc2();
    const QString title = DownloadFile::CleanName(doc && !doc->title.isEmpty() ? doc->title : FWindow.windowTitle());
    printer->setDocName(title.isEmpty() ? QStringLiteral("Lekto") : title);
    if (!Dialogs::printDialog(*printer))
        return;
    FPrinting = true;
    FPrinter = std::move(printer);
    FToPdf = FPrinter->outputFormat() == QPrinter::PdfFormat && !FPrinter->outputFileName().isEmpty();
    emit hint(FToPdf ? QStringLiteral("正在保存为 PDF…") : QStringLiteral("正在打印…"));
    emit folderOfferCleared();
    FView.Printer().Print(FPrinter.get());
}

void TPrinting::printed(bool ok, const QString &error)
{
    // Answered from inside the engine: nothing may leave it.
    Dialogs::guarded([&] {
        if (!FPrinting)
            return; // a print this feature did not ask for
        FPrinting = false;
        if (!ok) {
            emit hint(QString());
            // Not inside the engine's callback: the report is a modal box.
            QTimer::singleShot(0, this, [error] { Dialogs::errorReport(error); });
            return;
        }
        if (FToPdf)
            emit saved(QStringLiteral("已保存为 PDF：") + QFileInfo(FPrinter->outputFileName()).fileName(),
                       FPrinter->outputFileName());
        else
            emit hint(QStringLiteral("已送往打印机。"));
    });
}

void TPrinting::WaitUntilPrinted()
{
    if (!FPrinting)
        return;
    // Timer ticks keep the wait from blocking on an idle queue.
    QTimer tick;
    tick.start(100);
    QElapsedTimer waited;
    waited.start();
    while (FPrinting && waited.elapsed() < kPrintWaitMs)
        QCoreApplication::processEvents(QEventLoop::WaitForMoreEvents | QEventLoop::ExcludeUserInputEvents);
}
