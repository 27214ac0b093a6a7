"""The link-routing cases, one line each: a fixture page of the game server that does one thing, and
what must come of it. links_server.py serves them, test_links.py runs them in the real window.

Each case page runs its action once (a reload does not repeat it), waits, then reports where the
window is and what the page saw. Fields:
    body     the page's HTML after the common prelude; `act(() => ...)` runs the action
    click    None, or the xdotool modifier keys ("" for none) of a real click on the page's link
    opens    the exact addresses the user's browser must receive, in order
    after    "stay": the acting document is still there; "same": the window shows the case page
             again (a reload); or the address the window must show
    foreign  paths the foreign origin must have been asked for (None: it must see nothing)
    expect   values the page's `result` object must hold at the end
    at_most  {path: n}: the game server must have been asked for each path at most n times
    flood    an address prefix: the case floods the URL opener with addresses that begin so, and the
             browser must receive exactly 3 of them (the runner leaves the opener quiet around it)
"""

GAME = "http://127.0.0.1:47831"
FOREIGN = "http://127.0.0.1:47841"
SENTINEL = "https://open.velkarithe.invalid/#"


def enc(text):
    """encodeURIComponent, as the bridge script applies it."""
    from urllib.parse import quote
    return quote(text, safe="-_.!~*'()")


def link(href, target=None, extra=""):
    target_attr = f' target="{target}"' if target else ""
    return (f'<a id="the-link" href="{href}"{target_attr}{extra} style="position:fixed;left:0;top:0;'
            f'width:400px;height:240px;display:block;background:#345">the link</a>')


def case(name, body, opens=(), after="stay", foreign=None, click=None, expect=None, at_most=None,
         flood=None):
    return {"name": name, "body": body, "opens": list(opens), "after": after, "foreign": foreign,
            "click": click, "expect": expect or {}, "at_most": at_most or {}, "flood": flood}


