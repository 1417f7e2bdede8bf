// What the program needs of its page: the canvas it draws on, and a place for
// the one line it writes when an SDL call fails, which the visitor reads on the
// page as well as in the console.
'use strict';

var Module = {
  canvas: document.getElementById('canvas'),
  print: function (text) {
    console.log(text);
    document.getElementById('status').textContent += text + '\n';
  },
  printErr: function (text) {
    console.warn(text);
  },
};

// The service worker keeps the page's files for a visit without a network,
// and lets a browser install the page as an app. Without it (a browser that
// has none, or a page opened from a file) the page works as before, online.
if ('serviceWorker' in navigator && window.isSecureContext) {
  navigator.serviceWorker.register('sw.js').catch(function () {});
}
