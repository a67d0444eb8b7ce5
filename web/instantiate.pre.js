// The WebAssembly is inside this file (SINGLE_FILE): compile it from there,
// without fetching its data: address, which the page's policy forbids (no
// request of any kind).
Module['instantiateWasm'] = function (info, receiveInstance) {
  WebAssembly.instantiate(getBinary(wasmBinaryFile), info).then(function (output) {
    receiveInstance(output.instance, output.module);
  }, function (e) {
    err('cannot compile the WebAssembly: ' + e);
    readyPromiseReject(e);
  });
  return {};
};
