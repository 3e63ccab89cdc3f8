// Builds the family voice away from the page's thread: fitting 28 clips takes seconds, and the
// game and the recorder screen stay alive meanwhile. Given { takes: [{ samples: Int16Array,
// rate }, ...] } in clip order, answers { bytes: ArrayBuffer } or { error, clip } (clip -1 when
// the fault is not one clip's).
importScripts('voxpack.js');

var ready = createVoxPack();

function addTake(packer, clip, take) {
  var count = take.samples.length;
  var pointer = packer._malloc(Math.max(1, count) * 4);
  if (!pointer) return 'there is not enough memory for this recording';
  try {
    var floats = new Float32Array(packer.HEAPU8.buffer, pointer, count);
    for (var i = 0; i < count; i++) floats[i] = take.samples[i] / 32768;
    return packer._vox_pack_add(clip, pointer, count, take.rate) === 0 ? null
                                                                       : packer.UTF8ToString(packer._vox_pack_error()).replace(/^clip\d+\.wav: /, '');
  } finally {
    packer._free(pointer);
  }
}

onmessage = function (event) {
  var takes = event.data.takes;
  ready.then(function (packer) {
    packer._vox_pack_clear();
    for (var clip = 0; clip < takes.length; clip++) {
      var reason = addTake(packer, clip, takes[clip]);
      if (reason) {
        postMessage({ error: reason, clip: clip });
        return;
      }
    }
    var size = packer._vox_pack_finish();
    if (size <= 0) {
      postMessage({ error: packer.UTF8ToString(packer._vox_pack_error()), clip: -1 });
      return;
    }
    var pointer = packer._vox_pack_result();
    var bytes = packer.HEAPU8.slice(pointer, pointer + size).buffer;
    postMessage({ bytes: bytes }, [bytes]);
  }, function (error) {
    postMessage({ error: 'the voice packer did not load (' + error + ')', clip: -1 });
  });
};
