// Finding text in the page shown.
#include "viewfind.h"

#include "browserview.h"
#include "scripts.h"

#include <QtCore/QPointer>
#include <QtWebEngineCore/QWebEngineFindTextResult>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>

TViewFind::TViewFind(TBrowserView &view, QWebEnginePage *page) : QObject(&view), FView(view), FPage(page)
{
}

void TViewFind::FindText(const QString &text, bool backward)
{
    // Typing sends a search per key; an answer to an older one would show
    // a count for text no longer in the box.
    const quint64 serial = ++FSerial;
    QPointer<TViewFind> self(this);
    auto find = [self, serial, text, backward] {
        if (!self || self->FView.IsShutDown() || serial != self->FSerial)
            return;
        self->FPage->findText(text, backward ? QWebEnginePage::FindBackward : QWebEnginePage::FindFlags{},
                              [self, serial](const QWebEngineFindTextResult &result) {
                                  if (self && !self->FView.IsShutDown() && serial == self->FSerial)
                                      emit self->found(result.activeMatch(), result.numberOfMatches());
                              });
    };
    if (!FView.ShowsOwnDocument() || text.isEmpty()) {
        find();
        return;
    }
    // Rows of our own long lists not yet put in would not be found.
    FPage->runJavaScript(Scripts::kShowAllRows, QWebEngineScript::ApplicationWorld, [find](const QVariant &) { find(); });
}

void TViewFind::StopFinding()
{
    ++FSerial;
    FPage->findText(QString());
}
