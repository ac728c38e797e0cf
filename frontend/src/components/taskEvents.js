// What the views do with a task editor's events: all of them go to the Tasks store.
export function taskEvents(tasks, uuid) {
  return {
    edit: (copy) => tasks.edit(copy.uuid, copy),
    remove: () => tasks.remove(uuid),
    attach: (file) => tasks.attach(uuid, file),
    detach: (attachment) => tasks.detach(uuid, attachment),
  };
}
