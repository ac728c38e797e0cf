import { invoke } from './host/invoke.js';

// AppData: every path below is relative to the per-user application data directory.
const APP_DATA = 14;

const join = (...paths) => invoke('plugin:path|join', { paths });

const removeDirectory = (path) =>
  invoke('plugin:fs|remove', { path, options: { baseDir: APP_DATA, recursive: true } });

const isFolderName = (name) =>
  typeof name === 'string' && name !== '.' && name !== '..' && /^[^/\\:]+$/.test(name);

// Each attachment's copy lives alone in attachments/<uuid>/<name>, so equal names never collide.
export const attachmentFiles = {
  async getPath(attachment) {
    const root = await invoke('plugin:path|resolve_directory', { directory: APP_DATA });
    return join(root, 'attachments', attachment.uuid, attachment.name);
  },

  async write(attachment, file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    const directory = await join('attachments', attachment.uuid);
    const path = await join(directory, attachment.name);
    await invoke('plugin:fs|mkdir', {
      path: directory,
      options: { baseDir: APP_DATA, recursive: true },
    });
    try {
      await invoke('plugin:fs|write_file', bytes, {
        headers: {
          path: encodeURIComponent(path),
          options: JSON.stringify({ baseDir: APP_DATA }),
        },
      });
    } catch (error) {
      // A failed copy must not leave a record pointing at a partial file, nor the file itself.
      console.error(error);
      removeDirectory(directory);
      throw error;
    }
  },

  // Settles once the removal is sent; its outcome is not waited for. An identifier that is no
  // single folder name can only come from a damaged record: "", "." or ".." would name the
  // attachments folder or the data folder itself, so nothing is removed for it.
  async rm(attachment) {
    if (!isFolderName(attachment.uuid)) return;
    removeDirectory(await join('attachments', attachment.uuid));
  },
};
