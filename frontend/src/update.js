import { invoke, Channel } from './host/invoke.js';
import { Resource } from './host/Resource.js';

// A stalled update endpoint must not keep the window empty for good; only the
// check is bounded, a download that has started runs to its end.
export const LAUNCH_CHECK_LIMIT_MS = 15000;

export class Update extends Resource {
  constructor({ rid, currentVersion, version, date, body, rawJson }) {
    super(rid);
    this.currentVersion = currentVersion;
    this.version = version;
    this.date = date;
    this.body = body;
    this.rawJson = rawJson;
  }
}

async function check() {
  const answer = await invoke('plugin:updater|check', {});
  return answer ? new Update(answer) : null;
}

function bounded(promise, ms) {
  let timer;
  const limit = new Promise((_, reject) => {
    timer = setTimeout(
      () => reject(new Error(`the update check timed out after ${ms / 1000} seconds`)),
      ms,
    );
  });
  return Promise.race([promise, limit]).finally(() => clearTimeout(timer));
}

export async function autoUpdate() {
  console.log('Auto-update: running in a production environment');
  let update;
  try {
    update = await bounded(check(), LAUNCH_CHECK_LIMIT_MS);
  } catch (error) {
    console.log('Auto-update: Updater error:', error);
    return;
  }
  if (!update) {
    console.log('Auto-update: No update to perform');
    return;
  }
  console.log('Auto-update: Found update: ', update);

  let downloaded = 0;
  let contentLength = 0;
  const onEvent = new Channel((message) => {
    switch (message.event) {
      case 'Started':
        contentLength = message.data.contentLength;
        console.log('started downloading ' + message.data.contentLength + ' bytes');
        break;
      case 'Progress':
        downloaded += message.data.chunkLength;
        console.log('downloaded ' + downloaded + ' from ' + contentLength);
        break;
      case 'Finished':
        console.log('download finished');
        break;
    }
  });
  try {
    // On success the host ends the process: nothing after this runs.
    await invoke('plugin:updater|download_and_install', { onEvent, rid: update.rid });
  } catch (error) {
    console.log('Auto-update: Error during the update process: ', error);
  }
}

export async function checkUpdate() {
  const result = {};
  let update;
  try {
    update = await check();
  } catch (error) {
    console.log('Check update: Updater error:', error);
    result.version = 'aucune';
    return result;
  }
  if (update) {
    console.log('Check update: Found update: ', update);
    result.version = update.version;
  } else {
    console.log('Check update: No update to perform');
    result.version = 'à jour';
  }
  return result;
}
