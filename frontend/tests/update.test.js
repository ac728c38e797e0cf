import { afterEach, beforeEach, describe, expect, it, vi } from 'vitest';
import { installBridge, settle } from './fakeBridge.js';
import { autoUpdate, checkUpdate, Update } from '../src/update.js';

let bridge;
let log;

const offer = {
  rid: 42,
  currentVersion: '0.1.9',
  version: '0.2.0',
  date: '2026-01-12T10:00:00Z',
  body: 'notes',
  rawJson: { version: '0.2.0' },
};

beforeEach(() => {
  bridge = installBridge();
  log = vi.spyOn(console, 'log').mockImplementation(() => {});
});

afterEach(() => {
  vi.useRealTimers();
  vi.restoreAllMocks();
});

// Plays the given progress messages on the download's channel, then answers.
function download(messages, outcome) {
  bridge.answers['plugin:updater|check'] = () => offer;
  bridge.answers['plugin:updater|download_and_install'] = ({ onEvent }) => {
    messages.forEach((message) => onEvent.onmessage(message));
    return outcome();
  };
}

const started = (contentLength) => ({ event: 'Started', data: { contentLength } });
const progress = (chunkLength) => ({ event: 'Progress', data: { chunkLength } });
const finished = { event: 'Finished' };

describe('autoUpdate', () => {
  it('logs the start and that there is nothing to do', async () => {
    await autoUpdate();
    expect(log.mock.calls).toEqual([
      ['Auto-update: running in a production environment'],
      ['Auto-update: No update to perform'],
    ]);
    expect(bridge.calls).toEqual([{ cmd: 'plugin:updater|check', args: {}, options: {} }]);
  });

  it('logs a failed check with the error as a second argument', async () => {
    bridge.answers['plugin:updater|check'] = () => Promise.reject('error sending request');
    await autoUpdate();
    expect(log.mock.calls[1]).toEqual(['Auto-update: Updater error:', 'error sending request']);
    expect(bridge.commands()).toEqual(['plugin:updater|check']);
  });

  it('downloads an offer and logs its progress in order', async () => {
    download(
      [started(9000), progress(4000), progress(4000), { event: 'Other' }, progress(1000), finished],
      () => Promise.reject('The signature verification failed'),
    );
    await autoUpdate();
    const [found] = log.mock.calls.filter(([text]) => text === 'Auto-update: Found update: ');
    expect(found[1]).toBeInstanceOf(Update);
    expect(found[1]).toMatchObject({ rid: 42, version: '0.2.0', currentVersion: '0.1.9' });
    expect(log.mock.calls.slice(2)).toEqual([
      ['started downloading 9000 bytes'],
      ['downloaded 4000 from 9000'],
      ['downloaded 8000 from 9000'],
      ['downloaded 9000 from 9000'],
      ['download finished'],
      ['Auto-update: Error during the update process: ', 'The signature verification failed'],
    ]);
    expect(bridge.calls[1]).toEqual({
      cmd: 'plugin:updater|download_and_install',
      args: { onEvent: '__CHANNEL__:1', rid: 42 },
      options: {},
    });
  });

  it('writes null for a download without a content length', async () => {
    download([started(null), progress(10), finished], () => Promise.reject('failed'));
    await autoUpdate();
    expect(log.mock.calls.slice(2, 4)).toEqual([
      ['started downloading null bytes'],
      ['downloaded 10 from null'],
    ]);
  });

  it('gives up a check that has not answered after 15 seconds', async () => {
    vi.useFakeTimers();
    bridge.answers['plugin:updater|check'] = () => new Promise(() => {});
    let done = false;
    autoUpdate().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(14999);
    expect(done).toBe(false);
    await vi.advanceTimersByTimeAsync(1);
    expect(done).toBe(true);
    const [text, error] = log.mock.calls[1];
    expect(text).toBe('Auto-update: Updater error:');
    expect(String(error)).toMatch(/timed out/);
    expect(vi.getTimerCount()).toBe(0);
  });

  it('does not bound a download that has started', async () => {
    vi.useFakeTimers();
    download([], () => new Promise(() => {}));
    let done = false;
    autoUpdate().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(60000);
    expect(done).toBe(false);
  });
});

describe('checkUpdate', () => {
  it.each([
    ['no update', () => null, 'à jour', ['Check update: No update to perform']],
    ['an offer', () => offer, '0.2.0', ['Check update: Found update: ', expect.any(Update)]],
    ['a failure', () => Promise.reject('boom'), 'aucune', ['Check update: Updater error:', 'boom']],
  ])('gives its result for %s', async (_, answer, version, line) => {
    bridge.answers['plugin:updater|check'] = answer;
    expect(await checkUpdate()).toEqual({ version });
    expect(log.mock.calls).toEqual([line]);
  });

  it('waits for a slow check without a bound', async () => {
    vi.useFakeTimers();
    bridge.answers['plugin:updater|check'] = () => new Promise(() => {});
    let done = false;
    checkUpdate().then(() => (done = true));
    await vi.advanceTimersByTimeAsync(60000);
    await settle();
    expect(done).toBe(false);
  });
});