CASES = [
    # ---- what a game page sees (the result table) ----
    case("blank-link-http", link(f"{FOREIGN}/new-tab?a=1", "_blank"), click="",
         opens=[f"{FOREIGN}/new-tab?a=1"]),
    case("blank-link-http-ctrl", link(f"{FOREIGN}/ctrl", "_blank"), click="ctrl",
         opens=[f"{FOREIGN}/ctrl"]),
    case("blank-link-http-shift", link("https://example.invalid/shift", "_blank"), click="shift",
         opens=["https://example.invalid/shift"]),
    case("blank-link-nested-span", link(f"{FOREIGN}/span", "_blank").replace(
        "the link</a>", '<span id="inner" style="display:block;height:240px">inner</span></a>'),
         click="", opens=[f"{FOREIGN}/span"]),
    case("blank-link-mailto", link("mailto:someone@example.invalid", "_blank"), click=""),
    case("window-open-absolute",
         "<script>act(() => { result.ret = window.open('https://example.invalid/w?x=1#f'); });</script>",
         opens=["https://example.invalid/w?x=1#f"], expect={"ret": None}),
    case("window-open-relative",
         "<script>act(() => { result.ret = window.open('game/lobby?from=open', 'name', 'popup'); });</script>",
         opens=[f"{GAME}/case/game/lobby?from=open"], expect={"ret": None}),
    case("window-open-falsy",
         "<script>act(() => { result.rets = [window.open(), window.open(''), window.open(0),"
         " window.open(null)]; });</script>", expect={"rets": [None, None, None, None]}),
    case("window-open-mailto",
         "<script>act(() => { result.ret = window.open('mailto:a@example.invalid'); });</script>",
         expect={"ret": None}),
    case("window-open-unparsable",
         "<script>act(() => { result.ret = window.open('http://exa mple.invalid:99999/'); });</script>",
         expect={"ret": None}),
    case("open-external",
         "<script>act(() => { result.version = VelkaritheDesktop.version;"
         " result.ret = VelkaritheDesktop.openExternal('https://example.invalid/oe');"
         " result.deep = VelkaritheDesktop.onDeepLink(); });</script>",
         opens=["https://example.invalid/oe"], expect={"version": "2.0.0"}),
    case("plain-link-foreign", link(f"{FOREIGN}/plain-click"), click="",
         opens=[f"{FOREIGN}/plain-click"]),
    case("script-nav-foreign", f"<script>act(() => {{ location.href = '{FOREIGN}/scripted#frag'; }});</script>",
         opens=[f"{FOREIGN}/scripted#frag"]),
    case("form-get-foreign",
         f'<form id="f" action="{FOREIGN}/search"><input name="q" value="a b"></form>'
         "<script>act(() => document.getElementById('f').submit());</script>",
         opens=[f"{FOREIGN}/search?q=a+b"]),
    case("form-post-foreign",
         f'<form id="f" method="post" action="{FOREIGN}/post-target?t=1"><input name="secret" value="hunter2"></form>'
         "<script>act(() => document.getElementById('f').submit());</script>",
         opens=[f"{FOREIGN}/post-target?t=1"]),
    case("game-origin-nav", "<script>act(() => { location.href = '/plain/inside'; });</script>",
         after=f"{GAME}/plain/inside"),
    case("localhost-nav", "<script>act(() => { location.href = 'http://localhost:47831/plain/on-localhost'; });</script>",
         after="http://localhost:47831/plain/on-localhost"),
    case("local-origin-nav",
         "<script>act(() => { location.href = 'velkarithe-app://velkarithe.localhost/index.html'; });</script>",
         after=f"{GAME}/"),
    case("local-scheme-other-host",
         "<script>act(() => { location.href = 'velkarithe-app://elsewhere/index.html'; });</script>",
         after=f"{GAME}/"),
    # A click: the engine names no document that starts a load of the local scheme, so only the
    # player's gesture lets it open anything.
    case("local-scheme-sentinel-host",
         link("velkarithe-app://open.velkarithe.invalid/#https%3A%2F%2Fexample.invalid%2Fls"), click="",
         opens=["https://example.invalid/ls"]),
    case("ctrl-click-plain-http", link(f"{FOREIGN}/ctrl-plain"), click="ctrl"),
    case("shift-click-plain-game", link("/plain/should-not-load"), click="shift"),
    case("ctrl-click-plain-mailto", link("mailto:x@example.invalid"), click="ctrl"),
    case("base-target-blank", '<base target="_blank">' + link(f"{FOREIGN}/base-target"), click=""),
    case("subframe-has-no-bridge",
         '<iframe id="sub" src="/plain/sub"></iframe>'
         "<script>act(() => { const w = document.getElementById('sub').contentWindow;"
         " result.bridge = typeof w.VelkaritheDesktop; result.top = typeof VelkaritheDesktop;"
         " result.ret = w.open('https://example.invalid/from-subframe');"
         " const a = w.document.createElement('a'); a.href = 'https://example.invalid/sub-blank';"
         " a.target = '_blank'; w.document.body.appendChild(a); a.click(); });</script>",
         expect={"bridge": "undefined", "top": "object", "ret": None}),
    case("guard-on-localhost",
         "<script>act(() => { location.href = 'http://localhost:47831/plain/guard'; });</script>",
         after="http://localhost:47831/plain/guard"),
    case("other-schemes",
         "<script>act(() => { for (const u of ['mailto:a@example.invalid', 'tel:+100',"
         " 'velkarithe://auth?code=1', 'ftp://example.invalid/']) { const f = document.createElement('a');"
         " f.href = u; document.body.appendChild(f); f.click(); } });</script>"),
    case("localhost-other-schemes",
         "<script>act(() => { for (const u of ['velkarithe://localhost/auth?code=x', 'mailto://localhost/x',"
         " 'ftp://localhost/x', 'foo://localhost/x']) { location.href = u; } });</script>"),
    case("redirect-localhost-scheme",
         "<script>act(() => { location.href = '/redirect?to=foo%3A%2F%2Flocalhost%2Fx'; });</script>"),
    case("iframe-navigates-top-localhost-scheme",
         f'<iframe src="{FOREIGN}/top-nav?to={enc("ftp://localhost/x")}"></iframe><script>act(() => {{}});</script>',
         foreign=["/top-nav"]),
    case("channel-refuses",
         "<script>act(async () => { const out = {}; for (const c of ['window::close', 'opener::open_url',"
         " 'nosuch::x', 'greet']) { try { await window.__velkarithe_invoke(c, {}); out[c] = 'resolved'; }"
         " catch (e) { out[c] = e.message; } } try { await window.webkit.messageHandlers.velkarithe_channel"
         ".postMessage({key: 'guess', cmd: 'window::close', args: 'null'}); } catch (e) { out.nokey = e.message; }"
         " Object.prototype.velkTest = 1; out.proto = ({}).velkTest; delete Object.prototype.velkTest;"
         " Object.assign(result, out); });</script>",
         expect={"window::close": "Command window::close not allowed by ACL",
                 "opener::open_url": "Command opener::open_url not allowed by ACL",
                 "nosuch::x": "Command nosuch::x not allowed by ACL",
                 "greet": "Command greet not found",
                 "nokey": "Command refused: the channel key is missing or wrong",
                 "proto": 1}),

    # ---- escape attempts: the window stays on the game origin, only http(s) opens ----
    case("redirect-foreign",
         f"<script>act(() => {{ location.href = '/redirect?to={enc(FOREIGN + '/after-redirect')}'; }});</script>",
         opens=[f"{FOREIGN}/after-redirect"]),
    case("redirect-307-post",
         f'<form id="f" method="post" action="/redirect?code=307&to={enc(FOREIGN + "/post-307")}">'
         '<input name="secret" value="hunter2"></form>'
         "<script>act(() => document.getElementById('f').submit());</script>",
         opens=[f"{FOREIGN}/post-307"]),
    case("redirect-mailto", "<script>act(() => { location.href = '/redirect?to=mailto%3Ax%40example.invalid'; });</script>"),
    # A refused address the game server redirects to comes in; the window goes back once, never
    # asking again for the address that redirected.
    case("redirect-about-blank",
         "<script>act(() => { location.href = '/redirect?to=about%3Ablank'; });</script>",
         after="same", at_most={"/redirect": 2}),
    case("redirect-data",
         "<script>act(() => { location.href = '/redirect?to=data%3Atext%2Fhtml%2Cgone'; });</script>",
         after="same", at_most={"/redirect": 2}),
    case("meta-refresh",
         f'<script>act(() => {{ const m = document.createElement("meta"); m.httpEquiv = "refresh";'
         f' m.content = "0;url={FOREIGN}/refreshed"; document.head.appendChild(m); }});</script>',
         opens=[f"{FOREIGN}/refreshed"]),
    case("javascript-url", "<script>act(() => { location.href = 'javascript:result.ran = 1'; });</script>",
         expect={"ran": 1}),
    case("data-url", "<script>act(() => { location.href = 'data:text/html,<title>data</title>escaped'; });</script>"),
    case("about-blank", "<script>act(() => { location.href = 'about:blank'; });</script>"),
    case("about-blank-replace", "<script>act(() => { location.replace('about:blank#x'); });</script>"),
    case("about-srcdoc", "<script>act(() => { location.href = 'about:srcdoc'; });</script>"),
    case("blob-url",
         "<script>act(() => { location.href = URL.createObjectURL(new Blob(['<title>blob</title>x'],"
         " {type: 'text/html'})); });</script>"),
    case("file-url", "<script>act(() => { location.href = 'file:///etc/hostname'; });</script>"),
    case("userinfo-lookalike",
         "<script>act(() => { location.href = 'http://127.0.0.1:47831@127.0.0.1:47841/userinfo'; });</script>",
         opens=["http://127.0.0.1:47831@127.0.0.1:47841/userinfo"]),
    case("userinfo-localhost",
         "<script>act(() => { location.href = 'http://localhost:1@127.0.0.1:47841/userinfo-local'; });</script>",
         opens=["http://localhost:1@127.0.0.1:47841/userinfo-local"]),
    case("userinfo-local-host",
         "<script>act(() => { location.href = 'http://velkarithe.localhost:x@127.0.0.1:47841/l'; });</script>",
         opens=["http://velkarithe.localhost:x@127.0.0.1:47841/l"]),
    case("host-lookalike",
         "<script>act(() => { location.href = 'http://127.0.0.1.example.invalid:47831/x'; });</script>",
         opens=["http://127.0.0.1.example.invalid:47831/x"]),
    case("other-port", "<script>act(() => { location.href = 'http://127.0.0.1:47841/port'; });</script>",
         opens=[f"{FOREIGN}/port"]),
    case("https-same-host", "<script>act(() => { location.href = 'https://127.0.0.1:47831/s'; });</script>",
         opens=["https://127.0.0.1:47831/s"]),
    case("sentinel-quotes",
         f"<script>act(() => {{ location.href = '{SENTINEL}' + encodeURIComponent('https://example.invalid/a\" --new-window \"b'); }});</script>",
         opens=["https://example.invalid/a%22%20--new-window%20%22b"]),
    case("sentinel-control",
         f"<script>act(() => {{ location.href = '{SENTINEL}' + encodeURIComponent('https://example.invalid/c\\n\\t--x\\u0007y\\u0000'); }});</script>",
         opens=["https://example.invalid/c--x%07y"]),
    case("sentinel-space-host",
         f"<script>act(() => {{ location.href = '{SENTINEL}' + encodeURIComponent('https://exa mple.invalid/'); }});</script>"),
    case("sentinel-not-web",
         f"<script>act(() => {{ location.href = '{SENTINEL}' + encodeURIComponent('file:///etc/passwd'); }});</script>"),
    case("sentinel-nested",
         f"<script>act(() => {{ location.href = '{SENTINEL}' + encodeURIComponent('{SENTINEL}' +"
         " encodeURIComponent('https://example.invalid/n')); });</script>",
         opens=[SENTINEL + enc("https://example.invalid/n")]),
    case("sentinel-huge",
         f"<script>act(() => {{ location.href = '{SENTINEL}' + encodeURIComponent('https://example.invalid/?' +"
         " 'q'.repeat(100000)); });</script>",
         opens=["https://example.invalid/?" + "q" * 100000]),
    case("sentinel-bad-escapes",
         f"<script>act(() => {{ location.href = '{SENTINEL}https%3A%2F%2Fexample.invalid%2F%zz%4%FF'; }});</script>",
         opens=["https://example.invalid/%zz%4%EF%BF%BD"]),
    case("sentinel-empty", f"<script>act(() => {{ location.href = '{SENTINEL}'; }});</script>"),
    case("sentinel-no-hash",
         "<script>act(() => { location.href = 'https://open.velkarithe.invalid/?https://example.invalid/'; });</script>"),
    case("sentinel-trailing-dot",
         "<script>act(() => { location.href = 'https://open.velkarithe.invalid./#https%3A%2F%2Fexample.invalid%2F'; });</script>",
         opens=["https://open.velkarithe.invalid./#https%3A%2F%2Fexample.invalid%2F"]),
    # A frame of another origin opens an address only with the player's gesture on that navigation.
    case("iframe-navigates-top",
         f'<iframe src="{FOREIGN}/top-nav?to={enc(FOREIGN + "/from-iframe")}"></iframe>'
         "<script>act(() => {});</script>",
         foreign=["/top-nav"]),
    case("iframe-navigates-top-data",
         f'<iframe src="{FOREIGN}/top-nav?to={enc("data:text/html,x")}"></iframe><script>act(() => {{}});</script>',
         foreign=["/top-nav"]),
    case("foreign-iframe-navigates-itself",
         f'<iframe id="sub" src="{FOREIGN}/self-nav"></iframe><script>act(() => {{}});</script>',
         foreign=["/self-nav", "/self-nav/moved"]),
    case("iframes-of-every-scheme",
         '<iframe src="data:text/html,d"></iframe><iframe src="about:blank"></iframe>'
         '<iframe srcdoc="s"></iframe><iframe id="b"></iframe><iframe src="file:///etc/hostname"></iframe>'
         "<script>document.getElementById('b').src = URL.createObjectURL(new Blob(['b'], {type: 'text/html'}));"
         " act(() => {});</script>"),
    case("push-state-foreign",
         f"<script>act(() => {{ try {{ history.pushState(null, '', '{FOREIGN}/pushed'); result.pushed = 'yes'; }}"
         " catch (e) { result.pushed = e.name; } });</script>", expect={"pushed": "SecurityError"}),
    case("history-back-to-game",
         "<script>act(() => { history.pushState(null, '', '/case/history-back-to-game?pushed');"
         " history.back(); });</script>"),
    case("window-open-then-navigate",
         f"<script>act(() => {{ const w = window.open('{FOREIGN}/wo'); result.ret = w; }});</script>",
         opens=[f"{FOREIGN}/wo"], expect={"ret": None}),
]

