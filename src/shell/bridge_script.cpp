/*
 * Builds the texts that run inside a page. The document-start script sets up the page's side: post
 * sends text to the native handler, and dispatch hands incoming events to the observers and then
 * to the page's listener. append_event writes the entries of a batch and dispatch_script wraps
 * them into one call to that dispatch, which skips any entry that is not an array of exactly two.
 * Until a listener is set, the page keeps up to 10000 events and drops later ones.
 */
#include "bridge_script.h"

#include "base/json_text.h"

namespace qm::shell {
namespace {

// __QM_LABEL__ is replaced by the window's label as a JSON string literal.
constexpr std::string_view kBridge = R"JS((() => {
  'use strict';
  if (Object.prototype.hasOwnProperty.call(window, '__QM_IPC__')) return;
  const handlerNow = () => {
    const w = window.webkit;
    return w && w.messageHandlers ? w.messageHandlers.qm : undefined;
  };
  const early = handlerNow();
  const send = early ? early.postMessage.bind(early) : null;
  const MAX_BUFFERED = 10000;
  const buffered = [];
  let listener = null;

  const deliver = (name, payload) => {
    try {
      listener(name, payload);
    } catch (error) {
      // One failing listener must not stop the rest of the batch.
      setTimeout(() => { throw error; }, 0);
    }
  };

  const ipc = {};
  Object.defineProperty(ipc, 'label', { value: __QM_LABEL__, enumerable: true });
  Object.defineProperty(ipc, 'post', {
    enumerable: true,
    value(text) {
      if (typeof text !== 'string') {
        return Promise.reject(new TypeError('__QM_IPC__.post takes JSON text'));
      }
      let target = send;
      if (!target) {
        const h = handlerNow();
        if (h) target = h.postMessage.bind(h);
      }
      if (!target) return Promise.reject(new Error('the application bridge is not available'));
      try {
        return Promise.resolve(target(text));
      } catch (error) {
        return Promise.reject(error);
      }
    },
  });
  // Observers see every event as it arrives, beside the page's one onEvent listener
  // (diagnostics and tests; the page itself uses onEvent).
  const observers = [];
  Object.defineProperty(ipc, 'observe', {
    value(fn) {
      if (typeof fn !== 'function') throw new TypeError('__QM_IPC__.observe takes a function');
      observers.push(fn);
      return () => {
        const at = observers.indexOf(fn);
        if (at >= 0) observers.splice(at, 1);
      };
    },
  });
  Object.defineProperty(ipc, 'dispatch', {
    value(batch) {
      if (!Array.isArray(batch)) return;
      for (const entry of batch) {
        if (!Array.isArray(entry) || entry.length !== 2) continue;
        for (const observer of observers.length > 0 ? observers.slice() : observers) {
          try {
            observer(entry[0], entry[1]);
          } catch (error) {
            setTimeout(() => { throw error; }, 0);
          }
        }
        if (listener) deliver(entry[0], entry[1]);
        else if (buffered.length < MAX_BUFFERED) buffered.push(entry);
      }
    },
  });
  Object.defineProperty(ipc, 'onEvent', {
    enumerable: true,
    get() { return listener; },
    set(fn) {
      listener = typeof fn === 'function' ? fn : null;
      while (listener && buffered.length > 0) {
        const [name, payload] = buffered.shift();
        deliver(name, payload);
      }
    },
  });
  Object.freeze(ipc);
  Object.defineProperty(window, '__QM_IPC__', { value: ipc, enumerable: false, configurable: false, writable: false });

  // The opener's link listener: new-window links and Ctrl/Shift clicks on web, mail and
  // phone links go to the desktop's default handler instead of this page.
  const OPENABLE = ['http:', 'https:', 'mailto:', 'tel:'];
  window.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    const path = typeof event.composedPath === 'function' ? event.composedPath() : [event.target];
    const anchor = path.find((node) => node instanceof HTMLAnchorElement);
    if (!anchor || !anchor.href) return;
    if (!(anchor.target === '_blank' || event.ctrlKey || event.shiftKey)) return;
    let url;
    try {
      url = new URL(anchor.href, document.baseURI);
    } catch (_) {
      return;
    }
    if (!OPENABLE.includes(url.protocol)) return;
    event.preventDefault();
    ipc.post(JSON.stringify({ kind: 'shell', fn: 'opener.open_url', target: null, args: { url: url.href } }))
      .catch((error) => console.error('failed to open link', error));
  });
})();
)JS";

// Each step has its own try block, so one that throws does not keep the next from running.
// dispatchEvent runs the listeners before it returns, so true comes back after their synchronous
// part, but not after promises they started. Both visibility properties are replaced before
// visibilitychange goes out, so a handler that reads them sees the page as hidden. They stay
// configurable, so a second run can define them again.
constexpr std::string_view kBeforeClose = R"JS((() => {
  try { window.dispatchEvent(new CustomEvent('quillmoor:before-close')); } catch (_) {}
  try {
    let hide;
    try { hide = new PageTransitionEvent('pagehide', { persisted: false }); } catch (_) { hide = new Event('pagehide'); }
    window.dispatchEvent(hide);
  } catch (_) {}
  try {
    Object.defineProperty(document, 'visibilityState', { configurable: true, get: () => 'hidden' });
    Object.defineProperty(document, 'hidden', { configurable: true, get: () => true });
    document.dispatchEvent(new Event('visibilitychange'));
  } catch (_) {}
  return true;
})())JS";

}  // namespace

// Running the result twice in one document leaves the first bridge in place, label included,
// because the script returns when window already has the object.
std::string bridge_script(std::string_view label) {
  std::string out(kBridge);
  const std::string_view marker = "__QM_LABEL__";
  const auto at = out.find(marker);
  // The marker stands in the script without quotes, so the literal brings its own: for the label
  // main, value: __QM_LABEL__ becomes value: "main".
  out.replace(at, marker.size(), quote_json(label));
  return out;
}

std::string_view before_close_script() { return kBeforeClose; }

// The payload goes in as a string, not as an object, so the page's listener receives JSON text.
// Event a with payload {"x":1} adds ["a","{\"x\":1}"], after a comma when the batch already holds
// an entry.
void append_event(std::string& batch, std::string_view event, std::string_view payload_json) {
  // Sized once: an event's text is built for every event a stream sends.
  const std::size_t event_size = quoted_json_size(event);
  const std::size_t payload_size = quoted_json_size(payload_json);
  // The 4 covers the comma before the entry, its two brackets and the comma between name and
  // payload.
  batch.reserve(batch.size() + event_size + payload_size + 4);
  if (!batch.empty()) batch += ',';
  batch += '[';
  append_quoted_json(batch, event, event_size);
  batch += ',';
  append_quoted_json(batch, payload_json, payload_size);
  batch += ']';
}

// The check on window.__QM_IPC__ keeps the call from throwing in a document without the bridge.
// The batch comes without outer brackets, which head and tail add: ["a","1"] becomes
// dispatch([["a","1"]]), and an empty batch becomes dispatch([]), which delivers nothing.
std::string dispatch_script(const std::string& batch) {
  constexpr std::string_view head = "window.__QM_IPC__&&window.__QM_IPC__.dispatch([";
  constexpr std::string_view tail = "]);";
  // A batch can hold megabytes: one copy into a text sized for it.
  std::string script;
  script.reserve(head.size() + batch.size() + tail.size());
  script += head;
  script += batch;
  script += tail;
  return script;
}

}  // namespace qm::shell
