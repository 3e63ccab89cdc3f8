// The recorder's capture node, run on the audio thread (recorder.js loads it with
// audioWorklet.addModule, served with the page like its other scripts, as the page's policy asks).
// Each block goes to the page with its place on the audio clock (frames since the context
// started), so a take holds exactly what was heard between Record and Stop, however late the
// blocks arrive on a busy page.
registerProcessor('nubbo-capture', class extends AudioWorkletProcessor {
  process(inputs) {
    var channel = inputs[0] && inputs[0][0];
    if (channel) this.port.postMessage({ frame: currentFrame, samples: channel.slice(0) });
    return true;
  }
});
