// Scrolling the page shown by itself.
#include "viewscroll.h"

#include "browserview.h"

#include <QtCore/QPointer>
#include <QtCore/QTimer>
#include <QtWebEngineCore/QWebEnginePage>
#include <QtWebEngineCore/QWebEngineScript>

#include <cmath>

namespace {

// The loop, made once a document and kept as an own property of the
// application world's window. A page's element or frame named after it
// shows there too (a frame of another site throws at a touch), so only an
// own property counts, and every call is caught: a page that throws gets
// no answer, never a half-run call. Its state lives in the closure; the
// page's events count only when the reader made them.
//
// Each frame the text goes on by speed × the time since the last frame; the
// place it should be at is kept to the fraction of a pixel, and the page is
// put there to the nearest whole pixel of the screen (the zoom counts in
// devicePixelRatio) below it. When the page stands elsewhere than it was
// put, the reader or the page moved it, and the loop goes on from there.
// When the page holds it back (the part still to arrive, a page that pulls
// itself back) it goes on from where it stands, so nothing gained while
// held comes out as a jump later.
// The end is its bottom in view once the document is complete, or, for a
// document that never completes (a picture that never comes), once nothing
// more has arrived there for a while. Past it the loop counts how far the
// page would have gone, in view heights.
// What scrolls is the largest scrolling area: the document, or a box in it
// that takes the text (a page whose box is as high as the view, in a body
// whose margins let the document scroll a few pixels as well).
// A page cancelling every frame asked for (its own ids are ours too) is
// outlived: a look at a loop whose frames have not come for a while, in a
// page on screen, takes a step itself and asks for frames again.
const QString kPrelude = QStringLiteral(
    "var w=window,K='lektoAutoScroll',c=null;"
    "try{if(Object.prototype.hasOwnProperty.call(w,K)){c=w[K];if(!c||c.lektoOurs!==true)c=null;}}catch(e){c=null;}");

const QString kLoop = QStringLiteral(R"JS(function(cmd,a,b){try{
%1
if(!c){c=(function(){
var d=document,speed=40,paused=false,running=false,alive=true,raf=0,last=null,base=null,seen=null,beat=0,
box=null,picked=-1e9,hold=0,atEnd=false,over=0,tailH=-1,tailT=0,N=2048,ft=new Float64Array(N),fy=new Float64Array(N),fn=0,
token=Math.random().toString(36).slice(2)+'.'+Date.now().toString(36);
function root(){return d.scrollingElement||d.documentElement;}
function room(e){return e?e.scrollHeight-e.clientHeight:0;}
function pick(now){picked=now;box=null;if(!d.body)return;
var all=d.body.getElementsByTagName('*'),best=Math.max(1,room(root()));
for(var i=0;i<all.length&&i<50000;i++){var e=all[i];if(e.clientHeight<innerHeight/2||room(e)<=best)continue;
var o=getComputedStyle(e).overflowY;if(o==='auto'||o==='scroll'||o==='overlay'){best=room(e);box=e;}}}
function target(){if(box&&!box.isConnected)box=null;return box;}
function pos(){var e=target();return e?e.scrollTop:w.scrollY;}
function put(y){var e=target();if(e)e.scrollTo({left:e.scrollLeft,top:y,behavior:'instant'});
else w.scrollTo({left:w.scrollX,top:y,behavior:'instant'});}
function height(){var e=target();return e?e.clientHeight:w.innerHeight;}
function extent(){var e=target()||root();return e?e.scrollHeight:0;}
function bottom(){var e=target()||root();return !e||e.scrollTop+e.clientHeight>=e.scrollHeight-2;}
function complete(){return d.readyState==='complete';}
function settled(t){if(complete()){tailH=-1;return true;}var x=extent();if(x!==tailH){tailH=x;tailT=t;}return t-tailT>=4000;}
function rec(t,y){ft[fn%N]=t;fy[fn%N]=y;fn++;}
function halt(){if(raf)cancelAnimationFrame(raf);raf=0;last=null;}
function frame(t,byLook){raf=0;if(!running||paused||!alive)return;raf=requestAnimationFrame(frame);if(!byLook)beat=performance.now();
var dt=last===null?0:Math.min(t-last,250);last=t;
if(t-picked>2000&&(!complete()||!target()&&room(root())<innerHeight))pick(t);
var cur=pos();
if(base===null||seen===null||Math.abs(cur-seen)>0.5)base=cur;
seen=cur;
if(t<hold){base=cur;rec(t,cur);return;}
var step=speed*dt/1000;
if(step>0){base+=step;var r=w.devicePixelRatio||1,want=Math.floor(base*r)/r;
if(want>cur){put(want);seen=pos();if(seen<=cur)base=seen;}}
var end=bottom()&&settled(t);
if(!bottom())tailH=-1;
if(end){base=seen;over+=step;atEnd=true;}else{atEnd=false;over=0;}
rec(t,seen);}
function go(){if(running&&alive&&!paused&&!raf){last=null;beat=performance.now();raf=requestAnimationFrame(frame);}}
function trusted(f){return function(e){if(e.isTrusted)f(e);};}
function reader(){hold=performance.now()+350;}
['wheel','touchmove','keydown'].forEach(function(n){w.addEventListener(n,trusted(reader),{capture:true,passive:true});});
w.addEventListener('pagehide',trusted(function(){alive=false;running=false;halt();}),true);
return {lektoOurs:true,
start:function(s,p){alive=true;running=true;speed=s;paused=!!p;atEnd=false;over=0;base=null;seen=null;tailH=-1;halt();pick(performance.now());go();return token;},
speed:function(s){speed=s;return token;},
pause:function(){paused=true;halt();return token;},
resume:function(){paused=false;go();return token;},
stop:function(){running=false;paused=false;atEnd=false;over=0;halt();return token;},
state:function(){var now=performance.now();
if(running&&alive&&!paused&&d.visibilityState==='visible'&&now-beat>500){if(raf)cancelAnimationFrame(raf);frame(now,true);}
return [token,running&&alive,paused,atEnd,over/Math.max(1,height())];},
frames:function(){var n=Math.min(fn,N),t=[],y=[];for(var i=fn-n;i<fn;i++){t.push(ft[i%N]);y.push(fy[i%N]);}return [t,y];}};
})();Object.defineProperty(w,K,{value:c,configurable:false,enumerable:false,writable:false});}
return c[cmd](a,b);}catch(e){return null;}})JS").arg(kPrelude);

