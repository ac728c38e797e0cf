import { invoke } from './invoke.js';

// An object the host keeps for the page under a number.
export class Resource {
  constructor(rid) {
    this.rid = rid;
  }

  close() {
    return invoke('plugin:resources|close', { rid: this.rid });
  }
}
