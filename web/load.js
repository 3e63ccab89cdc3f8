// The first of the page's start-up scripts (web/make/join-scripts.mjs puts them into start.js), run
// from the head before any style sheet, which would hold it back until it has loaded.
// The game's own files are asked for at once, side by side with its script (index.js), not
// after that script has run; page.js, inside it, takes them over. Until the game starts, the
// loading screen's bar counts their bytes, so a slow connection shows how far it has come.
// Scripts run: the loading screen's note that they were refused stays hidden.
document.documentElement.classList.add('scripted');
var NubboLoad = (function () {
  var DATA_FILES = ['NUBBO123.SHP', 'NUBBO123.VOX', 'DRV/CT-VOICE.DRV'];  // in data/
  var files = ['index.wasm'].concat(DATA_FILES.map(function (name) { return 'data/' + name; }));
  var loaded = 0;
  var expected = 0;
  var sized = 0;      // responses whose size is known
  var unsized = false;

  // A script refused later (index.js under a policy stricter than the page's, say) is named on the
  // loading screen too; after the start the game's own screen stays.
  document.addEventListener('securitypolicyviolation', function (event) {
    if (String(event.effectiveDirective || event.violatedDirective).indexOf('script-src') !== 0) return;
    if (document.body && !document.body.classList.contains('started')) {
      document.documentElement.classList.remove('scripted');
    }
  });

  function show() {
    var bar = document.getElementById('loading-bar');  // none while the page is still being read
    if (!bar || document.body.classList.contains('started') || document.body.classList.contains('ended')) return;
    if (unsized || sized < files.length) {
      // Sizes unknown: the bar moves on as bytes arrive, never reaching its end.
      bar.value = 1 - 1 / (1 + loaded / (300 * 1024));
    } else {
      bar.value = Math.min(1, loaded / expected);
    }
  }
  // The response with a body that counts its bytes as they arrive.
  function counted(response) {
    if (!response.ok) throw new Error(response.url + ': HTTP ' + response.status);
    var size = Number(response.headers.get('Content-Length'));
    if (size > 0 && !response.headers.get('Content-Encoding')) {
      expected += size;
      sized++;
    } else {
      unsized = true;  // a compressed or streamed body: its length on the wire is not its size
    }
    if (!response.body || typeof ReadableStream !== 'function') return response;
    var reader = response.body.getReader();
    var body = new ReadableStream({
      start: function (controller) {
        (function pump() {
          reader.read().then(function (step) {
            if (step.done) {
              controller.close();
              return;
            }
            loaded += step.value.byteLength;
            controller.enqueue(step.value);
            pump();
            show();
          }, function (error) { controller.error(error); });
        })();
      }
    });
    return new Response(body, { status: response.status, statusText: response.statusText,
                                headers: response.headers });
  }
  var requests = files.map(function (file) {
    return fetch(file, { credentials: 'same-origin' }).then(counted);
  });
  // The program's WebAssembly is compiled (off the main thread) as it arrives, not once
  // index.js has been read and run: page.js only instantiates the compiled module.
  var program = requests[0].then(function (response) {
    var type = response.headers.get('Content-Type') || '';
    if (typeof WebAssembly.compileStreaming === 'function' && type.indexOf('application/wasm') === 0) {
      return WebAssembly.compileStreaming(response);
    }
    return response.arrayBuffer().then(function (bytes) { return WebAssembly.compile(bytes); });
  });
  program.catch(function () {});  // reported by page.js, which takes it over
  return {
    program: program,
    // [{ name, bytes }] once all are in: the files of the game's folder.
    data: Promise.all(requests.slice(1).map(function (request, i) {
      return request.then(function (response) { return response.arrayBuffer(); })
          .then(function (bytes) { return { name: DATA_FILES[i], bytes: bytes }; });
    }))
  };
})();
