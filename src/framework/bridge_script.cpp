/*
 * Builds the page side of the bridge and the scripts that deliver events to it. kBridgeSource is a
 * template whose @...@ placeholders bridge_script fills with the process's token, the message
 * handler names, the frame-sink function with its answer codes, and the name of the hidden
 * delivery object. make_bridge_token makes the secret that the script embeds and that
 * parse_bridge_message checks on every call. event_delivery_script calls the deliver function that
 * the injected script defines on the hidden object, so the bridge must be in a page before
 * deliveries there do anything.
 */
#include "framework/bridge_script.h"

#include <random>

#include "framework/app_handle.h"

namespace nibblet::framework {
namespace {

// @TOKEN@, @HANDLER@, @FRAMES@, @SINK@ and the sink's answers (@SHOWN@, @REFUSED@) are filled in.
// The bridge keeps the secret in its closure: page scripts call through hostBridge, and frames that
// did not get this script cannot produce it. A window that may paint the page's frames itself
// registers @FRAMES@, and the web process extension gives the program's pages @SINK@:
// hostBridge.showFrame then hands it a frame.
constexpr std::string_view kBridgeSource = R"JS((function () {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, 'hostBridge')) return;
  const handlers = window.webkit && window.webkit.messageHandlers;
  const channel = handlers && handlers.@HANDLER@;
  if (!channel) return;
  const token = '@TOKEN@';
  const post = channel.postMessage.bind(channel);
  // The web process's frame channel, for a window that offers it. A window that offers it hears
  // whether the web process has an extension to take the frames (without, it stays on its own
  // path): either way, the page has come up in that web process.
  const frameSink = handlers.@FRAMES@ && typeof window.@SINK@ === 'function' ? window.@SINK@ : null;
  if (handlers.@FRAMES@ && window === window.top) handlers.@FRAMES@.postMessage(frameSink ? 'present' : 'absent');
  const stringify = JSON.stringify;
  const parse = JSON.parse;
  const text = (e) => String(e && e.message !== undefined ? e.message : e);

  function send(kind, name, args) {
    let message;
    try {
      message = stringify({ token, kind, name, args: args === undefined ? null : args });
    } catch (e) {
      return Promise.reject(text(e));
    }
    return post(message).then((reply) => {
      let answer;
      try { answer = parse(reply); } catch (e) { throw 'malformed reply'; }
      if (answer && answer.ok === true) return answer.value;
      throw answer && typeof answer.error === 'string' ? answer.error : 'call failed';
    }, (e) => { throw text(e); });
  }

  const listeners = new Map();
  // The program may send to a new listener as soon as it has subscribed it (the current value of
  // what it listens to), possibly before the page has read the listener's id from the answer.
  // While an answer is on its way, events for ids not known yet are kept, and handed to their
  // listener, in order, when it is put in place.
  let subscribing = 0;
  let early = [];
  function call(handler, message) {
    try { handler(message); } catch (e) { console.error(e); }
  }
  function deliver(event, payload, ids) {
    for (const id of ids) {
      const handler = listeners.get(id);
      if (handler) call(handler, { event, id, payload });
      else if (subscribing > 0) early.push({ event, id, payload });
    }
    for (let i = 0; i < window.frames.length; i++) {
      try {
        const child = window.frames[i].@DELIVER@;
        if (child) child.deliver(event, payload, ids);
      } catch (_) { /* a frame of another origin */ }
    }
  }

  function listen(event, handler) {
    if (typeof handler !== 'function') return Promise.reject('listen: the handler must be a function');
    subscribing += 1;
    const settled = () => {
      subscribing -= 1;
      if (subscribing === 0) early = [];
    };
    return send('op', 'event:listen', { event }).then((id) => {
      listeners.set(id, handler);
      const missed = early.filter((message) => message.id === id);
      early = early.filter((message) => message.id !== id);
      settled();
      for (const message of missed) call(handler, message);
      return () => {
        listeners.delete(id);
        return send('op', 'event:unlisten', { id });
      };
    }, (e) => {
      settled();
      throw e;
    });
  }

