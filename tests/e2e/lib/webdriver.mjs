// A small W3C WebDriver client over fetch, for WebKitWebDriver on 127.0.0.1.

export class WebDriverError extends Error {
  constructor(command, value) {
    super(`${command}: ${value.error}${value.message ? ` (${value.message})` : ''}`);
    this.code = value.error;
  }
}

export class Session {
  constructor(base, id) {
    this.base = base;
    this.id = id;
  }

  async cmd(method, path, body) {
    const url = `${this.base}/session/${this.id}${path}`;
    const res = await fetch(url, {
      method,
      headers: { 'content-type': 'application/json; charset=utf-8' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (json.value && typeof json.value === 'object' && typeof json.value.error === 'string') {
      throw new WebDriverError(`${method} ${path}`, json.value);
    }
    return json.value;
  }

  url() { return this.cmd('GET', '/url'); }
  navigate(url) { return this.cmd('POST', '/url', { url }); }
  windowRect() { return this.cmd('GET', '/window/rect'); }
  handles() { return this.cmd('GET', '/window/handles'); }
  currentHandle() { return this.cmd('GET', '/window'); }
  switchTo(handle) { return this.cmd('POST', '/window', { handle }); }
  closeWindow() { return this.cmd('DELETE', '/window'); }

  // Runs a function body in the page; its return value (awaited) is the result.
  execute(body, ...args) {
    const script = `return (async (...args) => { ${body} })(...arguments);`;
    return this.cmd('POST', '/execute/sync', { script, args });
  }

  // Elements, found by CSS selector; each answer is a handle for the element commands.
  async find(selector) {
    return elementId(await this.cmd('POST', '/element', { using: 'css selector', value: selector }));
  }
  async findAll(selector) {
    const list = await this.cmd('POST', '/elements', { using: 'css selector', value: selector });
    return list.map(elementId);
  }
  click(element) { return this.cmd('POST', `/element/${element}/click`, {}); }
  clear(element) { return this.cmd('POST', `/element/${element}/clear`, {}); }
  type(element, text) { return this.cmd('POST', `/element/${element}/value`, { text }); }
  text(element) { return this.cmd('GET', `/element/${element}/text`); }
  // Key presses through the input pipeline, as a user makes them: keys is a list of
  // chords, each a list of keys held together (modifiers first).
  async keys(chords) {
    const actions = [];
    for (const chord of chords) {
      for (const key of chord) actions.push({ type: 'keyDown', value: key });
      for (const key of [...chord].reverse()) actions.push({ type: 'keyUp', value: key });
    }
    await this.cmd('POST', '/actions', { actions: [{ type: 'key', id: 'keyboard', actions }] });
    await this.cmd('DELETE', '/actions');
  }
  // A press of the secondary mouse button on the element's centre.
  async contextClick(element) {
    const origin = { [ELEMENT_KEY]: element };
    await this.cmd('POST', '/actions', {
      actions: [{
        type: 'pointer', id: 'mouse', parameters: { pointerType: 'mouse' },
        actions: [
          { type: 'pointerMove', origin, x: 0, y: 0 },
          { type: 'pointerDown', button: 2 },
          { type: 'pointerUp', button: 2 },
        ],
      }],
    });
    await this.cmd('DELETE', '/actions');
  }
  screenshot() { return this.cmd('GET', '/screenshot'); }

  async end() {
    try {
      await fetch(`${this.base}/session/${this.id}`, { method: 'DELETE' });
    } catch {
      // The program may already be gone.
    }
  }
}

const ELEMENT_KEY = 'element-6066-11e4-a52e-4f735466cecf';
const elementId = (ref) => ref[ELEMENT_KEY];

// WebDriver names of the modifier keys.
export const Key = { NULL: '\uE000', BACKSPACE: '\uE003', CONTROL: '\uE009', SHIFT: '\uE008', ENTER: '\uE007', ESCAPE: '\uE00C' };

export async function newSession(base, browserOptions) {
  const res = await fetch(`${base}/session`, {
    method: 'POST',
    headers: { 'content-type': 'application/json; charset=utf-8' },
    body: JSON.stringify({ capabilities: { alwaysMatch: { 'webkitgtk:browserOptions': browserOptions } } }),
  });
  const json = await res.json();
  if (!json.value || !json.value.sessionId) {
    throw new WebDriverError('POST /session', json.value || { error: 'no session' });
  }
  return new Session(base, json.value.sessionId);
}
