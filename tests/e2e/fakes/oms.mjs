// The fake OMS and fake runtime engine (the qm-fake-oms process) behind two small Node
// fronts on 127.0.0.1 that add what a plain HTTP fake cannot do: the OMS event stream
// (GET /api/ws, server-sent events) and the engine's trading WebSocket (/ws/trading).
// Every other request passes through unchanged, so the process records it as usual.
import { spawn } from 'node:child_process';
import http from 'node:http';
import { dirname, join } from 'node:path';
import { createInterface } from 'node:readline';

import { WebSocketServer } from 'ws';

const FAKE_OMS = process.env.QM_FAKE_OMS || (process.env.QM_PROGRAM && join(dirname(process.env.QM_PROGRAM), 'qm-fake-oms'));
const HOST = '127.0.0.1';
// Bounds on what a test peer may send us.
const MAX_BODY = 1 << 20;

function listen(server) {
  return new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, HOST, () => resolve(server.address().port));
  });
}

function closeServer(server) {
  return new Promise((resolve) => {
    server.closeAllConnections?.();
    server.close(() => resolve());
  });
}

function readBody(req) {
  return new Promise((resolve, reject) => {
    const chunks = [];
    let size = 0;
    req.on('data', (c) => {
      size += c.length;
      if (size > MAX_BODY) {
        reject(new Error('request body too large'));
        req.destroy();
        return;
      }
      chunks.push(c);
    });
    req.on('end', () => resolve(Buffer.concat(chunks)));
    req.on('error', reject);
  });
}

// Sends one request on to the fake process and hands back its answer whole.
function forward(port, req, body) {
  return new Promise((resolve, reject) => {
    const headers = { ...req.headers, 'content-length': String(body.length) };
    delete headers['transfer-encoding'];
    const out = http.request({ host: HOST, port, method: req.method, path: req.url, headers }, (res) => {
      const chunks = [];
      res.on('data', (c) => chunks.push(c));
      res.on('end', () => resolve({ status: res.statusCode, rawHeaders: res.rawHeaders, body: Buffer.concat(chunks) }));
      res.on('error', reject);
    });
    out.on('error', reject);
    out.end(body);
  });
}

function relay(res, answer) {
  const raw = [];
  for (let i = 0; i < answer.rawHeaders.length; i += 2) {
    const name = answer.rawHeaders[i];
    // The body is sent whole below, with its own length.
    if (/^(content-length|transfer-encoding|connection|keep-alive)$/i.test(name)) continue;
    raw.push(name, answer.rawHeaders[i + 1]);
  }
  raw.push('Content-Length', String(answer.body.length));
  res.writeHead(answer.status, raw);
  res.end(answer.body);
}

function parseJson(buffer) {
  try {
    return JSON.parse(buffer.toString('utf8'));
  } catch {
    return null;
  }
}

async function startProcess(users) {
  if (!FAKE_OMS) throw new Error('QM_FAKE_OMS or QM_PROGRAM must locate qm-fake-oms');
  const args = ['--port', '0', '--engine-port', '0'];
  for (const u of users) args.push('--user', u);
  const child = spawn(FAKE_OMS, args, { stdio: ['pipe', 'pipe', 'pipe'] });
  let stderr = '';
  child.stderr.on('data', (c) => { stderr += c; });
  const lines = createInterface({ input: child.stdout });
  const ports = await new Promise((resolve, reject) => {
    const timer = setTimeout(() => reject(new Error(`qm-fake-oms did not start: ${stderr}`)), 10000);
    child.once('exit', (code) => reject(new Error(`qm-fake-oms exited (${code}): ${stderr}`)));
    lines.on('line', (line) => {
      const m = /^listening oms=(\d+) engine=(\d+)$/.exec(line.trim());
      if (!m) return;
      clearTimeout(timer);
      resolve({ oms: Number(m[1]), engine: Number(m[2]) });
    });
  });
  return { child, ports };
}

// The OMS event stream: one stream per GET /api/ws from a signed-in caller.
class SseHub {
  constructor(omsPort) {
    this.omsPort = omsPort;
    this.clients = new Set();
    this.requests = [];
  }

  async handle(req, res) {
    this.requests.push({ url: req.url, headers: req.headers });
    // The stream is only for a live session: ask the session check with the same cookie.
    const check = await forward(this.omsPort, { method: 'GET', url: '/api/auth/session', headers: { cookie: req.headers.cookie || '' } }, Buffer.alloc(0));
    const state = parseJson(check.body)?.state;
    if (state !== 'authenticated') {
      res.writeHead(401, { 'Content-Type': 'text/plain; charset=utf-8' });
      res.end('Unauthorized: sign in first');
      return;
    }
    res.writeHead(200, { 'Content-Type': 'text/event-stream', 'Cache-Control': 'no-cache', Connection: 'keep-alive' });
    res.write(': stream open\n\n');
    this.clients.add(res);
    res.on('close', () => this.clients.delete(res));
  }

  get open() { return this.clients.size; }

  send(message) {
    const text = `data: ${typeof message === 'string' ? message : JSON.stringify(message)}\n\n`;
    for (const res of this.clients) res.write(text);
  }

  drop() {
    for (const res of this.clients) res.destroy();
    this.clients.clear();
  }
}

