// A view's side of the reading view: finding a chapter's text in the page
// and showing it in the page's place.
#include "viewreading.h"

#include "browserview.h"
#include "scripts.h"

#include <QtCore/QJsonArray>
#include <QtCore/QJsonDocument>
#include <QtCore/QPointer>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>

namespace {

// Builds the word lists the extractor gets as PW: a two-entry JSON array, the next-page words
// first and the previous-page words second. The extractor squeezes them and uses them to tell
// whether the next or previous link's own text marks it as a page rather than a chapter.
QString wordsJson()
{
    QJsonArray next, previous;
    for (const QString &w : ChapterLinks::Words().nextPage)
        next.append(w);
    for (const QString &w : ChapterLinks::Words().previousPage)
        previous.append(w);
    // Compact JSON is spliced straight into the script source as an array literal, for example
    // [["w1","w2"],["w3"]]. So no quoting step is needed here.
    return QString::fromUtf8(QJsonDocument(QJsonArray{next, previous}).toJson(QJsonDocument::Compact));
}

// Takes the chapter-link finder's answer l and answers it with what the
// reading view needs appended: [state, title, lines, characters, next,
// previous, contents, next is a page, previous is a page]. The text is the
// element holding most running text of its own: text and <br>-separated
// lines, paragraphs and leaf blocks, never links. Well-known names of text
// containers weigh. Inside it, blocks that are mostly links or named as a
// site's furniture are left out, and so are lines that are only links.
const QString kExtract = QStringLiteral(R"JS(function(l,PW){
var d=document,b=d.body,next=l[0]||'',prev=l[1]||'',contents=l[6]||'';
function squeeze(s){return String(s||'').replace(/[\s\u00a0\u3000\u2190-\u21ff<>\u00ab\u00bb\[\]\u3010\u3011()\uff08\uff09|:\uff1a\u00b7]+/g,'').toLowerCase();}
var pw=[PW[0].map(squeeze),PW[1].map(squeeze)];
function isPage(h,w){if(!h)return false;var as=d.querySelectorAll('a[href]');
for(var i=0;i<as.length;i++)if(as[i].href===h&&w.indexOf(squeeze(as[i].textContent))>=0)return true;return false;}
var np=isPage(next,pw[0]),pp=isPage(prev,pw[1]);
function out(state,title,lines,chars){return [state,title,lines,chars,next,prev,contents,np,pp];}
if(window.lektoReader&&window.lektoReader.isConnected&&window.lektoReader.lektoOurs===true)return out('shown','',[],0);
if(!b||b.tagName!=='BODY'||(!next&&!prev))return out('none','',[],0);
var SKIP={SCRIPT:1,STYLE:1,NOSCRIPT:1,IFRAME:1,FORM:1,BUTTON:1,SELECT:1,OPTION:1,INPUT:1,TEXTAREA:1,svg:1,SVG:1,
CANVAS:1,OBJECT:1,EMBED:1,VIDEO:1,AUDIO:1,TEMPLATE:1,NAV:1,HEADER:1,FOOTER:1,ASIDE:1,MENU:1,LABEL:1,IMG:1};
var TEXTY={P:1,SPAN:1,FONT:1,B:1,STRONG:1,I:1,EM:1,SMALL:1,U:1,Q:1,CITE:1,SUB:1,SUP:1,BLOCKQUOTE:1,DIV:1,S:1,DEL:1,INS:0};
function count(s){return s?s.replace(/[\s\u00a0\u3000]+/g,'').length:0;}
function key(s){return String(s||'').toLowerCase().replace(/[-_\s]/g,'');}
function names(e){return [key(e.id)].concat(typeof e.className==='string'?e.className.split(/\s+/).map(key):[]);}
var KNOWN=/^(content|contents|chaptercontent|htmlcontent|booktext|readcontent|txt|text|nr1|chaptertext|articlecontent|entrycontent|userstuff|chapterinner|novelcontent|txtcontent|acontent|showtxt|readtext|contentbox|chapterbody|textcontent)$/;
var FURNITURE=/landmark|nav|menu|footer|header|comment|share|crumb|bread|copyright|notice|readtip|toolbar|recommend|related|sidebar|pagination|pager|adsgg|adread|advert|banner|skin|thumb|bookmark|report|^ads?\d*$|^gg\d*$/;
function known(e){var n=names(e);for(var i=0;i<n.length;i++)if(KNOWN.test(n[i]))return true;return false;}
function furniture(e){var n=names(e);for(var i=0;i<n.length;i++)if(n[i]&&FURNITURE.test(n[i]))return true;return false;}
// The characters of an element's text outside links.
function plain(e){var t=0,w=d.createTreeWalker(e,NodeFilter.SHOW_TEXT,null),n;
while((n=w.nextNode())){var p=n.parentNode,inLink=false;while(p&&p!==e){if(p.tagName==='A'||SKIP[p.tagName]){inLink=true;break;}p=p.parentNode;}
if(!inLink)t+=count(n.data);}return t;}
var BLOCKSEL='div,p,table,ul,ol,dl,section,article,h1,h2,h3,h4,h5,h6,li,form';
var all=b.getElementsByTagName('*'),score=new Map();
function give(e,v){if(e&&e!==d.documentElement)score.set(e,(score.get(e)||0)+v);}
// A paragraph: a text element with no blocks and no line breaks inside. Its
// text counts for the element around it, and half for the one around that;
// so does text that stands in an element of its own, between its lines.
function unit(n){return TEXTY[n.tagName]&&(n.tagName==='P'||!n.querySelector(BLOCKSEL))&&!n.querySelector('br');}
for(var i=0;i<all.length;i++){var e=all[i];if(SKIP[e.tagName]||e.tagName==='A'||unit(e))continue;
for(var n=e.firstChild;n;n=n.nextSibling){var c=0;if(n.nodeType===3)c=count(n.data);
else if(n.nodeType===1&&unit(n))c=plain(n);
if(c){give(e,c);give(e.parentElement,c/2);}}}
var best=null,bestScore=0;score.forEach(function(v,e){v*=known(e)?1.5:1;if(v>bestScore){bestScore=v;best=e;}});
var bestChars=best?plain(best):0;
if(!best||bestChars<300)return out('none','',[],bestChars);
var pre=/^pre/.test(getComputedStyle(best).whiteSpace),lines=[],cur='',curLink=0;
var BLOCKS={block:1,'list-item':1,flex:1,grid:1,table:1,'table-row':1,'flow-root':1};
function flush(){var c=count(cur);if(c&&curLink<c*0.6)lines.push(cur);cur='';curLink=0;}
function add(t,link){if(pre&&t.indexOf('\n')>=0){var p=t.split('\n');for(var j=0;j<p.length;j++){if(j)flush();cur+=p[j];if(link)curLink+=count(p[j]);}return;}
cur+=t;if(link)curLink+=count(t);}
function tiny(cs){return parseFloat(cs.fontSize)<1;}
function walk(node,link,small){for(var n=node.firstChild;n;n=n.nextSibling){
if(n.nodeType===3){if(!small)add(n.data,link);continue;}if(n.nodeType!==1)continue;var tg=n.tagName;
if(tg==='BR'){flush();continue;}if(SKIP[tg])continue;var cs=getComputedStyle(n);
if(cs.display==='none'||cs.visibility==='hidden'||cs.opacity==='0')continue;
if(BLOCKS[cs.display]||/^H[1-6]$/.test(tg)||tg==='P'||tg==='DIV'){flush();
var all=count(n.textContent);if(furniture(n)||(all&&plain(n)<all*0.5))continue;walk(n,link,tiny(cs));flush();}
else walk(n,link||tg==='A',tiny(cs));}}
walk(best,false,tiny(getComputedStyle(best)));flush();
var dt=String(d.title||'').replace(/\s+/g,' '),title='',ts=-1,cands=d.querySelectorAll('h1,h2,h3,[class*=title],[id*=title],[class*=Title],[id*=Title]');
var nearest=null;for(var i=0;i<cands.length;i++){var c=cands[i];if(c.compareDocumentPosition(best)&Node.DOCUMENT_POSITION_FOLLOWING&&!c.contains(best))nearest=c;}
for(var i=0;i<cands.length;i++){var c=cands[i],t=String(c.textContent||'').replace(/\s+/g,' ').trim();
if(!t||t.length>80||c.contains(best)||c.closest('a')||plain(c)<count(t)*0.5)continue;
var pos=c.compareDocumentPosition(best),s=0;
if(dt.indexOf(t)>=0)s+=4;if(pos&Node.DOCUMENT_POSITION_FOLLOWING||best.contains(c))s+=2;if(c===nearest)s+=2;
if(c.tagName==='H1')s+=2;else if(c.tagName==='H2')s+=1;
if(/\u7b2c\s*[\d\u3007\u96f6\u4e00\u4e8c\u4e09\u56db\u4e94\u516d\u4e03\u516b\u4e5d\u5341\u767e\u5343\u4e07\u4e24]+\s*[\u7ae0\u8282\u56de\u5377\u8bdd\u7bc7]|chapter\s*\d/i.test(t))s+=4;
if(s>ts){ts=s;title=t;}}
if(!title)title=dt.split(/\s+[-_|\u2013\u2014]\s+|_/)[0].trim();
title=title.replace(/^\u6b63\u6587\s*/,'');
function sq(s){return s.replace(/[\s\u00a0\u3000]+/g,'').replace(/^\u6b63\u6587/,'');}
var st=sq(title),out2=[];for(var i=0;i<lines.length;i++){if(i<3&&st&&sq(lines[i])===st)continue;out2.push(lines[i]);}
return out('found',title,out2,bestChars);})JS");

