// A browser's side of a service worker, faked under Node for the page's worker
// (web/sw.js, as the build writes it), which runs unchanged in a node:vm
// context of its own: its caches, a host on a network that fails the ways a
// real one does, the tabs of its origin, its registration, and a clock that
// moves only when a test moves it, so that 4 s cost nothing.
'use strict';
const { webcrypto } = require('node:crypto');
const { ReadableStream } = require('node:stream/web');
const vm = require('node:vm');

// Every timer of the world's workers, and the time they read.
class Clock {
  constructor() {
    this.now = 0;
    this.timers = new Map();
    this.next = 1;
    const clock = this;
    this.Date = class extends Date {
      static now() {
        return clock.now;
      }
    };
    this.setTimeout = (callback, ms = 0, ...args) => {
      this.timers.set(this.next, { at: this.now + ms, run: () => callback(...args) });
      return this.next++;
    };
    this.clearTimeout = (id) => this.timers.delete(id);
  }

  // Runs, in order, the timers due within `ms` from now.
  advance(ms) {
    const end = this.now + ms;
    for (;;) {
      const due = [...this.timers].filter(([, timer]) => timer.at <= end).sort((a, b) => a[1].at - b[1].at)[0];
      if (!due) break;
      this.timers.delete(due[0]);
      this.now = due[1].at;
      due[1].run();
    }
    this.now = end;
  }
}

// One cache: copies of what was put, read back as new responses each time.
class Cache {
  constructor() {
    this.entries = new Map();
  }

  async put(request, response) {
    const url = typeof request === 'string' ? request : request.url;
    const body = await response.arrayBuffer();
    this.entries.set(url, { body, status: response.status, headers: [...response.headers] });
  }

  async match(request) {
    const entry = this.entries.get(typeof request === 'string' ? request : request.url);
    return entry && new Response(entry.body.slice(0), { status: entry.status, headers: entry.headers });
  }

  async delete(request) {
    return this.entries.delete(typeof request === 'string' ? request : request.url);
  }
}

// The origin's caches, as CacheStorage: open() makes the cache it is asked
// for, as a browser's does, so a test sees a lookup that made one.
class Caches {
  constructor() {
    this.stores = new Map();
  }

  async open(name) {
    if (!this.stores.has(name)) this.stores.set(name, new Cache());
    return this.stores.get(name);
  }

  async has(name) {
    return this.stores.has(name);
  }

  async delete(name) {
    return this.stores.delete(name);
  }

  async keys() {
    return [...this.stores.keys()];
  }

  async match(request, { cacheName } = {}) {
    for (const [name, cache] of this.stores) {
      if (cacheName !== undefined && name !== cacheName) continue;
      const found = await cache.match(request);
      if (found) return found;
    }
    return undefined;
  }
}

const abortError = () => new DOMException('The operation was aborted.', 'AbortError');

// The host of the scope `scope` on a network. `files` maps a file's name to
// { body, headers }; `how` maps a name to how the host fails it:
//   a number   that status, no body
//   'refused'  the connection fails, as a host that is down does (`down`: all)
//   'silent'   no answer at all
//   'stalled'  the headers and the body's first byte, and then nothing
// Each request is recorded in `requests` with its name (the folder as
// index.html), cache mode and whether its asker gave it up.
class Host {
  constructor(scope, files) {
    this.scope = scope;
    this.files = files;
    this.how = {};
    this.down = false;
    this.requests = [];
    this.fetch = this.fetch.bind(this);
  }

  async fetch(input, init = {}) {
    const request = typeof input === 'string' ? new Request(input) : input;
    const signal = init.signal || null;
    const url = new URL(request.url);
    const name = url.pathname.slice(new URL(this.scope).pathname.length) || 'index.html';
    const asked = { name, url: request.url, cache: request.cache, aborted: false };
    this.requests.push(asked);
    if (signal) {
      if (signal.aborted) throw abortError();
      signal.addEventListener('abort', () => { asked.aborted = true; });
    }
    const how = this.down ? 'refused' : this.how[name];
    const file = this.files[name];
    if (how === 'refused') throw new TypeError('Failed to fetch');
    if (how === 'silent') {
      return new Promise((resolve, reject) => {
        if (signal) signal.addEventListener('abort', () => reject(abortError()));
      });
    }
    if (typeof how === 'number') return new Response(null, { status: how });
    if (!file) return new Response(null, { status: 404 });
    if (how === 'stalled') {
      const body = new ReadableStream({
        start(controller) {
          controller.enqueue(new Uint8Array(file.body.subarray(0, 1)));
          if (signal) signal.addEventListener('abort', () => controller.error(abortError()));
        },
      });
      return new Response(body, { headers: file.headers });
    }
    return new Response(new Uint8Array(file.body), { headers: file.headers });
  }
}

// A window of the origin, as clients.matchAll() lists it; it keeps what it
// is told.
class Tab {
  constructor(id, url) {
    this.id = id;
    this.url = url;
    this.type = 'window';
    this.messages = [];
  }

