import { computed, ref } from 'vue';
import { defineStore } from 'pinia';
import { StoreHandle } from '../host/StoreHandle.js';
import { attachmentFiles } from '../attachmentFiles.js';
import DateHelper from '../DateHelper.js';
import { isRecord } from './records.js';

// Only a damaged store file holds a task whose date reads as no day; such a task
// belongs to no week (an empty text would otherwise read as the current instant).
export function readableDay(date) {
  if (typeof date !== 'string' || !date) return null;
  const day = new DateHelper(date);
  return Number.isNaN(day.date.getTime()) ? null : day;
}

// The key of the day a task is listed under: readableDay(date).toInputDate(), or null.
export function dayKeyOf(date) {
  if (typeof date !== 'string' || !date) return null;
  return DateHelper.utcDayKey(date);
}

export const useTasksStore = defineStore('Tasks', () => {
  const tasks = ref(new Map());
  const store = new StoreHandle('tasks.json');

  // The task under `id`; a type error, as for an unknown task, when the map holds none there or
  // holds something that is not a record.
  function taskRecord(id) {
    const task = tasks.value.get(id);
    if (!isRecord(task)) throw new TypeError(`no task ${id}`);
    return task;
  }

  function edit(id, changes) {
    let task = tasks.value.get(id);
    if (!isRecord(task)) {
      // Throws on an unreadable date before anything is created.
      const date = new DateHelper(changes.date).toInputDate();
      tasks.value.set(id, {
        uuid: id,
        date,
        content: '',
        subject: '',
        done: false,
        attachments: {},
      });
      task = tasks.value.get(id);
    }
    Object.assign(task, changes);
    store.set(id, task);
  }

  function add(changes) {
    edit(crypto.randomUUID(), changes);
  }

  async function attach(id, file) {
    const attachment = { uuid: crypto.randomUUID(), name: file.name, type: file.type };
    await attachmentFiles.write(attachment, file);
    const task = taskRecord(id);
    // A map that is not an object holds no attachment that could be shown or kept.
    if (!isRecord(task.attachments)) task.attachments = {};
    task.attachments[attachment.uuid] = attachment;
    store.set(id, task);
  }

  function detach(id, attachmentId) {
    const task = taskRecord(id);
    const attachments = task.attachments;
    if (isRecord(attachments)) {
      // Only a record names the copy to remove.
      if (isRecord(attachments[attachmentId])) attachmentFiles.rm(attachments[attachmentId]);
      delete attachments[attachmentId];
    }
    store.set(id, task);
  }

  function remove(id) {
    const task = taskRecord(id);
    if (isRecord(task.attachments)) {
      for (const attachmentId of Object.keys(task.attachments)) detach(id, attachmentId);
    }
    tasks.value.delete(id);
    store.delete(id);
  }

  function getByRangeDates(from, to) {
    const found = new Map();
    for (const [id, task] of tasks.value) {
      if (isRecord(task) && readableDay(task.date)?.isInRange(from, to)) found.set(id, task);
    }
    return found;
  }

  // The tasks by the key of their day, each day in the order of the tasks, and apart those
  // whose date reads as no day. Only the dates are read, so typing in a task or ticking it
  // leaves this standing; and the store outlives the views, so a view drawn again finds it
  // made instead of reading the date of every task once more.
  const byDay = computed(() => {
    const days = new Map();
    const undated = [];
    for (const task of tasks.value.values()) {
      if (!isRecord(task)) continue;
      const key = dayKeyOf(task.date);
      if (key === null) undated.push(task);
      else if (days.has(key)) days.get(key).push(task);
      else days.set(key, [task]);
    }
    return { days, undated };
  });

  store.entries().then((entries) => {
    tasks.value = new Map(entries);
  });

  return { tasks, byDay, add, edit, attach, detach, remove, getByRangeDates };
});
