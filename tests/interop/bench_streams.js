'use strict';
// Events per second and frame-to-event latency of the trading stream bridge: a flooding
// WebSocket server (the "ws" package) on 127.0.0.1 and the headless runner as the
// listener, both timed with this process's monotonic clock.
//   node bench_streams.js /path/to/quillmoor-invoke [seconds]
const http = require('http');
const { spawn } = require('child_process');
const readline = require('readline');
const { WebSocketServer } = require('ws');

const invokePath = process.argv[2];
const seconds = Number(process.argv[3] || 3);
if (!invokePath) {
  console.error('usage: bench_streams.js QUILLMOOR_INVOKE [SECONDS]');
  process.exit(2);
}

const now = () => process.hrtime.bigint();

function percentile(sorted, p) {
  if (sorted.length === 0) return NaN;
  return sorted[Math.min(sorted.length - 1, Math.floor((p / 100) * sorted.length))];
}

// One run: the server sends at `rate` frames per second (0: as fast as the socket takes).
function run(rate) {
  return new Promise((resolve) => {
    const server = http.createServer();
    const wss = new WebSocketServer({ server, perMessageDeflate: false });
    let sent = 0;
    let stopSending = false;
    wss.on('connection', (ws) => {
      const started = now();
      const sendBatch = () => {
        if (stopSending || ws.readyState !== ws.OPEN) return;
        const elapsedNs = Number(now() - started);
        const due = rate > 0 ? Math.floor((elapsedNs / 1e9) * rate) : sent + 2000;
        while (sent < due && ws.bufferedAmount < (4 << 20)) {
          ws.send(`{"type":"order","seq":${sent},"t":"${now()}","side":"buy","qty":100,"px":1234500}`);
          sent++;
        }
        setImmediate(sendBatch);
      };
      sendBatch();
    });
    server.listen(0, '127.0.0.1', () => {
      const port = server.address().port;
      const child = spawn(invokePath, ['--linger', '200'], { stdio: ['pipe', 'pipe', 'inherit'],
        env: { ...process.env, APPDATA: require('os').tmpdir() + '/qm-bench-' + process.pid } });
      const latencies = [];
      let received = 0;
      let firstAt = null;
      let lastAt = null;
      const rl = readline.createInterface({ input: child.stdout });
      rl.on('line', (line) => {
        const at = now();
        if (!line.startsWith('{"event"')) return;
        const payload = JSON.parse(line).payload;
        if (payload.seq === undefined) return;
        received++;
        if (firstAt === null) firstAt = at;
        lastAt = at;
        latencies.push(Number(at - BigInt(payload.t)) / 1e6);
      });
      child.stdin.write(JSON.stringify({ id: 1, cmd: 'trading_ws_start', args: { engineUrl: `http://127.0.0.1:${port}` } }) + '\n');
      setTimeout(() => {
        stopSending = true;
        child.stdin.write('{"id":2,"cmd":"trading_ws_stop"}\n');
        child.stdin.end();
      }, seconds * 1000);
      child.on('exit', () => {
        server.close();
        for (const c of wss.clients) c.terminate();
        latencies.sort((a, b) => a - b);
        const span = firstAt && lastAt && lastAt > firstAt ? Number(lastAt - firstAt) / 1e9 : NaN;
        resolve({ rate, sent, received, eventsPerSecond: received / span,
          medianMs: percentile(latencies, 50), p99Ms: percentile(latencies, 99) });
      });
    });
  });
}

(async () => {
  const results = [];
  for (const rate of [0, 5000, 1000]) results.push(await run(rate));
  console.log('listener: quillmoor-invoke (one listener, events written to a pipe)');
  console.log('rate (frames/s)  sent      received  events/s   median ms  p99 ms');
  for (const r of results) {
    const label = r.rate === 0 ? 'flood' : String(r.rate);
    console.log(`${label.padEnd(16)} ${String(r.sent).padEnd(9)} ${String(r.received).padEnd(9)} ` +
      `${r.eventsPerSecond.toFixed(0).padEnd(10)} ${r.medianMs.toFixed(2).padEnd(10)} ${r.p99Ms.toFixed(2)}`);
  }
  process.exit(0);
})();
