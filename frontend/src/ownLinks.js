// The router leaves a click on one of the page's own links alone when a modifier key is held,
// and the web view would then load the address as a new document: the whole front end, its
// update at launch and an attachment still being copied would start again or be lost. Such a
// click leaves the page as it is. Links elsewhere (web, mail, telephone) keep their own handling.
export function keepModifiedClicksInPage(target = window) {
  target.addEventListener('click', (event) => {
    if (event.defaultPrevented || event.button !== 0) return;
    if (!(event.ctrlKey || event.shiftKey || event.metaKey || event.altKey)) return;
    const link = event.composedPath().find((node) => node.nodeName?.toUpperCase() === 'A');
    if (link && isOwnAddress(link.href)) event.preventDefault();
  });
}

function isOwnAddress(href) {
  if (typeof href !== 'string' || !href) return false;
  try {
    const url = new URL(href);
    return url.protocol === window.location.protocol && url.host === window.location.host;
  } catch {
    return false;
  }
}
