// The WebAssembly is inside this file (SINGLE_FILE): compile it from there,
// without fetching its data: address, which the page's policy forbids (no
// request of any kind).
//
// Its bytes come from the base64 text by the browser's own decoder where
// there is one (Uint8Array.fromBase64): emscripten's decodes through atob
// and a loop over every character, which held up the page's opening by
// about 30 ms of the 120 before it was ready.
Module['instantiateWasm'] = function (info, receiveInstance) {
  var bytes = typeof Uint8Array.fromBase64 == 'function' && isDataURI(wasmBinaryFile)
    ? Uint8Array.fromBase64(wasmBinaryFile.slice(dataURIPrefix.length))
    : getBinary(wasmBinaryFile);
  WebAssembly.instantiate(bytes, info).then(function (output) {
    receiveInstance(output.instance, output.module);
  }, function (e) {
    err('cannot compile the WebAssembly: ' + e);
    readyPromiseReject(e);
  });
  return {};
};