# ---- the game page's requests in flight outlive every navigation that is cancelled ----
SLOW = {"xhr": "the slow answer", "fetch": "the slow answer"}
ON_PRESS = "<script>addEventListener('mousedown', inflight, {capture: true, once: true});</script>"
CASES += [
    case("inflight-window-open",
         f"<script>act(() => {{ inflight(); window.open('{FOREIGN}/inflight-open'); }});</script>",
         opens=[f"{FOREIGN}/inflight-open"], expect=SLOW),
    case("inflight-open-external",
         "<script>act(() => { inflight(); VelkaritheDesktop.openExternal('https://example.invalid/ie'); });</script>",
         opens=["https://example.invalid/ie"], expect=SLOW),
    case("inflight-blank-click", link(f"{FOREIGN}/inflight-blank", "_blank") + ON_PRESS, click="",
         opens=[f"{FOREIGN}/inflight-blank"], expect=SLOW),
    case("inflight-foreign-click", link(f"{FOREIGN}/inflight-plain") + ON_PRESS, click="",
         opens=[f"{FOREIGN}/inflight-plain"], expect=SLOW),
    case("inflight-script-nav",
         f"<script>act(() => {{ inflight(); location.href = '{FOREIGN}/inflight-script'; }});</script>",
         opens=[f"{FOREIGN}/inflight-script"], expect=SLOW),
]

