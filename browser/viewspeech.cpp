// Reading aloud, the page's side: its text, and the sentence marked.
#include "viewspeech.h"

#include "browserview.h"
#include "scripts.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>

namespace {

// Our reading view, as only our script world knows it (see viewreading.cpp).
const char *const kParagraphs = "var a=window.lektoReader;var ps=(a&&a.isConnected&&a.lektoOurs===true)?"
                                "a.querySelectorAll('.lekto-text>p'):[];";

// Takes away the mark: its text goes back into the paragraph, in one piece.
const char *const kUnmark = "function unmark(){var m=window.lektoSpeaking;window.lektoSpeaking=null;"
                            "if(!m||m.lektoOurs!==true||!m.parentNode)return;var p=m.parentNode;"
                            "p.replaceChild(document.createTextNode(m.textContent),m);p.normalize();}";

} // namespace

TViewSpeech::TViewSpeech(TBrowserView &view, QWebEnginePage *page) : QObject(&view), FView(view), FPage(page)
{
}

void TViewSpeech::Paragraphs(std::function<void(const QStringList &, bool)> then)
{
    if (FView.IsShutDown())
        return;
    if (FView.Reading().Shown()) {
        const QStringList shown = FView.Reading().ShownParagraphs();
        if (!shown.isEmpty()) {
            then(shown, true);
            return;
        }
    }
    // The reading view shown, but not by this run of it (the page came back
    // with it): its paragraphs as they stand. Otherwise the chapter's text as
    // the reading view would find it; a page that is no chapter gives its
    // lines as shown.
    QPointer<TViewSpeech> self(this);
    const quint64 serial = FView.NavigationSerial();
    const QString script = QStringLiteral("(function(){") + QLatin1String(kParagraphs)
        + QStringLiteral("if(ps.length)return [null,'',[].map.call(ps,function(p){return p.textContent;})];"
                         "var r=null;try{var l=(") + TViewReading::ExtractScript()
        + QStringLiteral(");r=l[l.length-1];}catch(e){}"
                         "var b=document.body;return [r,b?String(b.innerText||''):'',null];})()");
    FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, serial, then](const QVariant &v) {
        if (!TBrowserView::Answered(self, v) || serial != self->FView.NavigationSerial())
            return;
        const QVariantList answer = v.toList();
        if (answer.size() != 3)
            return then({}, false);
        if (!answer[2].isNull())
            return then(answer[2].toStringList(), self->FView.Reading().Shown());
        const Reading::TChapter chapter = Reading::TChapter::FromAnswer(answer[0]);
        QStringList lines;
        if (chapter.found)
            lines = self->FView.Reading().Rules().Clean(chapter.lines);
        if (lines.isEmpty())
            for (const QString &line : answer[1].toString().split(u'\n')) {
                const QString t = line.trimmed();
                if (!t.isEmpty())
                    lines << t;
            }
        then(Chinese::TConverter::Shared().Convert(self->FView.Reading().Convert(), lines), false);
    });
}