  window.addEventListener('mousedown', (e) => {
    if (e.button !== 0 || !(e.target instanceof Element) || !e.target.hasAttribute('data-drag-region')) return;
    const op = e.detail === 2 ? 'window:toggle_maximize' : 'window:start_dragging';
    send('op', op, {}).catch(() => {});
  }, true);

  const bridge = { invoke: (command, args) => send('invoke', command, args), listen };
  // width × height pixels as RGBA bytes (a canvas's image data), shown with this opacity; true
  // while the window paints the frames handed over (until then the page shows them itself), null
  // once none can be handed over any more (the page then shows them itself for good).
  if (frameSink) {
    bridge.showFrame = (width, height, pixels, opacity) => {
      const answer = frameSink(width, height, pixels, opacity);
      return answer === @SHOWN@ ? true : answer === @REFUSED@ ? null : false;
    };
  }
  Object.defineProperty(window, 'hostBridge', {
    value: Object.freeze(bridge),
    enumerable: true,
  });
  Object.defineProperty(window, '@DELIVER@', { value: Object.freeze({ deliver }) });
})();
)JS";

// The search resumes after the inserted text, so a replacement that itself contains the
// placeholder is not replaced again.
void replace_all(std::string& text, std::string_view from, std::string_view to) {
  for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + to.size())) {
    text.replace(at, from.size(), to);
  }
}

}  // namespace

std::string make_bridge_token() {
  std::random_device device;  // the kernel's generator on this platform
  static constexpr char kHex[] = "0123456789abcdef";
  std::string token;
  // Eight 32-bit words of eight hex digits each make a 64-character token of 256 bits; each word
  // is written low nibble first, so 0x1234abcd gives "dcba4321".
  for (int i = 0; i < 8; ++i) {
    uint32_t word = device();
    for (int j = 0; j < 8; ++j, word >>= 4) token.push_back(kHex[word & 15]);
  }
  return token;
}

// Each call fills a fresh copy of the template, so tokens from different calls never mix.
std::string bridge_script(std::string_view token) {
  std::string script(kBridgeSource);
  // The token is only hex digits, so it sits inside the script's single-quoted string without any
  // escaping.
  replace_all(script, "@TOKEN@", token);
  replace_all(script, "@HANDLER@", kBridgeHandlerName);
  replace_all(script, "@FRAMES@", kFrameHandlerName);
  replace_all(script, "@SINK@", kFrameSinkFunction);
  // The answer codes go in as decimal numbers (kFramesShown as 1, kFramesRefused as -1), which the
  // script compares with === against what the sink returns.
  replace_all(script, "@SHOWN@", std::to_string(kFramesShown));
  replace_all(script, "@REFUSED@", std::to_string(kFramesRefused));
  replace_all(script, "@DELIVER@", kBridgeDeliverObject);
  return script;
}

// The event name is JSON-encoded into a string literal, but payload_json and listener_ids_json are
// inserted as they are, so they must be valid JSON texts, the ids an array. Event "tick", payload
// {"n":1} and ids [3] give (function(){const
// b=window.__nibblet_bridge__;if(b)b.deliver("tick",{"n":1},[3]);})();
std::string event_delivery_script(std::string_view event, std::string_view payload_json,
                                  std::string_view listener_ids_json) {
  std::string script = "(function(){const b=window.";
  script.append(kBridgeDeliverObject);
  // The guard makes the script do nothing on a page where the bridge did not define its delivery
  // object.
  script.append(";if(b)b.deliver(");
  script.append(Json(std::string(event)).dump());
  script.push_back(',');
  script.append(payload_json);
  script.push_back(',');
  script.append(listener_ids_json);
  script.append(");})();");
  return script;
}

}  // namespace nibblet::framework
