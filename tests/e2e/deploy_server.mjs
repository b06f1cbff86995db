// A stand-in for the deployment's two services, for the end-to-end tests: the product site with
// version.json and the feedback record service. It answers cross-origin requests from the pages'
// origin only (the preflight of the JSON post included) and writes every request it gets, one JSON
// line each, to the log file. Usage: node deploy_server.mjs PORT LOG_FILE; prints "listening".
import { createServer } from 'node:http';
import { appendFileSync } from 'node:fs';

const [port, logFile] = process.argv.slice(2);
const PAGE_ORIGIN = 'nibblet://app';
const RECORDS = '/api/collections/nb_feedback/records';
const VERSION = {
  version: '9.9.9',
  updated: '2026-11-01',
  url: 'download/Nibblet-Setup.exe',
  notes: '测试版本',
};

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
