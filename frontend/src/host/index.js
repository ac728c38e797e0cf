export { invoke, Channel } from './invoke.js';
export { Resource } from './Resource.js';
export { StoreHandle } from './StoreHandle.js';