// Wraps the chapter-link finder so that its answer list l gets the extractor's answer pushed as
// one more entry. If the extractor throws, null is pushed instead. Either way the finder's answer
// still comes back, and show() treats null as a page that is no chapter.
const QString &readingScript()
{
    // Built once, on the first call. The words and the finder script in it stay as they were at
    // that moment for the rest of the run.
    static const QString script = QStringLiteral("(function(l){try{l.push((") + kExtract + QStringLiteral(")(l,")
        + wordsJson() + QStringLiteral("));}catch(e){l.push(null);}return l;})(") + ChapterLinks::FindScript()
        + QStringLiteral(")");
    return script;
}

// Our elements are known by this script world's own variables and a mark
// on them that the page cannot see or set (a DOM object's own properties
// belong to the script world that set them). The variables alone are not
// enough: an element of the page with id=lektoReader shows as
// window.lektoReader in every world until ours is set. A page's element that
// takes our ids has them taken away, and never passes for the view.
const QString kShow = QStringLiteral(R"JS((function(h,c){var d=document,r=d.documentElement,b=d.body;
if(!r||!b||b.tagName!=='BODY')return false;
var a=window.lektoReader,st=window.lektoReaderStyle;if(a&&(!a.isConnected||a.lektoOurs!==true))a=null;if(st&&(!st.isConnected||st.lektoOurs!==true))st=null;
['lekto-reader','lekto-reader-style'].forEach(function(id){var e;while((e=d.getElementById(id))&&e!==a&&e!==st)e.removeAttribute('id');});
if(!window.lektoReaderSheets){var ss=[];for(var i=0;i<d.styleSheets.length;i++){var s=d.styleSheets[i];
if(!s.disabled&&!(st&&s.ownerNode===st)){s.disabled=true;ss.push(s);}}window.lektoReaderSheets=ss;}
if(!st){st=d.createElement('style');st.id='lekto-reader-style';st.lektoOurs=true;r.appendChild(st);window.lektoReaderStyle=st;}
st.textContent=c;if(!a){a=d.createElement('div');a.id='lekto-reader';a.lektoOurs=true;window.lektoReader=a;}
a.innerHTML=h;b.appendChild(a);r.classList.add('lekto-reading');window.scrollTo(0,0);return true;}))JS");

