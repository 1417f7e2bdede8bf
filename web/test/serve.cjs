// A static server for a built page, bound to 127.0.0.1 on a free port (or on
// `port`), for the page's tests and the frame-rate benchmark. Resolves to the
// server. Its `host` field says how it behaves, and may be changed while it
// runs, as a failing or unusual host would:
//   noFolder   the folder's own URL (`/`) is not found: only index.html is
//   status     { file: code }: those files answer with that status, no body
//   refuse     [files]: the connection of a request for one is reset
//   silent     [files], or true for every file: a request is never answered
//   stall      [files]: a request for one gets its headers and the first half
//              of its body, and the rest only when release() is called
//   slow       { file: ms }: a request for one is answered that much later
//   headers    { name: value }: sent with every file, beside those a plain
//              static host sends (Last-Modified and ETag, which it answers
//              with 304 when asked, and no Cache-Control), as
//              `{ 'Cache-Control': 'max-age=600' }` for GitHub Pages' own
// `requests` lists the files asked for, in order (the folder as '');
// `abandoned`, the silent requests whose asker gave up and closed the
// connection, in order, each with the milliseconds it was held open.
'use strict';
const fs = require('node:fs');
const http = require('node:http');
const path = require('node:path');

const TYPES = {
  '.html': 'text/html', '.css': 'text/css', '.js': 'text/javascript', '.wasm': 'application/wasm',
  '.png': 'image/png', '.webmanifest': 'application/manifest+json',
};

function serve(folder, { port = 0, ...host } = {}) {
  const root = path.resolve(folder);
  const server = http.createServer((request, response) => {
    const asked = new URL(request.url, 'http://127.0.0.1').pathname.slice(1);
    server.requests.push(asked);
    // A delayed request is answered as the host was when it arrived.
    const host = server.host;
    const { slow = {} } = host;
    if (!slow[asked]) {
      answer(request, response, host);
      return;
    }
    const timer = setTimeout(() => answer(request, response, host), slow[asked]);
    response.on('close', () => clearTimeout(timer));
  });
  const answer = (request, response, host) => {
    const pathname = new URL(request.url, 'http://127.0.0.1').pathname;
    const asked = pathname.slice(1);
    const { noFolder, status = {}, refuse = [], silent = [], stall = [], headers = {} } = host;
    if (silent === true || silent.includes(asked)) {
      const start = Date.now();
      response.on('close', () => server.abandoned.push({ asked, ms: Date.now() - start }));
      return;
    }
    if (refuse.includes(asked)) {
      request.socket.destroy();
      return;
    }
    if (status[asked]) {
      response.writeHead(status[asked]).end();
      return;
    }
    const name = noFolder ? pathname : pathname.replace(/\/$/, '/index.html');
    const file = path.join(root, path.normalize(name));
    if (!file.startsWith(root) || !fs.existsSync(file) || !fs.statSync(file).isFile()) {
      response.writeHead(404).end();
      return;
    }
    const stat = fs.statSync(file);
    const tag = `"${stat.size.toString(16)}-${stat.mtimeMs.toString(16)}"`;
    const modified = new Date(Math.floor(stat.mtimeMs / 1000) * 1000);
    const plain = { 'Last-Modified': modified.toUTCString(), ETag: tag, ...headers };
    const since = Date.parse(request.headers['if-modified-since'] || '');
    if (request.headers['if-none-match'] === tag || (!request.headers['if-none-match'] && since >= modified)) {
      response.writeHead(304, plain).end();
      return;
    }
    response.writeHead(200, { 'Content-Type': TYPES[path.extname(file)] || 'application/octet-stream', ...plain });
    if (stall.includes(asked)) {
      const bytes = fs.readFileSync(file);
      const half = Math.floor(bytes.length / 2);
      response.write(bytes.subarray(0, half));
      server.stalled.push(() => response.end(bytes.subarray(half)));
      return;
    }
    fs.createReadStream(file).pipe(response);
  };
  server.host = host;
  server.stalled = [];
  server.release = () => server.stalled.splice(0).forEach((finish) => finish());
  server.requests = [];
  server.abandoned = [];
  return new Promise((resolve) => server.listen(port, '127.0.0.1', () => resolve(server)));
}

module.exports = { serve };
