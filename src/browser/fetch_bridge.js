// Runs in the hidden fetching page, in a world of its own (the page's scripts cannot reach it).
// The program asks for a request with qingheFetch(id, spec); the page makes it with fetch() and
// hands the answer to the program's bridge object over Qt WebChannel. qingheAbort(id) aborts
// a request still out.
(function () {
  'use strict';
  var bridge = null;
  var unsent = [];  // answers that came before the channel was connected
  var controllers = {};

  function toBase64(bytes) {
    var text = '';
    for (var i = 0; i < bytes.length; i += 0x8000) {
      text += String.fromCharCode.apply(null, bytes.subarray(i, i + 0x8000));
    }
    return btoa(text);
  }

  function fromBase64(text) {
    var raw = atob(text);
    var bytes = new Uint8Array(raw.length);
    for (var i = 0; i < raw.length; i++) bytes[i] = raw.charCodeAt(i);
    return bytes;
  }

  function answer(id, status, statusText, url, headers, body, error) {
    delete controllers[id];
    var args = [id, status, statusText, url, headers, body, document.cookie, error];
    if (bridge) {
      bridge.answer.apply(bridge, args);
    } else {
      unsent.push(args);
    }
  }

  window.qingheFetch = function (id, spec) {
    try {
      start(id, spec);
    } catch (error) {
      // A request the browser refuses to make at all (a header it will not send, a bad address).
      answer(id, 0, '', '', '', '', String((error && error.message) || error));
    }
  };

  function start(id, spec) {
    var controller = new AbortController();
    controllers[id] = controller;
    var init = {
      method: spec.method,
      headers: spec.headers,
      credentials: 'include',
      redirect: spec.redirect,
      cache: 'no-store',
      signal: controller.signal
    };
    if (spec.body !== null) init.body = fromBase64(spec.body);
    fetch(spec.url, init).then(function (response) {
      return response.arrayBuffer().then(function (buffer) {
        if (buffer.byteLength > spec.maxBytes) {
          answer(id, 0, '', response.url, '', '', 'too-large');
          return;
        }
        var headers = [];
        response.headers.forEach(function (value, name) { headers.push(name + ': ' + value); });
        answer(id, response.status, response.statusText, response.url, headers.join('\n'),
               toBase64(new Uint8Array(buffer)), '');
      });
    }).catch(function (error) {
      answer(id, 0, '', '', '', '', String((error && error.message) || error || 'fetch failed'));
    });
  }

  window.qingheAbort = function (id) {
    var controller = controllers[id];
    if (controller) controller.abort();
  };

  new QWebChannel(qt.webChannelTransport, function (channel) {
    bridge = channel.objects.qinghe;
    unsent.forEach(function (args) { bridge.answer.apply(bridge, args); });
    unsent = [];
    bridge.ready();
  });
})();
