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

// The service worker keeps one build of the page's files for a visit without
// a network, and lets a browser install the page as an app. Without it (a
// browser that has none, or a page opened from a file) the page works as
// before, online. A new build that it has fetched whole waits until this page
// has all its files, the wasm included, which it has once the runtime starts:
// only then is it told that it may answer the next visit (see sw.js).
if ('serviceWorker' in navigator && window.isSecureContext) {
  (function () {
    var workers = navigator.serviceWorker;
    var notKept = function (reason) {
      console.warn('Velmora is not kept for use offline: ' + reason);
    };
    workers.addEventListener('message', function (event) {
      if (event.data && event.data.velmoraNotKept) notKept(event.data.velmoraNotKept);
    });
    workers.startMessages();
    var loaded = new Promise(function (resolve) {
      var before = Module.onRuntimeInitialized;
      Module.onRuntimeInitialized = function () {
        if (before) before();
        resolve();
      };
    });
    var offer = function (worker) {
      loaded.then(function () { worker.postMessage('velmora-loaded'); });
    };
    var watch = function (worker) {
      worker.addEventListener('statechange', function () {
        if (worker.state === 'installed') offer(worker);
      });
    };
    workers.register('sw.js').then(function (registration) {
      if (registration.waiting) offer(registration.waiting);
      if (registration.installing) watch(registration.installing);
      registration.addEventListener('updatefound', function () { watch(registration.installing); });
      // Is there a new build? Browsers ask on their own only now and then.
      // Without a network, or from a failing host, the kept build goes on.
      if (registration.active) registration.update().catch(function () {});
    }, function (error) {
      notKept('its service worker was not registered (' + error + ')');
    });
  })();
}
