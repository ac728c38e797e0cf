// The page end of the host bridge. Injected at document start, before the page's own scripts;
// the host replaces the key placeholder with this process's bridge key.
(function () {
  'use strict';
  if (window.__HOST_BRIDGE__) return;

  const KEY = '@BRIDGE_KEY@';
  const ENDPOINT = 'bridge://localhost/';
  const RETRY_MS = 50;
  // A bigger byte body goes in parts of this size, one request each, the last one being the
  // call: the web view keeps two copies of a request body in the host while it hands it over.
  const PART_BYTES = 8 * 1024 * 1024;
  // Bodies in parts at once; the others wait their turn here. The host refuses parts of more
  // than a few at once, and the pupil may pick many files together.
  const PARTED_AT_ONCE = 2;

  const callbacks = new Map();

  // Drawn in batches: one trip to the random source per 256 ids instead of one per id.
  const idBuffer = new Uint32Array(256);
  let nextId = idBuffer.length;

  function randomId() {
    if (nextId === idBuffer.length) {
      window.crypto.getRandomValues(idBuffer);
      nextId = 0;
    }
    return idBuffer[nextId++];
  }

  // once: the callback removes itself the first time it runs.
  function transformCallback(fn, once = false) {
    let id;
    do id = randomId();
    while (callbacks.has(id));
    callbacks.set(id, once
      ? (payload) => { callbacks.delete(id); return fn && fn(payload); }
      : (payload) => fn && fn(payload));
    return id;
  }

  function unregisterCallback(id) {
    callbacks.delete(id);
  }

  function runCallback(id, payload) {
    const fn = callbacks.get(id);
    if (!fn) {
      console.warn(`[host bridge] no callback with id ${id}; the message is dropped`);
      return;
    }
    fn(payload);
  }

  // Ordered messages from a host command. The host numbers them from 0 and ends with
  // {index: count, end: true}; they may arrive in any order.
  class Channel {
    #onmessage = () => {};
    #next = 0;
    #held = new Map();
    #end = null;

    constructor(onmessage) {
      Object.defineProperty(this, 'id', {
        value: transformCallback((raw) => this.#receive(raw)),
        enumerable: true,
      });
      if (onmessage) this.#onmessage = onmessage;
    }

    get onmessage() {
      return this.#onmessage;
    }

    set onmessage(fn) {
      this.#onmessage = fn;
    }

    #receive(raw) {
      const index = raw.index;
      if (raw.end) {
        this.#end = index;
      } else if (index === this.#next) {
        this.#deliver(raw.message);
        while (this.#held.has(this.#next)) {
          const message = this.#held.get(this.#next);
          this.#held.delete(this.#next);
          this.#deliver(message);
        }
      } else if (index > this.#next) {
        this.#held.set(index, raw.message);
      }
      if (this.#end !== null && this.#next >= this.#end) unregisterCallback(this.id);
    }

    #deliver(message) {
      this.#next += 1;
      this.#onmessage(message);
    }

    toJSON() {
      return `__CHANNEL__:${this.id}`;
    }
  }

  // Maps become objects, bytes inside arguments become arrays of numbers; toJSON hooks
  // (channels) have already run when the replacer sees a value.
  function replacer(_key, value) {
    if (value instanceof Map) return Object.fromEntries(value);
    if (value instanceof Uint8Array) return Array.from(value);
    if (value instanceof ArrayBuffer) return Array.from(new Uint8Array(value));
    return value;
  }

  function isBytes(value) {
    return value instanceof ArrayBuffer || ArrayBuffer.isView(value);
  }

  function ready() {
    return typeof window.fetch === 'function';
  }

  const queue = [];
  let retryTimer = null;

  function flushQueue() {
    retryTimer = null;
    if (!ready()) {
      retryTimer = setTimeout(flushQueue, RETRY_MS);
      return;
    }
    for (const request of queue.splice(0)) send(request);
  }

  function readAnswer(response) {
    const type = response.headers.get('Content-Type') || '';
    if (type.includes('application/json')) return response.text().then(parseJson);
    if (type.includes('text/plain')) return response.text();
    return response.arrayBuffer();
  }

  function parseJson(text) {
    return JSON.parse(text);
  }

  async function send(request) {
    if (!ready()) {
      queue.push(request);
      if (retryTimer === null) retryTimer = setTimeout(flushQueue, RETRY_MS);
      return;
    }
    const { cmd, callback, error, body, contentType, headers } = request;
    const own = {
      'Content-Type': contentType,
      'X-Bridge-Callback': String(callback),
      'X-Bridge-Error': String(error),
      'X-Bridge-Key': KEY,
    };
    // A Headers object costs a native call per header; only per-call headers need one, so
    // that the bridge's own headers replace theirs whatever their case.
    let allHeaders = own;
    if (headers) {
      allHeaders = new Headers(headers);
      for (const name in own) allHeaders.set(name, own[name]);
    }
    try {
      const url = ENDPOINT + encodeURIComponent(cmd);
      const parted = isBytes(body) && body.byteLength > PART_BYTES;
      let response;
      if (parted) await partedTurn();
      try {
        let last = { body, headers: allHeaders };
        if (parted) {
          last = await sendLeadingParts(url, body, allHeaders);
          if (last.refused) {
            await failPart(last.refused, cmd, error);
            return;
          }
        }
        response = await window.fetch(url, {
          method: 'POST',
          body: last.body,
          headers: last.headers,
        });
      } finally {
        if (parted) partedDone();
      }
      const status = response.headers.get('X-Bridge-Status');
      if (status !== 'ok' && status !== 'error') {
        runCallback(error, `bridge request for ${cmd} failed with HTTP status ${response.status}`);
        return;
      }
      const value = await readAnswer(response);
      runCallback(status === 'ok' ? callback : error, value);
    } catch (e) {
      runCallback(error, String(e && e.message ? e.message : e));
    }
  }

  let partedRunning = 0;
  const partedWaiting = [];

  async function partedTurn() {
    if (partedRunning < PARTED_AT_ONCE) {
      partedRunning += 1;
      return;
    }
    await new Promise((resolve) => partedWaiting.push(resolve));
  }

  // The turn passes straight to the next body waiting, if any.
  function partedDone() {
    const next = partedWaiting.shift();
    if (next) next();
    else partedRunning -= 1;
  }

  // Every part of a big byte body but the last, one after the other. Gives the last part with
  // its headers, or the answer to a part the host did not take.
  async function sendLeadingParts(url, body, headers) {
    const bytes = new Uint8Array(ArrayBuffer.isView(body) ? body.buffer : body,
      body.byteOffset || 0, body.byteLength);
    const upload = randomId();
    const partHeaders = (at) => {
      const h = new Headers(headers);
      h.set('X-Bridge-Body', `${upload} ${at} ${bytes.length}`);
      return h;
    };
    let at = 0;
    for (; at + PART_BYTES < bytes.length; at += PART_BYTES) {
      const taken = await window.fetch(url, {
        method: 'POST',
        body: bytes.subarray(at, at + PART_BYTES),
        headers: partHeaders(at),
      });
      if (taken.headers.get('X-Bridge-Status') !== 'part') return { refused: taken };
    }
    return { body: bytes.subarray(at), headers: partHeaders(at) };
  }

  // The call fails with the host's error text, or with the HTTP status when there is none.
  async function failPart(response, cmd, error) {
    if (response.headers.get('X-Bridge-Status') === 'error') {
      runCallback(error, await readAnswer(response));
      return;
    }
    runCallback(error, `bridge request for ${cmd} failed with HTTP status ${response.status}`);
  }

  function invoke(cmd, args = {}, options = {}) {
    return new Promise((resolve, reject) => {
      const callback = transformCallback((value) => {
        unregisterCallback(error);
        resolve(value);
      }, true);
      const error = transformCallback((value) => {
        unregisterCallback(callback);
        reject(value);
      }, true);
      let body;
      let contentType;
      try {
        if (isBytes(args)) {
          body = args;
          contentType = 'application/octet-stream';
        } else {
          body = JSON.stringify(args, replacer);
          contentType = 'application/json';
        }
      } catch (e) {
        unregisterCallback(callback);
        unregisterCallback(error);
        reject(String(e && e.message ? e.message : e));
        return;
      }
      send({ cmd, callback, error, body, contentType, headers: options && options.headers });
    });
  }

  // Host events: the page's handlers by event name; the host only sends names listened to.
  const listeners = new Map();

  async function listen(event, handler) {
    const id = transformCallback(handler);
    if (!listeners.has(event)) listeners.set(event, new Set());
    listeners.get(event).add(id);
    try {
      await invoke('plugin:event|listen', { event, handler: id });
    } catch (e) {
      forget(event, id);
      throw e;
    }
    return () => unlisten(event, id);
  }

  function forget(event, id) {
    const ids = listeners.get(event);
    if (ids) {
      ids.delete(id);
      if (ids.size === 0) listeners.delete(event);
    }
    unregisterCallback(id);
  }

  function unlisten(event, id) {
    const known = listeners.has(event) && listeners.get(event).has(id);
    forget(event, id);
    if (!known) return Promise.resolve();
    return invoke('plugin:event|unlisten', { event, eventId: id });
  }

  function deliverEvent(event, payload) {
    const ids = listeners.get(event);
    if (!ids) return;
    for (const id of [...ids]) runCallback(id, { event, id, payload });
  }

  const bridge = Object.freeze({
    invoke,
    transformCallback,
    unregisterCallback,
    Channel,
    listen,
    __deliver: runCallback,
    __event: deliverEvent,
  });

  Object.defineProperty(window, '__HOST_BRIDGE__', {
    value: bridge,
    writable: false,
    configurable: false,
    enumerable: false,
  });
})();