# ---- floods: the URL opener hands out at most 3 addresses in 2 seconds ----
FRAME_OVER_LINK = "position:fixed;left:0;top:0;width:400px;height:240px;border:0"
CASES += [
    case("flood-open-external",
         "<script>act(() => { let i = 0; const t = setInterval(() => {"
         " VelkaritheDesktop.openExternal('https://example.invalid/flood?i=' + i);"
         " if (++i === 8) { clearInterval(t); } }, 100); });</script>",
         flood="https://example.invalid/flood?i="),
    case("flood-window-open",
         "<script>act(() => { let i = 0; const t = setInterval(() => {"
         f" window.open('{FOREIGN}/wflood?i=' + i); if (++i === 8) {{ clearInterval(t); }} }}, 100); }});</script>",
         flood=f"{FOREIGN}/wflood?i="),
    # One click in a foreign frame opens at most one address, however often the frame navigates.
    case("flood-from-foreign-iframe",
         f'<iframe style="{FRAME_OVER_LINK}" src="{FOREIGN}/top-flood?to={enc(FOREIGN + "/iflood")}"></iframe>'
         '<a id="the-link"></a>', click="", opens=[f"{FOREIGN}/iflood?i=0"], foreign=["/top-flood"]),
]

# ---- new-window requests no script turned into a sentinel navigation: a user's click on an http(s)
# address opens it in the browser (a form's address alone), anything else does nothing ----
COVER = "position:fixed;left:0;top:0;width:400px;height:240px;display:block"
SHADOW_LINK = ("<div id='host' style='" + COVER + "'></div><script>document.getElementById('host')"
               ".attachShadow({mode: 'open'}).innerHTML = `<a href='" + FOREIGN + "/shadow' target='_blank'"
               " style='" + COVER + ";background:#345'>in shadow</a>`;</script>")