// A call on the loop already in the document; null when it has none (or
// the page made the call throw).
QString onLoop(const QString &call)
{
    return QStringLiteral("(function(){try{%1return c?c.%2:null;}catch(e){return null;}})()").arg(kPrelude, call);
}

QString number(double v)
{
    return QString::number(std::isfinite(v) ? v : 0.0, 'g', 12);
}

} // namespace

TViewScroll::TViewScroll(TBrowserView &view, QWebEnginePage *page) : QObject(&view), FView(view), FPage(page)
{
    FLook = new QTimer(this);
    FLook->setInterval(kLookMs);
    connect(FLook, &QTimer::timeout, this, &TViewScroll::look);
}

void TViewScroll::forget()
{
    ++FSerial;
    FRunning = false;
    FLookWaiting = false;
    FLook->stop();
}

void TViewScroll::Start(double speed, bool paused)
{
    if (FView.IsShutDown())
        return;
    const quint64 serial = ++FSerial;
    FRunning = true;
    FReachedTold = FPassedTold = false;
    FLookWaiting = false;
    FStartNavigation = FSeenNavigation = FView.NavigationSerial();
    // Looked at again once the loop has said which document it runs in.
    FLook->stop();
    FToken.clear();
    QPointer<TViewScroll> self(this);
    FPage->runJavaScript(QStringLiteral("(%1)('start',%2,%3)").arg(kLoop, number(speed), paused ? QStringLiteral("true") : QStringLiteral("false")),
                         QWebEngineScript::ApplicationWorld, [self, serial](const QVariant &v) {
                             if (!self || self->FView.IsShutDown() || serial != self->FSerial)
                                 return;
                             // No loop answered (the page threw, or went):
                             // nothing runs here, and Running() says so.
                             self->FToken = v.toString();
                             if (self->FToken.isEmpty())
                                 self->FRunning = false;
                             else
                                 self->FLook->start();
                         });
}