// The chapter shown, written again in its place: the reader stays where
// they were (a conversion keeps the lines as they were).
const QString kRewrite = QStringLiteral(
    "(function(h){var a=window.lektoReader;if(!a||!a.isConnected||a.lektoOurs!==true)return false;"
    "var x=window.scrollX,y=window.scrollY;a.innerHTML=h;window.scrollTo(x,y);return true;})");

// Replaces the text of the reading style sheet only while our marked style element is still in the
// document; otherwise it answers false. SetStyle does not wait for or check that answer.
const QString kRestyle = QStringLiteral(
    "(function(c){var s=window.lektoReaderStyle;if(!s||!s.isConnected||s.lektoOurs!==true)return false;s.textContent=c;return true;})");

// Unlike the other scripts, this one is called at once and takes no arguments. It removes the view
// element, its style and the reading class, and enables again the sheets kShow disabled. It then
// clears the globals, so a later kShow collects and disables the page's sheets afresh.
const QString kRemove = QStringLiteral(
    "(function(){var d=document,a=window.lektoReader;if(!a||!a.isConnected||a.lektoOurs!==true)return false;a.remove();window.lektoReader=null;"
    "var s=window.lektoReaderStyle;if(s&&s.lektoOurs===true)s.remove();window.lektoReaderStyle=null;d.documentElement.classList.remove('lekto-reading');"
    "(window.lektoReaderSheets||[]).forEach(function(x){x.disabled=false;});window.lektoReaderSheets=null;return true;})()");

} // namespace