  postMessage(data) {
    this.messages.push(data);
  }
}

// MessageChannel, delivering as a browser does: later, not in the call.
class MessageChannel {
  constructor() {
    const port = () => ({
      onmessage: null,
      postMessage(data) {
        const other = this.other;
        setImmediate(() => other.onmessage && other.onmessage({ data }));
      },
    });
    this.port1 = port();
    this.port2 = port();
    this.port1.other = this.port2;
    this.port2.other = this.port1;
  }
}

// An event of the worker's, dispatched as the browser does: its listeners
// run now, and it may be extended (waitUntil) while anything it waits for is
// pending. `response` is what respondWith() was given, or undefined if the
// worker left the request to the browser; `done` resolves, once everything
// the event waits for has settled, to what was rejected.
function dispatch(listeners, type, properties) {
  const waited = [];
  let pending = 0;
  let dispatching = true;
  let response;
  const track = (promise) => {
    const settled = Promise.resolve(promise).then(() => undefined, (error) => error);
    ++pending;
    waited.push(settled.finally(() => --pending));
  };
  const event = {
    ...properties,
    waitUntil(promise) {
      if (!dispatching && pending === 0) throw new DOMException('the event has ended', 'InvalidStateError');
      track(promise);
    },
    respondWith(promise) {
      if (!dispatching) throw new DOMException('respondWith after the event', 'InvalidStateError');
      if (response) throw new DOMException('respondWith twice', 'InvalidStateError');
      response = Promise.resolve(promise);
      track(response);
    },
  };
  for (const listener of listeners[type] || []) listener(event);
  dispatching = false;
  const done = (async () => {
    const failures = [];
    for (let seen = 0; seen < waited.length; ++seen) {
      const failure = await waited[seen];
      if (failure !== undefined) failures.push(failure);
    }
    return failures;
  })();
  return { response, done };
}

// One worker of `source` in `world`, with the registration's `scope`: what it
// logged as warnings, and how often it asked to take over.
function startWorker(world, source) {
  const listeners = {};
  const worker = { warnings: [], skipped: 0 };
  const context = {
    addEventListener(type, listener) {
      (listeners[type] = listeners[type] || []).push(listener);
    },
    registration: world.registration,
    clients: world.clients,
    caches: world.caches,
    fetch: world.host.fetch,
    location: new URL('sw.js', world.scope),
    skipWaiting: async () => {
      ++worker.skipped;
    },
    console: {
      log: () => {},
      warn: (...words) => worker.warnings.push(words.join(' ')),
      error: (...words) => worker.warnings.push(words.join(' ')),
    },
    crypto: webcrypto,
    setTimeout: world.clock.setTimeout,
    clearTimeout: world.clock.clearTimeout,
    Date: world.clock.Date,
    MessageChannel,
    AbortController,
    DOMException,
    Headers,
    Request,
    Response,
    URL,
  };
  context.self = context;
  vm.createContext(context);
  vm.runInContext(source, context, { filename: 'sw.js' });
  worker.dispatch = (type, properties = {}) => dispatch(listeners, type, properties);
  // The worker as its registration names it to others (ServiceWorker).
  worker.handle = {
    postMessage(data, transfer = []) {
      if (worker.redundant) throw new DOMException('the worker is redundant', 'InvalidStateError');
      setImmediate(() => worker.dispatch('message', { data, ports: transfer, source: worker.handle }));
    },
  };
  return worker;
}

// A scope of one origin: its host, caches, tabs and registration, to which
// workers of the page's script are added.
class World {
  constructor(scope, files) {
    this.scope = scope;
    this.clock = new Clock();
    this.caches = new Caches();
    this.host = new Host(scope, files);
    this.tabs = [];
    const tabs = this.tabs;
    this.clients = {
      matchAll: async () => [...tabs],
      get: async (id) => tabs.find((tab) => tab.id === id),
    };
    this.updates = [];
    this.registration = {
      scope,
      installing: null,
      waiting: null,
      active: null,
      update: async () => {
        this.updates.push(this.clock.now);
        if (this.updateFails) throw new TypeError(this.updateFails);
      },
    };
  }

  worker(source) {
    return startWorker(this, source);
  }

  openTab(id, address = '') {
    const tab = new Tab(id, new URL(address, this.scope).href);
    this.tabs.push(tab);
    return tab;
  }

  closeTab(id) {
    this.tabs.splice(this.tabs.findIndex((tab) => tab.id === id), 1);
  }
}

// A request as a tab's navigation makes it, which a page cannot construct.
function navigation(url) {
  const request = new Request(url);
  Object.defineProperty(request, 'mode', { value: 'navigate' });
  return request;
}

// Lets what is under way without a timer (promises, digests, messages) go
// as far as it goes.
async function settle() {
  for (let i = 0; i < 20; ++i) await new Promise((resolve) => setImmediate(resolve));
}

module.exports = { World, navigation, settle };
