import { computed, markRaw, ref } from 'vue';
import { defineStore } from 'pinia';
import { StoreHandle } from '../host/StoreHandle.js';
import { isRecord } from './records.js';

export const defaultSubjects = [
  { color: '#00b24d', name: 'Histoire-géographie' },
  { color: '#005525', name: 'Éducation civique' },
  { color: '#026a7a', name: 'Éducation musicale' },
  { color: '#8d5b00', name: 'Physique-chimie' },
  { color: '#aca600', name: 'Éducation physique' },
  { color: '#830ece', name: 'Langues vivantes' },
  { color: '#c31a93', name: 'Français' },
  { color: '#bf7c03', name: 'Sciences de la vie' },
  { color: '#008da2', name: 'Arts plastiques' },
  { color: '#b90033', name: 'Mathématiques' },
  { color: '#65001c', name: 'Technologie' },
  { color: '#000000', name: 'Divers' },
];

export const useSubjectsStore = defineStore('subjects', () => {
  const subjects = ref(new Map());
  const store = new StoreHandle('subjects.json');

  // The subjects that the pages show, as [identifier, record] pairs in map order.
  const records = computed(() => [...subjects.value].filter(([, subject]) => isRecord(subject)));

  // The first subject of each name. Every task row looks its colour up at every draw, and a
  // scan of the subjects per row made a long list slow to draw.
  const firstByName = computed(() => {
    const found = new Map();
    for (const [, subject] of records.value) {
      if (!found.has(subject.name)) found.set(subject.name, subject);
    }
    return found;
  });

  // The choices of a task row's subject select, made once for every row: a row walking the
  // subjects itself read each of them, and each of their members, through the store's
  // reactivity. Raw, so that the rows iterate plain records.
  const options = computed(() =>
    markRaw(
      records.value.map(([id, subject]) => ({
        id,
        name: subject.name,
        style: { backgroundColor: subject.color },
      })),
    ),
  );

  // A Map finds NaN among its keys, where === never matches it.
  function getByName(name) {
    return Number.isNaN(name) ? undefined : firstByName.value.get(name);
  }

  function edit(id, subject) {
    subjects.value.set(id, subject);
    store.set(id, { name: subject.name, color: subject.color, index: subject.index });
  }

  function add(subject) {
    edit(crypto.randomUUID(), subject);
  }

  function remove(id) {
    subjects.value.delete(id);
    store.delete(id);
  }

  // A file that holds only damaged records is not empty: it is kept as it is, and not seeded.
  store.entries().then((entries) => {
    if (entries.length) subjects.value = new Map(entries);
    else defaultSubjects.forEach(add);
  });

  return { subjects, records, options, getByName, add, edit, remove };
});
