// The scripts the web-engine layer registers, run in Node's vm with a fake window: the top-frame
// guard keeps the bridge script out of subframes, and the channel's entry script settles a request
// with the host's own answer. Usage: node webview2_page_scripts_test.js TOOL SERVER
"use strict";
const assert = require("node:assert/strict");
const { execFileSync } = require("node:child_process");
const vm = require("node:vm");

const [tool, server] = process.argv.slice(2);
const run = (args, input) => execFileSync(tool, args, { input, encoding: "utf8" });

// A fake window: `top` is itself in the top frame, another window in a subframe.
function fake_window(origin, top) {
  const listeners = [];
  const win = {
    location: { origin, href: origin + "/" },
    document: { addEventListener: (...a) => listeners.push(a) },
    open: "engine's own",
    listeners,
  };
  win.window = win;
  win.top = top === "self" ? win : { other: true };
  return win;
}

// The bridge script on a game server page: active in the top frame, absent in a subframe.
const bridge = run(["bridge", server]);
for (const [frame, expect_active] of [["self", true], ["sub", false]]) {
  const win = fake_window(server, frame);
  vm.runInNewContext(bridge, win);
  assert.equal(win.VelkaritheDesktop !== undefined, expect_active, `bridge in ${frame} frame`);
  assert.equal(win.listeners.length, expect_active ? 1 : 0, `click listener in ${frame} frame`);
  assert.equal(win.open === "engine's own", !expect_active, `window.open in ${frame} frame`);
}
// On the start page (local origin) the script's own origin guard stops it.
{
  const win = fake_window("http://velkarithe.localhost", "self");
  vm.runInNewContext(bridge, win);
  assert.equal(win.VelkaritheDesktop, undefined);
}

// The bridge's openings go to the host as messages, and the page never navigates (a navigation would
// run its beforeunload first); without the engine's channel, the navigation.
{
  const posted = [];
  const win = fake_window(server, "self");
  win.URL = URL;
  win.encodeURIComponent = encodeURIComponent;
  win.chrome = { webview: { postMessage: (text) => posted.push(text) } };
  vm.runInNewContext(bridge, win);
  win.chrome.webview.postMessage = () => posted.push("the page's own");  // kept from the page
  win.VelkaritheDesktop.openExternal("https://forum.example/t/1?a=b");
  win.open("/help");
  assert.deepEqual(posted, [
    "velk-open\nhttps://open.velkarithe.invalid/#" + encodeURIComponent("https://forum.example/t/1?a=b"),
    "velk-open\nhttps://open.velkarithe.invalid/#" + encodeURIComponent(server + "/help"),
  ]);
  assert.equal(win.location.href, server + "/", "the page stayed");
  const bare = fake_window(server, "self");
  bare.URL = URL;
  bare.encodeURIComponent = encodeURIComponent;
  vm.runInNewContext(bridge, bare);
  bare.VelkaritheDesktop.openExternal("https://forum.example/");
  assert.equal(bare.location.href,
               "https://open.velkarithe.invalid/#" + encodeURIComponent("https://forum.example/"));
}

// The press script: a trusted press or key in the top document says "top", the top window losing the
// focus says "away"; a script's own events and an element's blur say nothing.
{
  const press = run(["press"]);
  const posted = [];
  const handlers = {};
  const win = fake_window(server, "self");
  win.addEventListener = (type, f, capture) => {
    assert.equal(capture, true, `${type} listened to first`);
    handlers[type] = f;
  };
  win.chrome = { webview: { postMessage: (text) => posted.push(text) } };
  vm.runInNewContext(press, win);
  const seen_as_window = vm.runInNewContext("window", win);  // as the script's own code sees it
  handlers.pointerdown({ isTrusted: true });
  handlers.blur({ isTrusted: true, target: seen_as_window });
  handlers.keydown({ isTrusted: true });
  handlers.pointerdown({ isTrusted: false });
  handlers.blur({ isTrusted: true, target: { element: true } });
  assert.deepEqual(posted, ["velk-press\ntop", "velk-press\naway", "velk-press\ntop"]);
}

// The channel: a request goes out with the key and comes back refused with the host's message.
async function channel() {
  const key = "ab".repeat(32);
  const entry = run(["entry", key]);
  const sub = fake_window("https://example.com", "sub");
  sub.chrome = { webview: { postMessage() {}, addEventListener() {} } };
  vm.runInNewContext(entry, sub);
  assert.equal(sub.__velkarithe_invoke, undefined, "no entry point in a subframe");

  const win = fake_window("http://velkarithe.localhost", "self");
  const deliver = [];
  win.chrome = {
    webview: {
      postMessage(text) {
        const answer = run(["answer", "http://velkarithe.localhost/index.html", key], text);
        setImmediate(() => deliver.forEach((f) => f({ data: answer })));
      },
      addEventListener(type, f) {
        if (type === "message") deliver.push(f);
      },
    },
  };
  vm.runInNewContext(entry, win);
  const rows = [
    ["window::close", "Command window::close not allowed by ACL"],
    ["opener::open_url", "Command opener::open_url not allowed by ACL"],
    ["greet", "Command greet not found"],
  ];
  for (const [command, message] of rows) {
    await assert.rejects(win.__velkarithe_invoke(command, {}), (e) => e === message, command);
  }
  await win.__velkarithe_invoke("__channel_data", {});  // resolves
}

channel().then(
  () => console.log("page scripts: passed"),
  (e) => {
    console.error(e);
    process.exit(1);
  },
);
