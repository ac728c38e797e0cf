import { createRouter, createWebHistory } from 'vue-router';
import Calendar from './components/Calendar.vue';
import Tasklist from './components/Tasklist.vue';
import Settings from './components/Settings.vue';

export const routes = [
  { path: '/', redirect: '/Calendar' },
  { path: '/Calendar', name: 'Calendar', component: Calendar },
  { path: '/Tasks', name: 'Tasks', component: Tasklist },
  { path: '/Settings', name: 'Settings', component: Settings },
];

export const router = createRouter({ history: createWebHistory(), routes });
