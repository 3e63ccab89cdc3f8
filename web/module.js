// The program's settings (index.js reads them as it starts), and the service worker.
var Module = {
  print: function (text) { console.log(text); if (window.NubboPage) NubboPage.print(text); },
  printErr: function (text) { console.warn(text); },
  preRun: [function () {
    document.body.classList.add('started');
    document.getElementById('text').textContent = '';
  }]
};
// Offline play: once the game's files are in, a service worker (sw.js) keeps this build for the
// next visits. From a file: address or in a browser without service workers the page simply
// runs without one, as it does when registering fails. It is registered once the menu is on
// the screen: installing fetches every file again, which must not compete with the start. Inside
// another page's frame (a school's platform, Kolibri's sandbox) the page runs without one.
if ('serviceWorker' in navigator && /^https?:$/.test(location.protocol) && window.self === window.top) {
  Module.preRun.push(function () {
    NubboPage.afterFirstFrame(function () {
      navigator.serviceWorker.register('sw.js').catch(function () {});
    });
  });
}
// Whether the browser keeps the family's voice and record for good is asked once the game shows.
Module.preRun.push(function () {
  NubboPage.afterFirstFrame(function () {
    if (window.NubboStorage) NubboStorage.atStart();
  });
});