// The engine's trading WebSocket. Orders that the engine accepts come back on every open
// socket as an order message followed by the acknowledgement, as the engine does.
class TradingHub {
  constructor() {
    this.wss = new WebSocketServer({ noServer: true, maxPayload: MAX_BODY });
    this.sockets = new Set();
    this.upgrades = [];
    this.cursor = 100;
    this.wss.on('connection', (ws, req) => {
      this.sockets.add(ws);
      ws.on('close', () => this.sockets.delete(ws));
      ws.on('error', () => {});
      if (this.greeting) ws.send(JSON.stringify(this.greeting()));
    });
  }

  upgrade(req, socket, head) {
    const url = new URL(req.url, 'http://127.0.0.1');
    this.upgrades.push({ url: req.url, cursor: url.searchParams.get('cursor'), headers: req.headers });
    if (url.pathname !== '/ws/trading') {
      socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n');
      return;
    }
    this.wss.handleUpgrade(req, socket, head, (ws) => this.wss.emit('connection', ws, req));
  }

  get open() { return this.sockets.size; }

  send(message) {
    const text = JSON.stringify(message);
    for (const ws of this.sockets) ws.send(text);
  }

  accepted(requestBody, answerBody) {
    const order = {
      order_id: answerBody?.order_id,
      command_id: requestBody.command_id,
      cl_ord_id: requestBody.cl_ord_id,
      account_id: requestBody.account_id,
      symbol: requestBody.symbol,
      side: requestBody.side,
      qty: requestBody.qty,
      price_ticks: requestBody.price_ticks,
      ord_type: requestBody.ord_type,
      tif: requestBody.tif,
      filled: 0,
      state: 'new',
    };
    this.cursor += 1;
    this.send({ type: 'order', order, cursor: this.cursor });
    this.send({ type: 'ack', command_id: requestBody.command_id, order_id: order.order_id });
  }

  // Cuts every open socket without a close message, as a lost connection does.
  drop() {
    for (const ws of this.sockets) ws.terminate();
    this.sockets.clear();
  }

  close() {
    this.drop();
    this.wss.close();
  }
}

export async function startFakeOms({ users = [] } = {}) {
  const { child, ports } = await startProcess(users);
  const sse = new SseHub(ports.oms);
  const trading = new TradingHub();
  // Answers made here on each request, for a body that must follow what the caller has
  // sent since; keyed "METHOD /path" (query ignored). The process does not record them.
  const answers = new Map();

  const omsFront = http.createServer(async (req, res) => {
    try {
      const path = new URL(req.url, 'http://x').pathname;
      if (req.method === 'GET' && path === '/api/ws') {
        await readBody(req);
        await sse.handle(req, res);
        return;
      }
      const answer = answers.get(`${req.method} ${path}`);
      if (answer) {
        await readBody(req);
        const { status = 200, body } = answer(req);
        const text = JSON.stringify(body);
        res.writeHead(status, { 'Content-Type': 'application/json', 'Content-Length': String(Buffer.byteLength(text)) });
        res.end(text);
        return;
      }
      relay(res, await forward(ports.oms, req, await readBody(req)));
    } catch (error) {
      if (!res.headersSent) res.writeHead(502, { 'Content-Type': 'text/plain' });
      res.end(String(error));
    }
  });

  const engineFront = http.createServer(async (req, res) => {
    try {
      const body = await readBody(req);
      const answer = await forward(ports.engine, req, body);
      relay(res, answer);
      const path = new URL(req.url, 'http://x').pathname;
      if (req.method === 'POST' && path === '/v1/orders' && answer.status >= 200 && answer.status < 300) {
        const sent = parseJson(body);
        if (sent) trading.accepted(sent, parseJson(answer.body));
      }
    } catch (error) {
      if (!res.headersSent) res.writeHead(502, { 'Content-Type': 'text/plain' });
      res.end(String(error));
    }
  });
  engineFront.on('upgrade', (req, socket, head) => trading.upgrade(req, socket, head));

  const omsPort = await listen(omsFront);
  const enginePort = await listen(engineFront);

  const control = async (method, path, body) => {
    const res = await fetch(`http://${HOST}:${ports.oms}/__control/${path}`, {
      method,
      headers: body === undefined ? {} : { 'content-type': 'application/json' },
      body: body === undefined ? undefined : JSON.stringify(body),
    });
    const json = await res.json();
    if (!res.ok) throw new Error(`control ${path}: ${JSON.stringify(json)}`);
    return json;
  };

  return {
    omsUrl: `http://${HOST}:${omsPort}`,
    engineUrl: `http://${HOST}:${enginePort}`,
    sse,
    trading,
    // One scripted answer: {target: "oms"|"engine", method, path, status, body, times}.
    script: (spec) => control('POST', 'script', spec),
    // Every request for method and path is answered by answer(req) -> {status, body (JSON)}.
    answer: (method, path, answer) => void answers.set(`${method} ${path}`, answer),
    requests: (target = 'oms') => control('GET', `requests?target=${target}`),
    // Forgets scripts, recorded requests and sessions; the streams stay as they are.
    async reset() {
      answers.clear();
      await control('POST', 'reset', {});
      sse.requests.length = 0;
      trading.upgrades.length = 0;
    },
    async stop() {
      sse.drop();
      trading.close();
      await Promise.all([closeServer(omsFront), closeServer(engineFront)]);
      child.stdin.end();
      await Promise.race([new Promise((r) => child.once('exit', r)), new Promise((r) => setTimeout(r, 3000))]);
      if (child.exitCode === null) child.kill('SIGKILL');
    },
  };
}
