import './style.css';
import { createApp } from 'vue';
import { createPinia } from 'pinia';
import App from './components/App.vue';
import Icon from './components/Icon.vue';
import IconAction from './components/IconAction.vue';
import { router } from './router.js';
import { autoUpdate } from './update.js';
import { keepModifiedClicksInPage } from './ownLinks.js';

keepModifiedClicksInPage();

// Nothing of the interface exists until the update at launch is over.
await autoUpdate();
const app = createApp(App);
const pinia = createPinia();
app.use(pinia);
app.use(router);
app.component('Icon', Icon);
app.component('IconAction', IconAction);
app.mount('#app');
