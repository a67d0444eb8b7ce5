// The module's calls from node: a bitmap to a picture file, that file back
// to a bitmap, and a picture's format told from its first bytes.
// node --no-experimental-fetch smoke_test.js BUILD/pixloom_core.js SOURCE_ROOT
'use strict';
const assert = require('assert');
const fs = require('fs');
const path = require('path');

const [modulePath, root] = process.argv.slice(2);

function call(core, fn, bytes, ...args) {
  const ptr = core._pixloom_input(bytes.length);
  core.HEAPU8.set(bytes, ptr);
  const strings = [];
  const cargs = args.map((a) => {
    if (typeof a !== 'string') return a;
    const n = core.lengthBytesUTF8(a) + 1;
    const p = core._malloc(n);
    core.stringToUTF8(a, p, n);
    strings.push(p);
    return p;
  });
  const outcome = core['_pixloom_' + fn](...cargs);
  strings.forEach((p) => core._free(p));
  const messages = [];
  for (let i = 0; i < core._pixloom_message_count(); ++i)
    messages.push(core.UTF8ToString(core._pixloom_message_text(i)));
  const outputs = [];
  for (let i = 0; i < core._pixloom_output_count(); ++i) {
    const data = core._pixloom_output_data(i);
    outputs.push({
      name: core.UTF8ToString(core._pixloom_output_name(i)),
      bytes: Buffer.from(core.HEAPU8.subarray(data, data + core._pixloom_output_size(i))),
    });
  }
  return {outcome, messages, outputs, question: core.UTF8ToString(core._pixloom_question())};
}

function setClock(core) {
  const text = (s) => {
    const n = core.lengthBytesUTF8(s) + 1;
    const p = core._malloc(n);
    core.stringToUTF8(s, p, n);
    return p;
  };
  core._pixloom_set_clock(2026, 12, 16, 18, 3, 23, 0, text('12/16/26'), text('18:03:23'), 46);
}

require(path.resolve(modulePath))().then((core) => {
  setClock(core);
  const sample = fs.readFileSync(path.join(root, 'examples/pixloom-sample.bmp'));
  const cat = call(core, 'to_cat', sample, 'pixloom-sample.bmp', 3, 0, 0, 'Creator: unknown.', 0);
  assert.deepStrictEqual(cat.messages, []);
  assert.strictEqual(cat.outputs.length, 1);
  assert.strictEqual(cat.outputs[0].name, 'pixloom-sample.Cat');
  const text = cat.outputs[0].bytes.toString('latin1');
  assert.ok(text.includes('Data Name:Picture3\r\n'), 'memory 3 named');
  assert.ok(text.includes('12/16/26 18:03:23\r\n'), 'the clock handed in');

  const back = call(core, 'to_bmp', cat.outputs[0].bytes, 'pixloom-sample.Cat');
  assert.strictEqual(back.outputs.length, 1);
  assert.strictEqual(back.outputs[0].name, 'pixloom-sample.bmp');
  assert.strictEqual(back.outputs[0].bytes.length, 24630);

  const refused = call(core, 'to_cat', Buffer.from('not a bitmap'), 'x.bmp', 1, 0, 0, '', 0);
  assert.strictEqual(refused.outputs.length, 0);
  assert.strictEqual(refused.messages.length, 1);

  assert.strictEqual(call(core, 'picture_format', Buffer.from('\x89PNG\r\n\x1a\n', 'latin1')).outputs[0].name, 'PNG');
  const none = call(core, 'picture_format', Buffer.from('hello, world'));
  assert.strictEqual(none.outputs.length, 0);
  assert.strictEqual(none.messages.length, 1);
  console.log('web smoke: ok');
}).catch((e) => {
  console.error(e);
  process.exit(1);
});
