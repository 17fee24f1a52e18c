'use strict';
// An independent WebSocket server (the npm "ws" package) on 127.0.0.1 for the native
// stream tests. Prints its port on the first line of standard output, then serves:
//   /ws/trading      a JSON message, a ping, a text message, then a close with a reason
//   /pmex/ws/market  selects "pmex-session" when offered with the expected token and
//                    checks the Origin; answers the subscription, then closes (or, for
//                    the symbol BURST, sends 300 ticks at once and stays open, silent)
// With QM_TLS_CERT and QM_TLS_KEY set (PEM file paths) it serves wss instead.
const fs = require('fs');
const http = require('http');
const https = require('https');
const { WebSocketServer } = require('ws');

const TOKEN = 'interop-token';
const notFound = (req, res) => {
  res.writeHead(404, { 'Content-Type': 'application/json' });
  res.end('{"error":"not found"}');
};
const tls = process.env.QM_TLS_CERT && process.env.QM_TLS_KEY;
const server = tls
  ? https.createServer({ cert: fs.readFileSync(process.env.QM_TLS_CERT), key: fs.readFileSync(process.env.QM_TLS_KEY) }, notFound)
  : http.createServer(notFound);
const scheme = tls ? 'https' : 'http';

const wss = new WebSocketServer({
  noServer: true,
  perMessageDeflate: false,
  handleProtocols: (protocols) => (protocols.has('pmex-session') && protocols.has(TOKEN) ? 'pmex-session' : false),
});

server.on('upgrade', (req, socket, head) => {
  const path = req.url.split('?')[0];
  const expectedOrigin = `${scheme}://127.0.0.1:${server.address().port}`;
  if (path === '/pmex/ws/market' && req.headers.origin !== expectedOrigin) {
    socket.end('HTTP/1.1 403 Forbidden\r\nContent-Length: 0\r\n\r\n');
    return;
  }
  if (path !== '/ws/trading' && path !== '/pmex/ws/market') {
    socket.end('HTTP/1.1 404 Not Found\r\nContent-Length: 0\r\n\r\n');
    return;
  }
  wss.handleUpgrade(req, socket, head, (ws) => wss.emit('connection', ws, req, path));
});

wss.on('connection', (ws, req, path) => {
  if (path === '/ws/trading') {
    const headers = { cookie: req.headers.cookie || null, origin: req.headers.origin || null,
      userAgent: req.headers['user-agent'] || null, extensions: req.headers['sec-websocket-extensions'] || null };
    ws.send(JSON.stringify({ type: 'snapshot', seen: headers, orders: [] }));
    ws.ping('interop-ping');
    ws.on('pong', (data) => {
      ws.send(JSON.stringify({ type: 'pong-seen', payload: data.toString() }));
      ws.send('not json at all');
      ws.close(4001, 'session_end');
    });
    return;
  }
  ws.once('message', (data, isBinary) => {
    const request = JSON.parse(data.toString());
    if (request.symbols.includes('BURST')) {
      // Many ticks at once, then silence with the connection left open.
      for (let n = 0; n < 300; n += 1) ws.send(JSON.stringify({ n, pad: 'x'.repeat(200) }));
      return;
    }
    ws.send(JSON.stringify({ type: 'subscribed', request, binary: isBinary,
      protocol: ws.protocol, query: req.url.split('?')[1] }));
    ws.close(1000, 'done');
  });
});

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`${server.address().port}\n`);
});
// Ends with the test that started it.
process.stdin.on('end', () => process.exit(0));
process.stdin.resume();
