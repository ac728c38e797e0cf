import { invoke } from './invoke.js';

// One store file of the host's key-value service. The load is sent by the first
// operation and its outcome kept for good: a failed load fails every operation alike.
export class StoreHandle {
  #path;
  #loading = null;

  constructor(path) {
    this.#path = path;
  }

  #rid() {
    this.#loading ??= invoke('plugin:store|load', { path: this.#path });
    return this.#loading;
  }

  async get(key) {
    const rid = await this.#rid();
    const [value, exists] = await invoke('plugin:store|get', { rid, key });
    return exists ? value : undefined;
  }

  async set(key, value) {
    const rid = await this.#rid();
    await invoke('plugin:store|set', { rid, key, value });
  }

  async delete(key) {
    const rid = await this.#rid();
    return invoke('plugin:store|delete', { rid, key });
  }

  async entries() {
    const rid = await this.#rid();
    return invoke('plugin:store|entries', { rid });
  }
}
