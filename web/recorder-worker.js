// Builds the family voice away from the page's thread: fitting 28 clips takes seconds, and the
// game and the recorder screen stay alive meanwhile. Given { takes: [{ samples: Int16Array,
// rate }, ...] } in clip order, answers { bytes: ArrayBuffer }, or { refusal, clip } with the
// packer's refusal ({ problem, clip, ... }) for the page to word, or { error, clip: -1 } when the
// packer could not be loaded.
importScripts('voxpack.js');

var ready = createVoxPack();

// The packer's first refusal of its last add or finish, or null.
function firstRefusal(packer) {
  var list = JSON.parse(packer.UTF8ToString(packer._vox_pack_refusals()));
  return list.length > 0 ? list[0] : null;
}

function addTake(packer, clip, take) {
  var count = take.samples.length;
  var pointer = packer._malloc(Math.max(1, count) * 4);
  if (!pointer) return { problem: 'no-memory', clip: clip };
  try {
    var floats = new Float32Array(packer.HEAPU8.buffer, pointer, count);
    for (var i = 0; i < count; i++) floats[i] = take.samples[i] / 32768;
    return packer._vox_pack_add(clip, pointer, count, take.rate) === 0 ? null : firstRefusal(packer);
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
        postMessage({ refusal: reason, clip: clip });
        return;
      }
    }
    var size = packer._vox_pack_finish();
    if (size <= 0) {
      var refused = firstRefusal(packer);
      postMessage({ refusal: refused, clip: refused ? refused.clip : -1 });
      return;
    }
    var pointer = packer._vox_pack_result();
    var bytes = packer.HEAPU8.slice(pointer, pointer + size).buffer;
    postMessage({ bytes: bytes }, [bytes]);
  }, function (error) {
    postMessage({ error: 'the voice packer did not load (' + error + ')', clip: -1 });
  });
};
