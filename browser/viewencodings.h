#pragma once

#include "pageencoding.h"

#include <QtCore/QObject>

class QMenu;
class QUrl;
class QWebEnginePage;
class TBrowserView;

// How a view reads pages that name no charset: the reader's choice for the
// site of the page shown, 自动 unless chosen. A page's own charset (a
// <meta>, the server's header) always stands.
// Owns: the choices made, by site (TPageEncodings).
// Needs: its view, to read the page again, and its page's settings.
class TViewEncodings : public QObject
{
    Q_OBJECT

public:
    TViewEncodings(TBrowserView &view, QWebEnginePage *page);

    PageEncoding::TChoice Choice() const;
    // Reads the page shown again in that encoding, and its site's pages after it.
    void Choose(PageEncoding::TChoice choice);
    // Appends the submenu 编码 offering the choices, for a web page shown.
    void AddMenu(QMenu *menu);
    // The engine's default encoding for a page about to be read at url; the
    // view's page sets it as it lets the navigation go.
    void ApplyTo(const QUrl &url);

private:
    TBrowserView &FView;
    QWebEnginePage *FPage;
    TPageEncodings FEncodings;
};