// The view is the QObject parent, so this object is deleted with the view and FView stays valid
// for its whole life.
TViewReading::TViewReading(TBrowserView &view, QWebEnginePage *page) : QObject(&view), FView(view), FPage(page)
{
}

const QString &TViewReading::CompletionScript()
{
    // Built once by wrapping readingScript in the document-state script. takeAnswer expects its
    // answer to be a three-entry list whose third entry is the finder's list with the reading
    // answer appended.
    static const QString script = Scripts::documentState(readingScript());
    return script;
}

const QString &TViewReading::ExtractScript()
{
    // The bare expression, without the document-state wrapper, for callers that evaluate it on a
    // page of their own.
    return readingScript();
}

QStringList TViewReading::ShownParagraphs() const
{
    if (!FShown)
        return {};
    // Converted afresh on each call from the unconverted lines, so the result always follows the
    // FConvert now set without storing converted copies.
    return Chinese::TConverter::Shared().Convert(FConvert, FShownLines);
}

void TViewReading::SetRules(const Reading::TRules &rules)
{
    FRules = rules;
}

void TViewReading::SetConvert(Chinese::TConvert convert)
{
    // The same conversion again changes nothing and costs no round trip to the page.
    if (FConvert == convert)
        return;
    FConvert = convert;
    // Does nothing unless a chapter is shown. Otherwise the new conversion just waits for the next
    // show.
    rewrite();
}

void TViewReading::rewrite()
{
    // The empty-lines test also covers the case after a failed kShow, where FShownLines was
    // cleared.
    if (!FShown || FShownLines.isEmpty() || FView.IsShutDown())
        return;
    const QString html = Reading::ArticleHtml(FShownChapter, FShownLines, FConvert);
    QPointer<TViewReading> self(this);
    // The navigation serial is captured so an answer arriving after the page has changed is
    // ignored.
    const quint64 serial = FView.NavigationSerial();
    FPage->runJavaScript(kRewrite + QStringLiteral("(%1)").arg(Scripts::jsString(html)), QWebEngineScript::ApplicationWorld,
                         [self, serial](const QVariant &v) {
                             // rewritten is emitted only if kRewrite found our element and wrote
                             // it, that is, only if it returned true.
                             if (TBrowserView::Answered(self, v) && serial == self->FView.NavigationSerial() && v.toBool())
                                 emit self->rewritten();
                         });
}

