// Printing the page shown, on paper or into a PDF file.
#include "viewprint.h"

#include "browserview.h"

#include <QtCore/QDir>
#include <QtCore/QPointer>
#include <QtCore/QSaveFile>
#include <QtPrintSupport/QPrinter>
#include <QtWebEngineCore/QWebEnginePage>

#include <memory>

TViewPrint::TViewPrint(TBrowserView &view, QWebEnginePage *page) : QObject(&view), FView(view), FPage(page)
{
}

void TViewPrint::Print(QPrinter *printer)
{
    if (printer->outputFormat() == QPrinter::PdfFormat && !printer->outputFileName().isEmpty()) {
        // Printing through the printer would draw each page as a picture; the
        // engine's own PDF keeps the text, so it can be searched and copied.
        const QString path = printer->outputFileName();
        QPointer<TViewPrint> self(this);
        FPending = true;
        FPage->printToPdf(
            [self, path](const QByteArray &pdf) {
                if (self)
                    self->FPending = false;
                // The file is the reader's, written even when the view has
                // gone meanwhile; only the word on it then has nobody to go to.
                auto say = [self](bool ok, const QString &error) {
                    if (self)
                        emit self->printed(ok, error);
                };
                if (pdf.isEmpty()) {
                    say(false, QStringLiteral("网页未能生成 PDF。"));
                    return;
                }
                // Written whole or not at all: a full disk leaves no broken PDF.
                QSaveFile file(path);
                if (!file.open(QIODevice::WriteOnly) || file.write(pdf) != pdf.size() || !file.commit()) {
                    say(false, QStringLiteral("无法保存“%1”：%2").arg(QDir::toNativeSeparators(path), file.errorString()));
                    return;
                }
                say(true, QString());
            },
            printer->pageLayout(), printer->pageRanges());
        return;
    }
    auto connection = std::make_shared<QMetaObject::Connection>();
    FPending = true;
    *connection = connect(&FView, &QWebEngineView::printFinished, this, [this, connection](bool ok) {
        disconnect(*connection);
        FPending = false;
        emit printed(ok, ok ? QString() : QStringLiteral("打印失败。"));
    });
    FView.print(printer);
}
