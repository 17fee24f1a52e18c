// The market-data feed on 127.0.0.1: a WebSocket at /ws/feed that only talks (one JSON
// object per text frame), which a test can drop or make refuse new connections.
import http from 'node:http';

import { WebSocketServer } from 'ws';

export const TICKS = 10000;
export const ticks = (price) => Math.round(price * TICKS);

export async function startFeed() {
  const server = http.createServer((req, res) => {
    res.writeHead(404);
    res.end();
  });
  const wss = new WebSocketServer({ noServer: true, maxPayload: 1 << 16 });
  const sockets = new Set();
  const state = { attempts: 0, accepted: 0, refusing: false };

  server.on('upgrade', (req, socket, head) => {
    state.attempts += 1;
    if (new URL(req.url, 'http://x').pathname !== '/ws/feed' || state.refusing) {
      socket.end('HTTP/1.1 503 Service Unavailable\r\nContent-Length: 0\r\nConnection: close\r\n\r\n');
      return;
    }
    wss.handleUpgrade(req, socket, head, (ws) => {
      state.accepted += 1;
      sockets.add(ws);
      ws.on('close', () => sockets.delete(ws));
      ws.on('error', () => {});
    });
  });
  const port = await new Promise((resolve, reject) => {
    server.once('error', reject);
    server.listen(0, '127.0.0.1', () => resolve(server.address().port));
  });

  const send = (message) => {
    const text = typeof message === 'string' ? message : JSON.stringify(message);
    for (const ws of sockets) ws.send(text);
  };

  return {
    url: `ws://127.0.0.1:${port}/ws/feed`,
    state,
    get open() { return sockets.size; },
    send,
    quote: (symbol, bid, ask, bidQty = 1000, askQty = 900) =>
      send({ type: 'quote', symbol, bid_ticks: ticks(bid), ask_ticks: ticks(ask), bid_qty: bidQty, ask_qty: askQty, ts: Date.now() }),
    trade: (symbol, price, qty = 100) => send({ type: 'trade', symbol, price_ticks: ticks(price), qty, ts: Date.now() }),
    // Ends every open connection at once, the way a crashed gateway does.
    drop() {
      for (const ws of sockets) ws.terminate();
      sockets.clear();
    },
    refuse(on) { state.refusing = on; },
    async stop() {
      for (const ws of sockets) ws.terminate();
      wss.close();
      server.closeAllConnections?.();
      await new Promise((resolve) => server.close(() => resolve()));
    },
  };
}