void TViewReading::SetOn(bool on)
{
    if (FOn == on)
        return;
    // The flag is kept even when this page cannot take the view, so later completions, which check
    // FOn, still follow it.
    FOn = on;
    const THtmlDocument2 *doc = FView.Doc2();
    // Shut-down views, error pages and the view's own documents are left untouched; only the flag
    // changes.
    if (FView.IsShutDown() || !doc || doc->IsErrorPage || FView.ShowsOwnDocument())
        return;
    if (!on) {
        if (FShown) {
            // Cleared before the removal answer arrives, so Shown() reports false at once. Off is
            // emitted whatever kRemove returns, unless a navigation happened meanwhile.
            FShown = false;
            QPointer<TViewReading> self(this);
            const quint64 serial = FView.NavigationSerial();
            FPage->runJavaScript(kRemove, QWebEngineScript::ApplicationWorld, [self, serial](const QVariant &v) {
                if (TBrowserView::Answered(self, v) && serial == self->FView.NavigationSerial())
                    emit self->readingOutcome(TReadingOutcome::Off);
            });
        }
        // Turning off when nothing is shown sends no outcome at all.
        return;
    }
    // The page shown now goes into the view too, where it is a chapter.
    findAndShow([](bool) {});
}

void TViewReading::SetStyle(const Reading::TStyle &style)
{
    // Clamped first, so the CSS and any later show use only values within the style's ranges.
    FStyle = style.clamped();
    FCss = Reading::Css(FStyle);
    // Only a chapter already shown is restyled now; otherwise FCss is simply passed to kShow next
    // time.
    if (FShown && !FView.IsShutDown())
        FPage->runJavaScript(kRestyle + QStringLiteral("(%1)").arg(Scripts::jsString(FCss)),
                             QWebEngineScript::ApplicationWorld);
    // The night style follows the theme whether or not the reading view is on.
    setOwnDocumentNightStyle(Reading::OwnPageCss(FStyle.theme));
}

void TViewReading::setOwnDocumentNightStyle(const QString &css)
{
    // Identical CSS neither registers the script again nor touches the page.
    if (css == FOwnNightCss)
        return;
    FOwnNightCss = css;
    // Registered for documents at creation; when there is no night CSS, an empty script source is
    // passed under the same name.
    FView.setOwnDocumentScript(QStringLiteral("lekto-night"), QWebEngineScript::DocumentCreation,
                               css.isEmpty() ? QString() : Scripts::addStyleSheet(css, QStringLiteral("lekto-night")));
    // The page shown now, if it is ours, changes at once.
    if (!FView.IsShutDown() && FView.ShowsOwnDocument())
        FPage->runJavaScript(QStringLiteral("(function(c){var s=document.getElementById('lekto-night');"
                                            "if(s)s.remove();if(!c)return;s=document.createElement('style');s.id='lekto-night';"
                                            "s.textContent=c;document.documentElement.appendChild(s);})(%1)")
                                 .arg(Scripts::jsString(css)),
                             QWebEngineScript::ApplicationWorld);
}

// Expects [x, y, list-of-9], for example [a, b, [l0 … l7, R]]. It returns R and rewrites the
// answer in place to [a, b, [l0 … l7]], so adoptDocument sees the finder's own answer. Any other
// shape gives nullopt and leaves the answer unchanged.
std::optional<QVariant> TViewReading::takeAnswer(QVariant &answer)
{
    QVariantList state = answer.toList();
    if (state.size() != 3)
        return std::nullopt;
    QVariantList links = state[2].toList();
    if (links.size() != 9)
        return std::nullopt;
    const QVariant reading = links.takeLast();
    state[2] = links;
    answer = state;
    return reading;
}

