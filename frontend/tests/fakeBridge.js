// A stand-in for the host's bridge: records every call (arguments as the host
// would receive them, serialised at call time) and answers from a table.
import { EXPECTED_FAILURE } from './expectedFailure.js';

export const failure = (text) => `${text} ${EXPECTED_FAILURE}`;

const defaults = {
  'plugin:store|load': () => 7,
  'plugin:store|get': () => [null, false],
  'plugin:store|entries': () => [],
  'plugin:store|set': () => null,
  'plugin:store|delete': () => true,
  'plugin:path|resolve_directory': () => '/data/org.brondaxe.velquist',
  'plugin:path|join': ({ paths }) => paths.join('/'),
  'plugin:fs|mkdir': () => null,
  'plugin:fs|write_file': () => null,
  'plugin:fs|remove': () => null,
  'plugin:opener|open_path': () => null,
  'plugin:updater|check': () => null,
  'plugin:updater|download_and_install': () => null,
  'plugin:app|name': () => 'velquist',
  'plugin:app|version': () => '0.1.9',
};

const isBytes = (value) => value instanceof ArrayBuffer || ArrayBuffer.isView(value);

export function installBridge(answers = {}) {
  let nextChannel = 1;
  const channels = [];

  class Channel {
    constructor(onmessage) {
      this.id = nextChannel++;
      this.onmessage = onmessage;
      channels.push(this);
    }
    toJSON() {
      return `__CHANNEL__:${this.id}`;
    }
  }

  const bridge = {
    calls: [],
    channels,
    answers: { ...defaults, ...answers },
    Channel,
    invoke(cmd, args = {}, options = {}) {
      bridge.calls.push({
        cmd,
        args: isBytes(args) ? args : JSON.parse(JSON.stringify(args)),
        options,
      });
      const answer = bridge.answers[cmd];
      if (!answer) return Promise.reject(`unknown command ${cmd}`);
      try {
        return Promise.resolve(answer(args, options));
      } catch (error) {
        return Promise.reject(error);
      }
    },
    commands(prefix = '') {
      return bridge.calls.map((call) => call.cmd).filter((cmd) => cmd.startsWith(prefix));
    },
    callsOf(cmd) {
      return bridge.calls.filter((call) => call.cmd === cmd).map((call) => call.args);
    },
  };
  window.__HOST_BRIDGE__ = bridge;
  return bridge;
}

// Lets every pending answer and the work chained on it run.
export async function settle(rounds = 30) {
  for (let i = 0; i < rounds; i++) await Promise.resolve();
}

// Answers the key-value store commands from in-memory files: { 'tasks.json': { key: value } }.
export function storeFiles(files) {
  const paths = Object.keys(files);
  const file = (rid) => files[paths[rid - 1]] ?? {};
  return {
    'plugin:store|load': ({ path }) => paths.indexOf(path) + 1 || 99,
    'plugin:store|entries': ({ rid }) => Object.entries(file(rid)),
    'plugin:store|get': ({ rid, key }) =>
      key in file(rid) ? [file(rid)[key], true] : [null, false],
  };
}

// The system's colour scheme, for the one query the Settings store should ask; any other
// query throws, so a store that asks the wrong question fails the test instead of reading false.
export function installColorScheme(dark) {
  window.matchMedia = (query) => {
    if (query !== '(prefers-color-scheme: dark)') throw new Error(`unexpected media query ${query}`);
    return { media: query, matches: typeof dark === 'function' ? dark() : dark };
  };
}

export const task = (uuid, members = {}) => ({
  uuid,
  date: '2026-01-12',
  content: '',
  subject: '',
  done: false,
  attachments: {},
  ...members,
});