void TViewScroll::run(const QString &call)
{
    if (!FView.IsShutDown())
        FPage->runJavaScript(onLoop(call), QWebEngineScript::ApplicationWorld);
}

void TViewScroll::SetSpeed(double speed)
{
    run(QStringLiteral("speed(%1)").arg(number(speed)));
}

void TViewScroll::Pause()
{
    run(QStringLiteral("pause()"));
}

void TViewScroll::Resume()
{
    run(QStringLiteral("resume()"));
}

void TViewScroll::Stop()
{
    ++FSerial;
    FRunning = false;
    FLookWaiting = false;
    FLook->stop();
    run(QStringLiteral("stop()"));
}

bool TViewScroll::navigationSettled()
{
    const quint64 now = FView.NavigationSerial();
    if (now == FStartNavigation)
        return true;
    // A navigation has begun since the loop started: until its document
    // replaces this one (and the loop with it), the end of this one turns
    // nothing, or a turn of ours would take the place of the reader's.
    // One that has come to nothing (cancelled, a file, an answer with no
    // page), or stayed in this document, is over once the view has stopped
    // loading through a whole look.
    const bool over = !FView.IsLoading() && now == FSeenNavigation;
    FSeenNavigation = now;
    if (over)
        FStartNavigation = now;
    return over;
}

void TViewScroll::look()
{
    if (FView.IsShutDown()) {
        forget();
        return;
    }
    // A page busy in a script of its own answers late or never: one
    // question at a time.
    if (FLookWaiting)
        return;
    FLookWaiting = true;
    const quint64 serial = FSerial;
    QPointer<TViewScroll> self(this);
    FPage->runJavaScript(onLoop(QStringLiteral("state()")), QWebEngineScript::ApplicationWorld, [self, serial](const QVariant &v) {
        if (!self || self->FView.IsShutDown() || serial != self->FSerial || !self->FRunning)
            return;
        self->FLookWaiting = false;
        const QVariantList state = v.toList();
        // Another document is shown than the one the loop was started in,
        // or none answered (the page's process gone): that one went, and
        // its loop with it.
        if (state.size() != 5 || state[0].toString() != self->FToken || !state[1].toBool()) {
            self->FRunning = false;
            self->FLook->stop();
            return;
        }
        if (!self->navigationSettled())
            return;
        if (!state[3].toBool() || state[2].toBool())
            return;
        if (!self->FReachedTold) {
            self->FReachedTold = true;
            emit self->reachedEnd();
        }
        // Told in the same look when the end was reached long ago.
        if (self && serial == self->FSerial && !self->FPassedTold && state[4].toDouble() >= 1.0) {
            self->FPassedTold = true;
            emit self->passedEnd();
        }
    });
}

void TViewScroll::Frames(std::function<void(const QList<TScrollFrame> &)> then)
{
    if (FView.IsShutDown())
        return;
    QPointer<TViewScroll> self(this);
    FPage->runJavaScript(onLoop(QStringLiteral("frames()")), QWebEngineScript::ApplicationWorld, [self, then](const QVariant &v) {
        if (!self || self->FView.IsShutDown())
            return;
        QList<TScrollFrame> frames;
        const QVariantList lists = v.toList();
        if (lists.size() == 2) {
            const QVariantList ms = lists[0].toList(), y = lists[1].toList();
            for (qsizetype i = 0; i < ms.size() && i < y.size(); ++i)
                frames.append(TScrollFrame{ms[i].toDouble(), y[i].toDouble()});
        }
        then(frames);
    });
}
