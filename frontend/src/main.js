import './style.css';
document.querySelector('#app').innerHTML = '<span class="material-symbols">calendar_month</span>';
