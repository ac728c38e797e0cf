import { ref } from 'vue';
import { defineStore } from 'pinia';
import { StoreHandle } from '../host/StoreHandle.js';

export const useSettingsStore = defineStore('Settings', () => {
  const ready = ref(false);
  const darkColorScheme = ref(null);

  const store = new StoreHandle('settings.json');
  // A failed read is left to surface on the console; the frame then never shows.
  store.get('darkColorScheme').then((value) => {
    darkColorScheme.value = value
      ? value
      : window.matchMedia('(prefers-color-scheme: dark)').matches;
    ready.value = true;
  });

  return { ready, darkColorScheme };
});
