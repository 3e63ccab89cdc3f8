// The floor page's fetch of the game's two data files into the program's file system, asked for
// as the program's script starts, ahead of main.
Module['preRun'] = [function () {
  addRunDependency('data');
  Promise.all(['NUBBO123.SHP', 'NUBBO123.VOX'].map(function (name) {
    return fetch('data/' + name).then(function (response) { return response.arrayBuffer(); })
        .then(function (bytes) { return { name: name, bytes: bytes }; });
  })).then(function (files) {
    FS.mkdir('/data');
    files.forEach(function (file) { FS.writeFile('/data/' + file.name, new Uint8Array(file.bytes)); });
    removeRunDependency('data');
  });
}];
