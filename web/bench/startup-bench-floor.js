// The floor page's fetch of the game's two data files into the program's file system. Asked for
// as soon as the program's script runs, side by side with the compiling of its WebAssembly (as the
// game asks for its files side by side with its script); written into the file system ahead of
// main.
var floorFiles = Promise.all(['NUBBO123.SHP', 'NUBBO123.VOX'].map(function (name) {
  return fetch('data/' + name).then(function (response) {
    if (!response.ok) throw new Error(name + ': HTTP ' + response.status);
    return response.arrayBuffer();
  }).then(function (bytes) { return { name: name, bytes: bytes }; });
}));
Module['preRun'] = [function () {
  addRunDependency('data');
  floorFiles.then(function (files) {
    FS.mkdir('/data');
    files.forEach(function (file) { FS.writeFile('/data/' + file.name, new Uint8Array(file.bytes)); });
    removeRunDependency('data');
  }, function (error) {
    console.error('floor: ' + error.message);  // main then paints red
    removeRunDependency('data');
  });
}];
