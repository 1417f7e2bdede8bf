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
