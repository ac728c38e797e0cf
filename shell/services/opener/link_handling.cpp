/*
 * Installs one click listener on the page window that sends chosen links to the host instead of
 * letting the page follow them. It acts only on a plain left click that nothing has already
 * handled. It takes the nearest anchor in the event's composed path, so links inside shadow trees
 * are found too. The link must open a new window (target _blank, or Ctrl or Shift held) and use
 * one of the listed schemes. The listener then cancels navigation and calls
 * 'plugin:opener|open_url'. Any failure, synchronous or in the returned promise, is swallowed.
 */
#include "shell/services/opener/link_handling.h"

namespace services {

// The test of this script reads it straight out of this file, between the raw-string markers.
const std::string& link_handling_script() {
    // The string is built once, on the first call, and every caller gets a reference to that same
    // string. The function wrapper keeps the script's variables out of the page's globals.
    static const std::string script = R"js(
(function () {
  var schemes = ['http:', 'https:', 'mailto:', 'tel:'];
  function isNode(n) {
    return typeof Node !== 'undefined' && n instanceof Node;
  }
  window.addEventListener('click', function (event) {
    if (event.defaultPrevented || event.button !== 0 || event.metaKey || event.altKey) return;
    var path = typeof event.composedPath === 'function' ? event.composedPath() : [];
    var anchor = null;
    for (var i = 0; i < path.length; i++) {
      var n = path[i];
      if (isNode(n) && typeof n.nodeName === 'string' && n.nodeName.toUpperCase() === 'A') {
        anchor = n;
        break;
      }
    }
    if (!anchor || !anchor.href) return;
    if (anchor.target !== '_blank' && !event.ctrlKey && !event.shiftKey) return;
    var url;
    try {
      url = new URL(anchor.href);
    } catch (e) {
      return;
    }
    if (schemes.indexOf(url.protocol) === -1) return;
    event.preventDefault();
    try {
      var answer = window.__HOST_BRIDGE__.invoke('plugin:opener|open_url', { url: url.toString() });
      if (answer && typeof answer.catch === 'function') answer.catch(function () {});
    } catch (e) {
      // The link stays unopened; there is nobody to tell.
    }
  });
})();
)js";
    return script;
}

}  // namespace services