void TViewSpeech::FirstParagraphInView(const QStringList &paragraphs, std::function<void(int)> then)
{
    if (FView.IsShutDown())
        return;
    QPointer<TViewSpeech> self(this);
    const quint64 serial = FView.NavigationSerial();
    QString script;
    if (FView.Reading().Shown()) {
        // A paragraph whose end alone still shows at the top has been read.
        script = QStringLiteral("(function(){") + QLatin1String(kParagraphs)
            + QStringLiteral("var h=window.innerHeight;for(var i=0;i<ps.length;i++){var r=ps[i].getBoundingClientRect();"
                             "if(r.bottom>h*0.1&&(r.top>=-4||r.bottom>h*0.5))return i;}return -1;})()");
    } else {
        // The page's text nodes in order, each paragraph known by its first
        // words (spaces aside): the first paragraph found in sight.
        QStringList openings;
        for (const QString &p : paragraphs) {
            QString squeezed;
            for (const QChar c : p)
                if (!c.isSpace() && c.unicode() != 0x3000)
                    squeezed += c;
            openings << squeezed.left(8);
        }
        script = QStringLiteral("(function(P){var b=document.body;if(!b)return -1;var w=document.createTreeWalker(b,NodeFilter.SHOW_TEXT,null),"
                                "n,i=0,h=window.innerHeight;function sq(s){return String(s).replace(/[\\s\\u00a0\\u3000]+/g,'');}"
                                "while(i<P.length&&(n=w.nextNode())){var t=sq(n.data);if(!t)continue;var e=n.parentElement;"
                                "var g=document.createRange();g.selectNodeContents(n);var r=g.getBoundingClientRect();"
                                "while(i<P.length&&P[i]&&t.indexOf(P[i])>=0){"
                                "if(e&&r.height>0&&r.bottom>h*0.1)return i;i++;}}return -1;})(%1)")
                     .arg(QString::fromUtf8(QJsonDocument(QJsonArray::fromStringList(openings)).toJson(QJsonDocument::Compact)));
    }
    FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, serial, then](const QVariant &v) {
        if (TBrowserView::Answered(self, v) && serial == self->FView.NavigationSerial())
            then(v.toInt());
    });
}

void TViewSpeech::ParagraphAt(QPoint viewPoint, std::function<void(int)> then)
{
    if (FView.IsShutDown() || !FView.Reading().Shown())
        return;
    QPointer<TViewSpeech> self(this);
    const quint64 serial = FView.NavigationSerial();
    const double zoom = FPage->zoomFactor() > 0 ? FPage->zoomFactor() : 1.0;
    const QString script = QStringLiteral("(function(x,y){") + QLatin1String(kParagraphs)
        + QStringLiteral("var e=document.elementFromPoint(x,y);while(e&&e.tagName!=='P')e=e.parentElement;"
                         "for(var i=0;i<ps.length;i++)if(ps[i]===e)return i;return -1;})(%1,%2)")
              .arg(viewPoint.x() / zoom)
              .arg(viewPoint.y() / zoom);
    FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld, [self, serial, then](const QVariant &v) {
        if (TBrowserView::Answered(self, v) && serial == self->FView.NavigationSerial())
            then(v.toInt());
    });
}

void TViewSpeech::Mark(int paragraph, int start, int length)
{
    if (FView.IsShutDown() || !FView.Reading().Shown())
        return;
    // The paragraph holds one text node (the view writes escaped text);
    // when a script of the page has split it, the mark is left off.
    const QString script = QStringLiteral("(function(i,s,n){") + QLatin1String(kUnmark) + QLatin1String(kParagraphs)
        + QStringLiteral("unmark();var p=ps[i];if(!p)return false;var t=p.firstChild;"
                         "if(!t||t.nodeType!==3||t.nextSibling||s+n>t.data.length)return false;"
                         "var r=document.createRange();r.setStart(t,s);r.setEnd(t,s+n);"
                         "var m=document.createElement('span');m.className='lekto-speaking';m.lektoOurs=true;"
                         "r.surroundContents(m);window.lektoSpeaking=m;"
                         "var b=m.getBoundingClientRect(),h=window.innerHeight;"
                         "if(b.top<h*0.08||b.bottom>h*0.85)window.scrollBy(0,b.top-h*0.3);return true;})(%1,%2,%3)")
              .arg(paragraph)
              .arg(start)
              .arg(length);
    FPage->runJavaScript(script, QWebEngineScript::ApplicationWorld);
}

void TViewSpeech::ClearMark()
{
    if (FView.IsShutDown() || !FView.Reading().Shown())
        return;
    FPage->runJavaScript(QStringLiteral("(function(){") + QLatin1String(kUnmark) + QStringLiteral("unmark();})()"),
                         QWebEngineScript::ApplicationWorld);
}