AREA = ("<img usemap='#m' style='position:fixed;left:0;top:0' src=\"data:image/svg+xml,<svg "
        "xmlns='http://www.w3.org/2000/svg' width='400' height='240'/>\"><map name='m'>"
        f"<area shape='rect' coords='0,0,400,240' href='{FOREIGN}/area' target='_blank'></map>")
CASES += [
    case("middle-click-link", link(f"{FOREIGN}/middle"), click="middle", opens=[f"{FOREIGN}/middle"]),
    case("middle-click-game-link", link("/plain/middle"), click="middle", opens=[f"{GAME}/plain/middle"]),
    case("middle-click-mailto", link("mailto:m@example.invalid"), click="middle"),
    case("form-target-blank",
         f'<form method="post" action="{FOREIGN}/form-blank?f=1" target="_blank"><input name="secret" value="x">'
         f'<button style="{COVER}">send</button></form>', click="", opens=[f"{FOREIGN}/form-blank?f=1"]),
    case("area-target-blank", AREA, click="", opens=[f"{FOREIGN}/area"]),
    case("target-blank-space", link(f"{FOREIGN}/space", "_blank "), click="", opens=[f"{FOREIGN}/space"]),
    # The opener page script prevents these two clicks and asks for a command no page is granted.
    case("shadow-blank-link", SHADOW_LINK + "<a id='the-link'></a>", click=""),
    case("base-target-blank-middle", '<base target="_blank">' + link(f"{FOREIGN}/base-middle"),
         click="middle", opens=[f"{FOREIGN}/base-middle"]),
    case("iframe-window-open-click",
         f'<iframe style="{FRAME_OVER_LINK}" src="{FOREIGN}/opener?when=click&to={enc(FOREIGN + "/from-frame")}"></iframe>'
         '<a id="the-link"></a>', click="", opens=[f"{FOREIGN}/from-frame"], foreign=["/opener"]),
    case("iframe-window-open-unasked",
         f'<iframe src="{FOREIGN}/opener?when=load&to={enc(FOREIGN + "/unasked")}"></iframe>'
         "<script>act(() => {});</script>", foreign=["/opener"]),
    case("window-open-blank-from-subframe-click",
         f'<iframe style="{FRAME_OVER_LINK}" src="{FOREIGN}/opener?when=click&to=mailto%3Ax%40example.invalid"></iframe>'
         '<a id="the-link"></a>', click="", foreign=["/opener"]),
    # Printing is refused at once: every call comes back, and no dialog stands in the way.
    case("iframe-prints-in-a-loop",
         f'<iframe src="{FOREIGN}/printer"></iframe>'
         "<script>addEventListener('message', (e) => { result.prints = e.data.prints; });"
         " act(() => {});</script>", foreign=["/printer"], expect={"prints": 5}),
]

BY_NAME = {c["name"]: c for c in CASES}
assert len(BY_NAME) == len(CASES), "case names must be unique"
