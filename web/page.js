// The program's canvas, and its status line, where whatever stops the page is
// said in one sentence, the detail in the console: a blank page says nothing.
'use strict';

// The worker keeps the page for visits without a network (sw.js); without
// one the page runs online. Nothing waits for it: the program starts at once.
try {
  if ('serviceWorker' in navigator && window.isSecureContext) {
    navigator.serviceWorker.register('sw.js').catch(function (error) {
      console.warn('Velmora is not kept for use offline: its service worker was not registered (' + error + ')');
    });
  }
} catch (error) {
  // Firefox refuses it where the visitor blocks a site's storage.
  console.warn('Velmora is not kept for use offline: ' + error);
}

var Module = (function () {
  // The program's files, named by their content in index.html; the sentences
  // name them as the visitor knows them.
  var names = document.currentScript.dataset;
  var SCRIPT = 'velmora.js';
  var PROGRAM = 'velmora.wasm';
  // Engines with SIMD (Chrome 91, Firefox 89, Safari 16.4), less Chrome's before
  // 97, which know no 'wasm-unsafe-eval' and so refuse any WebAssembly here.
  var NEEDS = 'Chrome or Edge 97, Firefox 89 or Safari 16.4, or later';
  // A function with the program's newest features, a SIMD instruction
  // (i8x16.splat) and a non-trapping conversion (i32.trunc_sat_f32_s).
  var FEATURES = new Uint8Array([0, 97, 115, 109, 1, 0, 0, 0, 1, 4, 1, 96, 0, 0, 3, 2, 1, 0,
    10, 17, 1, 15, 0, 65, 0, 253, 15, 26, 67, 0, 0, 0, 0, 252, 0, 26, 11]);
  // A file that came but cannot be used, and what to do.
  function cannot(what) {
    return 'Velmora cannot start: ' + what + '; reloading the page fetches it again.';
  }

  // index.html's sentence, for a page whose script never came, gives way.
  var statusLine = document.getElementById('status');
  statusLine.textContent = '';
  var failed = false;
  var started = false;

  // Browsers never give up on a stalled download: after SLOW_MS without a
  // byte it is said, and taken back when the bytes move on.
  var SLOW = 'Velmora is still loading: the network is slow.';
  var SLOW_MS = 15000;
  var slowTimer = 0;
  function progress() {
    clearTimeout(slowTimer);
    if (statusLine.textContent === SLOW) statusLine.textContent = '';
    if (started || failed) return;
    slowTimer = setTimeout(function () {
      if (statusLine.textContent === '') statusLine.textContent = SLOW;
    }, SLOW_MS);
  }

  // The first failure is the one said (an SDL failure's line keeps its text);
  // each detail goes to the console with its stack, which Firefox keeps apart.
  function fail(sentence, detail) {
    var text = String(detail);
    if (detail && detail.stack) text = detail.stack.indexOf(text) === 0 ? detail.stack : text + '\n' + detail.stack;
    console.error(text);
    if (failed) return;
    failed = true;
    clearTimeout(slowTimer);
    if (statusLine.textContent === '' || statusLine.textContent === SLOW) statusLine.textContent = sentence;
  }

  // exit() after an SDL failure throws its status, which is no error; anything
  // else left uncaught stops the page, and is said.
  function uncaught(event, error, file) {
    event.preventDefault();
    if (error && error.name === 'ExitStatus') return;
    if (!started && (file || '').split('/').pop() === names.script) {
      fail(cannot('its script (' + SCRIPT + ') arrived damaged or cut short'), error);
    } else {
      fail('Velmora stopped on an unexpected error; reloading the page starts it again.', error);
    }
  }
  window.addEventListener('error', function (event) {
    uncaught(event, event.error || event.message, event.filename);
  });
  window.addEventListener('unhandledrejection', function (event) {
    uncaught(event, event.reason, '');
  });

  // A response's bytes, each piece of them counted as progress.
  function readAll(response) {
    if (!response.body || !response.body.getReader) return response.arrayBuffer();
    var reader = response.body.getReader();
    var pieces = [];
    var length = 0;
    function next() {
      return reader.read().then(function (piece) {
        if (piece.done) {
          // What follows is the compile, which no network slows.
          clearTimeout(slowTimer);
          var bytes = new Uint8Array(length);
          for (var at = 0, i = 0; i < pieces.length; at += pieces[i++].length) bytes.set(pieces[i], at);
          return bytes.buffer;
        }
        progress();
        pieces.push(piece.value);
        length += piece.value.length;
        return next();
      });
    }
    return next();
  }

  // The program, fetched and compiled here, not by the runtime, whose failures
  // are a developer's abort: here each has its sentence. Compiled whole, not
  // streamed, which needs no particular type from the host.
  function instantiate(imports, receive) {
    fetch(names.program, { credentials: 'same-origin' }).then(function (response) {
      if (!response.ok) {
        throw { sentence: cannot('the host answered ' + response.status + ' for its program (' + PROGRAM + ')'),
          detail: PROGRAM + ': HTTP ' + response.status + ' ' + response.statusText };
      }
      var type = response.headers.get('Content-Type');
      progress();
      return readAll(response).then(function (bytes) {
        var head = new Uint8Array(bytes, 0, Math.min(4, bytes.byteLength));
        if (String.fromCharCode.apply(null, head) !== '\0asm') {
          throw { sentence: cannot('the host sent something else in place of its program (' + PROGRAM + ')'),
            detail: PROGRAM + ': not WebAssembly but ' + bytes.byteLength + ' bytes of ' + type };
        }
        // Valid WebAssembly that does not compile is forbidden by the host's
        // policy; one that does not link asks for imports this runtime lacks.
        return WebAssembly.instantiate(bytes, imports).catch(function (error) {
          var forbidden = error instanceof WebAssembly.CompileError && WebAssembly.validate(bytes);
          throw { sentence: forbidden
            ? 'Velmora cannot start: the host\'s security policy forbids WebAssembly, which it is made of; ' +
              'its Content-Security-Policy needs \'wasm-unsafe-eval\'.'
            : cannot(error instanceof WebAssembly.CompileError
              ? 'its program (' + PROGRAM + ') arrived damaged or cut short'
              : 'its program (' + PROGRAM + ') does not fit its script (' + SCRIPT + ')'),
            detail: PROGRAM + ': ' + error };
        });
      });
    }).then(function (result) {
      started = true;
      progress();
      receive(result.instance, result.module);
    }, function (error) {
      // Anything not told apart above did not arrive: the network failed.
      fail(error.sentence || 'Velmora cannot start: its program (' + PROGRAM + ') did not download; ' +
        'check the connection, and reload the page.', error.detail || PROGRAM + ': ' + error);
    });
    return {};  // its exports come through receive
  }

  // The runtime is loaded only where it can run, once its failures are heard.
  if (typeof WebAssembly !== 'object' || typeof WebAssembly.validate !== 'function') {
    fail('Velmora cannot run in this browser, which has no WebAssembly or has it turned off; it needs ' +
      NEEDS + '.', 'no WebAssembly: ' + navigator.userAgent);
  } else if (!WebAssembly.validate(FEATURES)) {
    fail('Velmora cannot run in this browser, whose WebAssembly lacks SIMD; it needs ' + NEEDS + '.',
      'WebAssembly without SIMD or non-trapping conversions: ' + navigator.userAgent);
  } else {
    var script = document.createElement('script');
    script.src = names.script;
    script.async = true;
    script.onload = progress;
    script.onerror = function () {
      fail('Velmora cannot start: its script (' + SCRIPT + ') did not download; check the connection, ' +
        'and reload the page.', SCRIPT + ': the request failed');
    };
    progress();
    document.body.append(script);
  }

  // A lost WebGL context, which the program waits out (browser_present.cpp),
  // leaves the canvas blank: this says why.
  var canvas = document.getElementById('canvas');
  var LOST = 'The browser took the graphics back; the picture goes on when it returns them, or after a reload.';
  canvas.addEventListener('webglcontextlost', function () {
    if (statusLine.textContent === '') statusLine.textContent = LOST;
  });
  canvas.addEventListener('webglcontextrestored', function () {
    if (statusLine.textContent === LOST) statusLine.textContent = '';
  });

  return {
    canvas: canvas,
    print: function (text) {
      console.log(text);
      statusLine.textContent += text + '\n';
    },
    instantiateWasm: instantiate,
    onAbort: function (what) {
      fail('Velmora stopped on an internal error; reloading the page starts it again.', 'abort: ' + what);
    },
  };
})();