void TViewReading::show(const QVariant &extracted, std::function<void(bool shown)> then)
{
    Reading::TChapter chapter = Reading::TChapter::FromAnswer(extracted);
    const THtmlDocument2 *doc = FView.Doc2();
    // Whether the page turns is taken from the document the view adopted, not from the extractor's
    // links.
    const bool turns = doc && (!doc->chapter.next.isEmpty() || !doc->chapter.previous.isEmpty());
    // A null answer means the extractor threw. NotChapter is reported and then(false) runs at
    // once.
    if (!turns || !extracted.isValid() || extracted.isNull()) {
        FShown = false;
        emit readingOutcome(TReadingOutcome::NotChapter);
        then(false);
        return;
    }
    // Nothing new is written in this case. FShownChapter and FShownLines keep whatever they held,
    // and SetStyle puts the current CSS into the existing style element.
    if (chapter.already) {
        FShown = true;
        SetStyle(FStyle);
        emit readingOutcome(TReadingOutcome::Shown);
        then(true);
        return;
    }
    // Only a found chapter is cleaned by the reader's rules. Rules that remove every line make it
    // count as text not found.
    const QStringList lines = chapter.found ? FRules.Clean(chapter.lines) : QStringList();
    if (lines.isEmpty()) {
        FShown = false;
        emit readingOutcome(TReadingOutcome::TextNotFound);
        then(false);
        return;
    }
    // The links as the finder has them, so the keys and the bars agree.
    chapter.next = doc->chapter.next;
    // next and previous always come from the adopted document; contents comes from it only when
    // the extractor found none.
    chapter.previous = doc->chapter.previous;
    if (chapter.contents.isEmpty())
        chapter.contents = doc->chapter.contents;
    const QString html = Reading::ArticleHtml(chapter, lines, FConvert);
    // Stored before the page answers so that rewrite can use them. They are cleared again if kShow
    // fails.
    FShownChapter = chapter;
    FShownLines = lines;
    QPointer<TViewReading> self(this);
    const quint64 serial = FView.NavigationSerial();
    // The conversion is captured so that a change made while the HTML is on its way can be caught
    // and the chapter rewritten.
    const Chinese::TConvert convert = FConvert;
    FPage->runJavaScript(kShow + QStringLiteral("(%1,%2)").arg(Scripts::jsString(html), Scripts::jsString(FCss)),
                         QWebEngineScript::ApplicationWorld, [self, serial, then, convert](const QVariant &v) {
                             // A late answer from another page or a gone object is dropped, and
                             // then is never called in that case.
                             if (!TBrowserView::Answered(self, v) || serial != self->FView.NavigationSerial())
                                 return;
                             // kShow answers false when the document has no body element.
                             self->FShown = v.toBool();
                             if (!self->FShown)
                                 self->FShownLines.clear();
                             // The conversion changed while the chapter was on its way.
                             else if (self->FConvert != convert)
                                 self->rewrite();
                             emit self->readingOutcome(self->FShown ? TReadingOutcome::Shown
                                                                    : TReadingOutcome::TextNotFound);
                             // then runs after the outcome is emitted, so receivers of
                             // readingOutcome see the new state first.
                             then(self->FShown);
                         });
}

// Asks the page for state, links and chapter text in one script. Nothing happens if the view
// navigated or was turned off before the answer came.
void TViewReading::findAndShow(std::function<void(bool shown)> then)
{
    QPointer<TViewReading> self(this);
    const quint64 serial = FView.NavigationSerial();
    FPage->runJavaScript(CompletionScript(), QWebEngineScript::ApplicationWorld,
                         [self, serial, then](const QVariant &v) {
                             if (!TBrowserView::Answered(self, v) || serial != self->FView.NavigationSerial()
                                 || !self->FOn)
                                 return;
                             QVariant answer = v;
                             const auto reading = takeAnswer(answer);
                             // The chapter is shown only when the view accepts the plain
                             // completion answer. A malformed answer or a refused one ends here
                             // without calling then.
                             if (!reading || !self->FView.adoptDocument(answer))
                                 return;
                             self->show(*reading, then);
                         });
}
