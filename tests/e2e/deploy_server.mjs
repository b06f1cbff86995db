// A stand-in for the deployment's two services, for the end-to-end tests: the product site with
// version.json and the feedback record service. It answers cross-origin requests from the pages'
// origin only (the preflight of the JSON post included) and writes every request it gets, one JSON
// line each, to the log file. Usage: node deploy_server.mjs PORT LOG_FILE [MODE]; prints
// "listening". MODE is how version.json and the feedback post are answered:
//   normal     (the default) at once;
//   slow-drip  one byte every 2 s: version.json its body after the headers, the post its whole
//              answer, headers included;
//   huge       a 300 MB body after the headers (version.json one that would parse), 1 MiB every
//              100 ms (30 s in all), so that a reader that stops early is seen to stop.
// In the last two modes each such answer, when it ends, adds a line {"answered": path, "sent":
// bytes of the body written, "complete": whether it was all written, "ms": how long it took}.
import { createServer } from 'node:http';
import { appendFileSync } from 'node:fs';

const [port, logFile, mode = 'normal'] = process.argv.slice(2);
const PAGE_ORIGIN = 'nibblet://app';
const RECORDS = '/api/collections/nb_feedback/records';
const VERSION = {
  version: '9.9.9',
  updated: '2026-11-01',
  url: 'download/Nibblet-Setup.exe',
  notes: '测试版本',
};

const DRIP_MS = 2000;
const HUGE_BYTES = 300 * 1024 * 1024;
const FLOOD_PAUSE_MS = 100;

const noteAnswer = (path, sent, complete, began) =>
  appendFileSync(logFile, `${JSON.stringify({ answered: path, sent, complete, ms: Date.now() - began })}\n`);

// Writes `bytes` one every 2 s through `write` until they are all out or the connection closes.
function drip(socket, path, bytes, write, end) {
  const began = Date.now();
  let sent = 0;
  let done = false;
  const timer = setInterval(() => {
    write(bytes.subarray(sent, sent + 1));
    sent += 1;
    if (sent === bytes.length) finish(true);
  }, DRIP_MS);
  const finish = (complete) => {
    if (done) return;
    done = true;
    clearInterval(timer);
    noteAnswer(path, sent, complete, began);
    if (complete) end();
  };
  socket.once('close', () => finish(false));
}

// Writes a body of HUGE_BYTES that begins with `head` and ends with `tail`, a block every
// FLOOD_PAUSE_MS or slower when the reader takes it slower.
function flood(response, path, head, tail) {
  const began = Date.now();
  const block = Buffer.alloc(1024 * 1024, 'x');
  let sent = 0;
  let done = false;
  const finish = (complete) => {
    if (done) return;
    done = true;
    noteAnswer(path, sent, complete, began);
  };
  const pump = () => {
    if (done) return;
    if (sent === HUGE_BYTES) {
      response.end();
      finish(true);
      return;
    }
    const left = HUGE_BYTES - sent;
    let piece = block.subarray(0, Math.min(block.length, left - tail.length));
    if (sent === 0) piece = Buffer.from(head);
    else if (left === tail.length) piece = Buffer.from(tail);
    sent += piece.length;
    const next = () => setTimeout(pump, FLOOD_PAUSE_MS);
    if (response.write(piece)) next();
    else response.once('drain', next);
  };
  response.once('close', () => finish(false));
  pump();
}

// Answers version.json and the feedback post as the mode says; false in the normal mode.
function answerSlowly(request, response, cors, body) {
  const path = request.url;
  if (mode === 'slow-drip' && request.method === 'GET') {
    response.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
    response.flushHeaders();
    drip(request.socket, path, Buffer.from(body), (b) => response.write(b), () => response.end());
    return true;
  }
  if (mode === 'slow-drip') {
    const head = [
      'HTTP/1.1 200 OK',
      ...Object.entries({ ...cors, 'Content-Type': 'application/json' }).map(([k, v]) => `${k}: ${v}`),
      `Content-Length: ${Buffer.byteLength(body)}`,
    ].join('\r\n');
    const socket = request.socket;
    drip(socket, path, Buffer.from(`${head}\r\n\r\n${body}`), (b) => socket.write(b), () => {});
    return true;
  }
  if (mode === 'huge') {
    response.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
    flood(response, path, '{"version":"0.0.1","pad":"', '"}');
    return true;
  }
  return false;
}

const server = createServer((request, response) => {
  const chunks = [];
  request.on('data', (chunk) => chunks.push(chunk));
  request.on('end', () => {
    const body = Buffer.concat(chunks).toString('utf8');
    const origin = request.headers.origin ?? '';
    appendFileSync(
      logFile,
      `${JSON.stringify({
        method: request.method,
        path: request.url,
        origin,
        type: request.headers['content-type'] ?? '',
        preflight: request.headers['access-control-request-method'] ?? '',
        body,
      })}\n`,
    );
    const cors = origin === PAGE_ORIGIN ? { 'Access-Control-Allow-Origin': PAGE_ORIGIN, Vary: 'Origin' } : {};
    if (request.method === 'GET' && request.url === '/site/version.json') {
      if (answerSlowly(request, response, cors, JSON.stringify(VERSION))) return;
      response.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
      response.end(JSON.stringify(VERSION));
    } else if (request.method === 'OPTIONS' && request.url === RECORDS) {
      response.writeHead(204, {
        ...cors,
        'Access-Control-Allow-Methods': 'POST',
        'Access-Control-Allow-Headers': 'Content-Type',
        'Access-Control-Max-Age': '0',
      });
      response.end();
    } else if (request.method === 'POST' && request.url === RECORDS) {
      if (answerSlowly(request, response, cors, '{"id":"r1"}')) return;
      response.writeHead(200, { ...cors, 'Content-Type': 'application/json' });
      response.end('{"id":"r1"}');
    } else {
      response.writeHead(404, cors);
      response.end();
    }
  });
});
server.on('error', (err) => {
  console.error(`deploy_server: ${err.message}`);
  process.exit(1);
});
server.listen(Number(port), '127.0.0.1', () => console.log('listening'));
