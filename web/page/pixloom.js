// The page: three jobs over the core's own runs (PixloomCore, the module
// built from core/ with emscripten), and the calculator link over Web Serial.
// It decodes pictures with the browser, draws, keeps the options, offers the
// downloads and moves the link's bytes; every conversion, every transfer,
// every refusal and its text is the core's.
'use strict';
(function () {
  const Outcome = {done: 0, cancelled: 1, refused: 2, aborted: 3, failed: 4, noPicture: 5};
  const kStoreKey = 'pixloom.options';
  const $ = (id) => document.getElementById(id);

  let core = null;
  // Jobs run one after the other, in the order asked for.
  let queue = Promise.resolve();
  function enqueue(job) {
    queue = queue.then(job).catch((e) => console.error(e));
    return queue;
  }
  // Lets the page paint and answer between long steps.
  const breathe = () => new Promise((resolve) => setTimeout(resolve, 0));

  // ---- The module's calls ------------------------------------------------

  function withStrings(args, body) {
    const held = [];
    const cargs = args.map((a) => {
      if (typeof a !== 'string') return a;
      const n = core.lengthBytesUTF8(a) + 1;
      const p = core._malloc(n);
      core.stringToUTF8(a, p, n);
      held.push(p);
      return p;
    });
    try {
      return body(cargs);
    } finally {
      held.forEach((p) => core._free(p));
    }
  }

  // Calls pixloom_NAME with `bytes` as its input (or none), and gathers what
  // the call left: outcome, messages, the question asked, the outputs.
  function call(name, bytes, ...args) {
    if (bytes) {
      const at = core._pixloom_input(bytes.length);  // may grow the memory: HEAPU8 after
      core.HEAPU8.set(bytes, at);
    }
    return results(withStrings(args, (cargs) => core['_pixloom_' + name](...cargs)));
  }

  // What the last call left: its messages, the question asked, the outputs.
  function results(outcome) {
    const messages = [];
    for (let i = 0; i < core._pixloom_message_count(); ++i)
      messages.push({kind: core._pixloom_message_kind(i),
        text: core.UTF8ToString(core._pixloom_message_text(i))});
    const outputs = [];
    for (let i = 0; i < core._pixloom_output_count(); ++i) {
      const data = core._pixloom_output_data(i);
      const colours = core._pixloom_output_colours(i);
      outputs.push({
        name: core.UTF8ToString(core._pixloom_output_name(i)),
        bytes: core.HEAPU8.slice(data, data + core._pixloom_output_size(i)),
        colours: colours ? core.HEAPU8.slice(colours, colours + 8192) : null,
      });
    }
    return {outcome, messages, outputs, question: core.UTF8ToString(core._pixloom_question())};
  }

  // The browser's clock and regional formats, as the window takes the system's.
  function setClock() {
    const now = new Date();
    const date = new Intl.DateTimeFormat(undefined, {dateStyle: 'short'}).format(now);
    const time = new Intl.DateTimeFormat(undefined, {timeStyle: 'medium'}).format(now);
    const part = new Intl.NumberFormat().formatToParts(1.5).find((p) => p.type === 'decimal');
    const separator = part && part.value.charCodeAt(0) < 128 ? part.value.charCodeAt(0) : 46;
    withStrings([date, time], ([d, t]) => core._pixloom_set_clock(now.getFullYear(),
        now.getMonth() + 1, now.getDate(), now.getHours(), now.getMinutes(), now.getSeconds(),
        now.getMilliseconds(), d, t, separator));
  }

  function lookColours(look) {
    const p = core._pixloom_look(look);
    const rgb = core.HEAPU8.slice(p, p + 12);
    return [0, 1, 2, 3].map((i) => [rgb[3 * i], rgb[3 * i + 1], rgb[3 * i + 2]]);
  }

  // ---- Options, kept between visits ---------------------------------------

  function readOptions() {
    return {
      memory: Number($('memory').value),
      casio: $('palette-casio').checked,
      blackToBlue: $('black-to-blue').checked,
      creator: $('creator').value,
      fit: Number($('fit').value),
      dither: Number($('dither').value),
      look: Number($('look').value),
    };
  }

  function storeOptions() {
    try {
      localStorage.setItem(kStoreKey, JSON.stringify(readOptions()));
    } catch (e) {
      // Storage switched off: the options last for this visit only.
    }
  }

  function restoreOptions() {
    let stored = null;
    try {
      stored = JSON.parse(localStorage.getItem(kStoreKey) || 'null');
    } catch (e) {
      stored = null;
    }
    const o = stored || {};
    const pick = (value, low, high, fallback) =>
      Number.isInteger(value) && value >= low && value <= high ? value : fallback;
    // The picture memories are the choices the page was built with.
    const memories = $('memory').options;
    $('memory').value = String(pick(o.memory, Number(memories[0].value),
                                    Number(memories[memories.length - 1].value), 1));
    $('palette-casio').checked = o.casio === true;
    $('palette-windows').checked = o.casio !== true;
    $('black-to-blue').checked = o.blackToBlue === true;
    $('creator').value = typeof o.creator === 'string' ? o.creator
      : core.UTF8ToString(core._pixloom_default_creator());
    $('fit').value = String(pick(o.fit, 0, 2, 0));
    $('dither').value = String(pick(o.dither, 0, 2, 0));
    $('look').value = String(pick(o.look, 0, 1, 0));
  }

  // ---- Showing ------------------------------------------------------------

  function setState(job, state) {
    const section = $(job + '-job');
    section.dataset.state = state;
    section.setAttribute('aria-busy', state === 'busy' ? 'true' : 'false');
    const bar = $(job + '-progress');
    if (bar && state !== 'busy') bar.hidden = true;
  }

  // The job at work: what it does, with its file's name, in its message,
  // and for the import its progress, a fraction, or none while the browser
  // decodes (its decoder tells nothing until it is done).
  function working(job, text, fraction) {
    setState(job, 'busy');
    showMessage(job, text, false);
    const bar = $(job + '-progress');
    if (!bar) return;
    bar.hidden = false;
    if (fraction === undefined) bar.removeAttribute('value');
    else bar.value = fraction;
  }

  // A run's message as the window shows it; its "\r" are line breaks.
  function showMessage(job, text, refused) {
    const box = $(job + '-message');
    box.className = 'message' + (refused ? ' refused' : '');
    box.setAttribute('role', refused ? 'alert' : 'status');
    box.textContent = text.replace(/\r\n?/g, '\n');
  }

  const urls = {bitmap: [], picture: [], import: [], calculator: []};
  function clearResult(job) {
    urls[job].forEach((u) => URL.revokeObjectURL(u));
    urls[job] = [];
    $(job + '-result').replaceChildren();
  }

  function downloadLink(job, name, bytes, label, type) {
    const a = document.createElement('a');
    const url = URL.createObjectURL(new Blob([bytes], {type: type || 'application/octet-stream'}));
    urls[job].push(url);
    a.href = url;
    a.download = name;
    a.className = 'download';
    a.textContent = label || 'Download ' + name;
    return a;
  }

  function pictureCanvas(colours, look, label) {
    const canvas = document.createElement('canvas');
    canvas.width = 128;
    canvas.height = 64;
    canvas.className = 'picture';
    canvas.setAttribute('role', 'img');
    canvas.setAttribute('aria-label', label);
    const ctx = canvas.getContext('2d');
    const image = ctx.createImageData(128, 64);
    const palette = lookColours(look);
    for (let i = 0; i < 8192; ++i) {
      const c = palette[colours[i] & 3];
      image.data.set([c[0], c[1], c[2], 255], 4 * i);
    }
    ctx.putImageData(image, 0, 0);
    return canvas;
  }

  function figure(caption, ...children) {
    const f = document.createElement('figure');
    const pair = document.createElement('div');
    pair.className = 'pair';
    pair.append(...children.filter((c) => c && c.tagName === 'CANVAS' || c && c.tagName === 'IMG'));
    const cap = document.createElement('figcaption');
    cap.append(caption);
    f.append(pair, cap);
    children.filter((c) => c && c.tagName === 'A').forEach((a) => {
      const p = document.createElement('div');
      p.append(a);
      f.append(p);
    });
    return f;
  }

  // The question a run of `job` asked, in the page: Abort, Ignore, or the
  // box closed. The box gives the focus back to where it was; where that was
  // nowhere (the file was dropped, say), the job's file input takes it.
  // The calculator's "already exists" is asked the same way, with Yes and
  // No, and gives the focus to the Stop button of the transfer under way, or
  // where the transfer ended meanwhile, to Send or Connect.
  function ask(job, question, choices = ['abort', 'ignore']) {
    const dialog = $('question');
    $('question-text').textContent = question.replace(/\r\n?/g, '\n');
    for (const choice of ['abort', 'ignore', 'yes', 'no'])
      $('question-' + choice).hidden = !choices.includes(choice);
    const fallback = () => job !== 'calculator' ? job + '-file'
      : ['link-stop', 'link-send', 'link-connect'].find((id) => !$(id).disabled);
    return new Promise((resolve) => {
      const done = () => {
        dialog.removeEventListener('close', done);
        const at = document.activeElement;
        const back = fallback();
        // A button disabled meanwhile loses the focus as the page next
        // renders: it counts as lost already.
        if ((!at || at === document.body || at.disabled || dialog.contains(at)) && back)
          $(back).focus();
        resolve(dialog.returnValue || 'closed');
      };
      dialog.returnValue = '';
      dialog.addEventListener('close', done);
      dialog.showModal();
      $('question-' + choices[0]).focus();
    });
  }

  // ---- Bitmap to picture file ---------------------------------------------

  let bitmap = null;  // {name, bytes, ignore}

  async function takeBitmap(file) {
    const limit = core._pixloom_bitmap_limit();
    // The run refuses a larger file from its size: no more is read.
    const bytes = new Uint8Array(await file.slice(0, limit + 1).arrayBuffer());
    bitmap = {name: file.name, bytes, ignore: false};
    await convertBitmap();
  }

  async function convertBitmap() {
    if (!bitmap) return;
    setState('bitmap', 'busy');
    const o = readOptions();
    setClock();
    const r = call('to_cat', bitmap.bytes, bitmap.name, o.memory, o.casio ? 1 : 0,
        o.blackToBlue ? 1 : 0, o.creator, bitmap.ignore ? 1 : 0);
    if (r.outcome === Outcome.aborted && r.question) {
      setState('bitmap', 'asking');
      const answer = await ask('bitmap', r.question);
      // Only Abort stops the run, as in the window.
      if (answer !== 'abort') {
        bitmap.ignore = true;
        return convertBitmap();
      }
      bitmap = null;
      clearResult('bitmap');
      showMessage('bitmap', '', false);
      setState('bitmap', 'aborted');
      return;
    }
    clearResult('bitmap');
    if (r.outcome !== Outcome.done || r.outputs.length === 0) {
      showMessage('bitmap', r.messages.map((m) => m.text).join('\n'), true);
      offerToSend('bitmap', null);
      bitmap = null;
      setState('bitmap', 'refused');
      return;
    }
    const out = r.outputs[0];
    const img = document.createElement('img');
    const url = URL.createObjectURL(new Blob([bitmap.bytes], {type: 'image/bmp'}));
    urls.bitmap.push(url);
    img.src = url;
    img.className = 'picture';
    img.alt = 'The bitmap ' + bitmap.name;
    $('bitmap-result').append(figure(bitmap.name + ' as picture ' + o.memory, img,
        downloadLink('bitmap', out.name, out.bytes)));
    offerToSend('bitmap', out);
    showMessage('bitmap', out.name + ' is ready: picture memory ' + o.memory + '.', false);
    setState('bitmap', 'done');
  }

  // ---- Picture file or backup to bitmaps ----------------------------------

  async function takePicture(file) {
    const bytes = new Uint8Array(await file.arrayBuffer());
    await breathe();
    const r = call('to_bmp', bytes, file.name);
    clearResult('picture');
    offerToSend('picture', r.messages.length > 0 ? null : {name: file.name, bytes});
    if (r.messages.length > 0) {
      showMessage('picture', r.messages.map((m) => m.text).join('\n'), true);
      setState('picture', 'refused');
      return;
    }
    const result = $('picture-result');
    const downloads = document.createElement('div');
    downloads.className = 'downloads';
    if (r.outputs.length > 1) {
      const base = file.name.replace(/\.[^./\\]*$/, '');
      downloads.append(downloadLink('picture', base + '.zip', makeZip(r.outputs),
          'Download all ' + r.outputs.length + ' bitmaps (ZIP)', 'application/zip'));
      result.append(downloads);
    }
    r.outputs.forEach((out, i) => {
      const what = r.outputs.length === 1 ? out.name : 'Picture ' + (i + 1) + ': ' + out.name;
      result.append(figure(what,
          pictureCanvas(out.colours, 0, what + ', in the bitmap\'s colours'),
          pictureCanvas(out.colours, 1, what + ', in the calculator\'s look'),
          downloadLink('picture', out.name, out.bytes)));
    });
    showMessage('picture', r.outputs.length + (r.outputs.length === 1 ? ' bitmap' : ' bitmaps') +
        ' from ' + file.name + '.', false);
    setState('picture', 'done');
  }

  // A ZIP archive of the files, stored without compression.
  const crcTable = (() => {
    const t = new Uint32Array(256);
    for (let n = 0; n < 256; ++n) {
      let c = n;
      for (let k = 0; k < 8; ++k) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1;
      t[n] = c >>> 0;
    }
    return t;
  })();
  function crc32(bytes) {
    let c = 0xffffffff;
    for (let i = 0; i < bytes.length; ++i) c = crcTable[(c ^ bytes[i]) & 0xff] ^ (c >>> 8);
    return (c ^ 0xffffffff) >>> 0;
  }
  function makeZip(files) {
    const now = new Date();
    const time = (now.getHours() << 11) | (now.getMinutes() << 5) | (now.getSeconds() >> 1);
    const date = ((now.getFullYear() - 1980) << 9) | ((now.getMonth() + 1) << 5) | now.getDate();
    const encoder = new TextEncoder();
    const parts = [];
    const central = [];
    let offset = 0;
    for (const f of files) {
      const name = encoder.encode(f.name);
      const crc = crc32(f.bytes);
      const local = new DataView(new ArrayBuffer(30));
      local.setUint32(0, 0x04034b50, true);
      local.setUint16(4, 20, true);
      local.setUint16(6, 0x0800, true);  // names in UTF-8
      local.setUint16(8, 0, true);  // stored
      local.setUint16(10, time, true);
      local.setUint16(12, date, true);
      local.setUint32(14, crc, true);
      local.setUint32(18, f.bytes.length, true);
      local.setUint32(22, f.bytes.length, true);
      local.setUint16(26, name.length, true);
      local.setUint16(28, 0, true);
      parts.push(new Uint8Array(local.buffer), name, f.bytes);
      const entry = new DataView(new ArrayBuffer(46));
      entry.setUint32(0, 0x02014b50, true);
      entry.setUint16(4, 20, true);
      entry.setUint16(6, 20, true);
      entry.setUint16(8, 0x0800, true);
      entry.setUint16(10, 0, true);
      entry.setUint16(12, time, true);
      entry.setUint16(14, date, true);
      entry.setUint32(16, crc, true);
      entry.setUint32(20, f.bytes.length, true);
      entry.setUint32(24, f.bytes.length, true);
      entry.setUint16(28, name.length, true);
      entry.setUint32(42, offset, true);
      central.push(new Uint8Array(entry.buffer), name);
      offset += 30 + name.length + f.bytes.length;
    }
    const centralSize = central.reduce((n, p) => n + p.length, 0);
    const end = new DataView(new ArrayBuffer(22));
    end.setUint32(0, 0x06054b50, true);
    end.setUint16(8, files.length, true);
    end.setUint16(10, files.length, true);
    end.setUint32(12, centralSize, true);
    end.setUint32(16, offset, true);
    return new Blob([...parts, ...central, new Uint8Array(end.buffer)]);
  }

  // ---- Any picture to picture file ----------------------------------------

  let picture = null;  // {name, image (ImageBitmap), width, height, fit}

  function refuseImport(text) {
    picture = null;
    offerToSend('import', null);
    clearResult('import');
    showMessage('import', text, true);
    setState('import', 'refused');
  }

  async function takeImport(file) {
    if (picture && picture.image) picture.image.close();
    picture = null;
    // The core tells the format from the first bytes, and refuses what is
    // no picture, or a picture too large, with its own words, before
    // anything is decoded.
    const head = new Uint8Array(await file.slice(0, 256 << 10).arrayBuffer());
    const said = call('picture_format', head);
    if (said.outcome !== 0) return refuseImport(said.messages[0].text);
    const format = said.outputs[0].name;
    const cannot = 'the browser cannot decode it';
    const stored = {width: core._pixloom_jpeg_frame(0), height: core._pixloom_jpeg_frame(1),
      turned: core._pixloom_jpeg_frame(2) === 1};
    if (format === 'JPEG' && typeof ImageDecoder === 'function' && stored.width > 0 &&
        stored.height > 0) {
      // A JPEG is decoded as it is fitted, as small as the fitting allows.
      picture = {name: file.name, file, jpeg: stored, image: null, fit: -1,
        width: stored.turned ? stored.height : stored.width,
        height: stored.turned ? stored.width : stored.height};
      try {
        await renderImport();
      } catch (e) {
        return refuseImport(call('picture_damaged', null, format, cannot).messages[0].text);
      }
      return;
    }
    working('import', 'Decoding ' + file.name + '…');
    let image;
    try {
      image = await decodePicture(file);
    } catch (e) {
      return refuseImport(call('picture_damaged', null, format, cannot).messages[0].text);
    }
    picture = {name: file.name, image, width: image.width, height: image.height, fit: -1};
    await renderImport();
  }

  // Any other picture by the browser's own decoder, off the page's thread
  // where a worker can be made: decoded on the page's thread, a large
  // picture holds the page up at the end of its decoding (over half a
  // second for 15000 x 15000), with no frame drawn and no click answered.
  // The worker's source is decoderWorker's; the page's policy allows a
  // worker from a blob: address and nothing else. Where the browser, or the
  // policy of a server the page is put on, refuses one, the page decodes on
  // its own thread.
  const decodeOptions = {colorSpaceConversion: 'none', imageOrientation: 'from-image',
    premultiplyAlpha: 'default'};
  function decoderWorker() {
    onmessage = (e) => createImageBitmap(e.data.file, e.data.options).then(
        (image) => postMessage({image}, [image]), (error) => postMessage({error: String(error)}));
  }
  let decoder;  // made at the first picture; null where none can be
  function decodePicture(file) {
    if (decoder === undefined) {
      try {
        decoder = new Worker(URL.createObjectURL(new Blob(['(' + decoderWorker + ')()'],
            {type: 'text/javascript'})));
      } catch (e) {
        decoder = null;
      }
    }
    if (!decoder) return createImageBitmap(file, decodeOptions);
    return new Promise((resolve, reject) => {
      decoder.onmessage = (e) => e.data.image ? resolve(e.data.image)
        : reject(new Error(e.data.error));
      // Refused as it loads: the page's thread decodes this and every later picture.
      decoder.onerror = (e) => {
        e.preventDefault();
        decoder.terminate();
        decoder = null;
        resolve(createImageBitmap(file, decodeOptions));
      };
      decoder.postMessage({file, options: decodeOptions});
    });
  }

  // A JPEG by the browser's own decoder, `shrink` times smaller on each
  // side (libjpeg's scaling, as pixloom-cli decodes a large JPEG: far less
  // work than all of its pixels), turned as its EXIF orientation says; on a
  // canvas of the size it shows.
  async function decodeJpeg(file, stored, shrink) {
    const init = {data: await file.arrayBuffer(), type: 'image/jpeg',
      colorSpaceConversion: 'none'};
    if (shrink > 1) {
      init.desiredWidth = Math.ceil(stored.width / shrink);
      init.desiredHeight = Math.ceil(stored.height / shrink);
    }
    const decoder = new ImageDecoder(init);
    try {
      const frame = (await decoder.decode()).image;
      try {
        const canvas = document.createElement('canvas');
        canvas.width = frame.displayWidth;
        canvas.height = frame.displayHeight;
        canvas.getContext('2d', {willReadFrequently: true}).drawImage(frame, 0, 0);
        return canvas;
      } finally {
        frame.close();
      }
    } finally {
      decoder.close();
    }
  }

  // Fits the decoded picture a band of rows at a time, as a decoder gives
  // them, so that no copy of a large picture is held whole.
  async function fitImport(fit) {
    let {image, width, height} = picture;
    if (picture.jpeg) {
      // The fitting offers the shrink, and then takes the smaller picture
      // as the whole one.
      const shrink = core._pixloom_fit_shrink(width, height, fit);
      working('import', 'Decoding ' + picture.name + '…');
      image = await decodeJpeg(picture.file, picture.jpeg, shrink);
      width = image.width;
      height = image.height;
    }
    working('import', 'Fitting ' + picture.name + ' to 128 × 64…', 0);
    const band = Math.max(1, Math.min(height, Math.floor((4 << 20) / width)));
    const canvas = document.createElement('canvas');
    canvas.width = width;
    canvas.height = band;
    const ctx = canvas.getContext('2d', {willReadFrequently: true});
    ctx.imageSmoothingEnabled = false;
    const buffer = core._malloc(width * band * 4);
    // A decoded JPEG is on a canvas already, and small: its rows are read
    // from there.
    const decoded = picture.jpeg ? image.getContext('2d', {willReadFrequently: true}) : null;
    core._pixloom_fit_begin(width, height, fit);
    try {
      for (let y = 0; y < height; y += band) {
        const rows = Math.min(band, height - y);
        let rgba;
        if (decoded) {
          rgba = decoded.getImageData(0, y, width, rows).data;
        } else {
          ctx.clearRect(0, 0, width, band);
          ctx.drawImage(image, 0, y, width, rows, 0, 0, width, rows);
          rgba = ctx.getImageData(0, 0, width, rows).data;
        }
        core.HEAPU8.set(rgba, buffer);
        core._pixloom_fit_rows(buffer, width, rows);
        if (y + rows < height) {
          $('import-progress').value = (y + rows) / height;
          await breathe();
        }
      }
    } finally {
      core._pixloom_fit_end();
      core._free(buffer);
    }
    picture.fit = fit;
  }

  async function renderImport() {
    if (!picture) return;
    setState('import', 'busy');
    const o = readOptions();
    if (picture.fit !== o.fit) await fitImport(o.fit);
    const p = core._pixloom_reduce(o.dither, o.look);
    const colours = core.HEAPU8.slice(p, p + 8192);
    setClock();
    const cat = call('import_to_cat', null, picture.name, o.memory, o.creator);
    const bmp = call('import_to_bmp', null, picture.name);
    clearResult('import');
    offerToSend('import', cat.outcome === Outcome.done ? cat.outputs[0] : null);
    if (cat.outcome !== Outcome.done || cat.outputs.length === 0) {
      showMessage('import', cat.messages.map((m) => m.text).join('\n'), true);
      setState('import', 'refused');
      return;
    }
    const out = cat.outputs[0];
    $('import-result').append(figure(picture.name + ' as picture ' + o.memory,
        pictureCanvas(colours, 0, 'The picture, in the bitmap\'s colours'),
        pictureCanvas(colours, 1, 'The picture, in the calculator\'s look'),
        downloadLink('import', out.name, out.bytes),
        downloadLink('import', bmp.outputs[0].name, bmp.outputs[0].bytes,
            'Download ' + bmp.outputs[0].name + ' (16-colour bitmap)')));
    showMessage('import', out.name + ' is ready: picture memory ' + o.memory + '.', false);
    setState('import', 'done');
  }

  // ---- The calculator, over Web Serial ------------------------------------
  //
  // The transfer is the core's (pixloom_link_*): the page hands it the bytes
  // the port read, writes what it gives back, calls it again when the wait
  // it names has gone by, and asks the user its question. The port stays
  // open, and read, from Connect to Disconnect.

  const SerialFailure = {inUse: 2, cablePulled: 5};
  const LinkState = {going: 0, asking: 1, done: 2, failed: 3};
  const jobNames = {bitmap: 'Bitmap → picture file', picture: 'Picture file or backup → bitmaps',
    import: 'Any picture → picture file'};
  const sendable = {};  // job: {name, bytes}, the picture file it made or was given
  const link = {port: null, reader: null, writer: null, writing: Promise.resolve(),
    timer: null, busy: false, started: 0, receiving: false, asking: false};

  function offerToSend(job, file) {
    if (file) sendable[job] = {name: file.name, bytes: file.bytes};
    else delete sendable[job];
    const select = $('link-file');
    const chosen = file ? job : select.value;
    select.replaceChildren();
    for (const [from, f] of Object.entries(sendable)) {
      const option = document.createElement('option');
      option.value = from;
      option.textContent = f.name + ' (' + jobNames[from] + ')';
      select.append(option);
    }
    if (select.options.length === 0) {
      const none = document.createElement('option');
      none.value = '';
      none.textContent = 'none yet: make or choose one above';
      select.append(none);
    }
    if (sendable[chosen]) select.value = chosen;
    linkButtons();
  }

  function linkButtons() {
    const open = link.port !== null;
    $('link-connect').disabled = open || link.busy;
    $('link-disconnect').disabled = !open;
    $('link-stop-bits').disabled = open;
    $('link-send').disabled = !open || link.busy || !sendable[$('link-file').value];
    $('link-receive').disabled = !open || link.busy;
    $('link-stop').disabled = !link.busy;
  }

  function linkState(state) {
    const section = $('calculator-job');
    section.dataset.state = state;
    section.setAttribute('aria-busy', state === 'busy' ? 'true' : 'false');
  }

  function linkMessage(text, refused) {
    showMessage('calculator', text, refused);
  }

  async function connect() {
    clearResult('calculator');
    linkState('connecting');
    let port;
    try {
      port = await navigator.serial.requestPort();
    } catch (e) {
      linkMessage(e.name === 'NotFoundError' ? 'No port was chosen.'
        : 'The browser does not let this page use a serial port: ' + e.message, true);
      linkState('refused');
      return;
    }
    const stopBits = Number($('link-stop-bits').value);
    try {
      await port.open({baudRate: core._pixloom_link_setting(0),
        dataBits: core._pixloom_link_setting(1), stopBits, parity: 'none',
        flowControl: 'none'});
    } catch (e) {
      linkMessage(core.UTF8ToString(core._pixloom_link_port_text(SerialFailure.inUse)), true);
      linkState('refused');
      return;
    }
    // The cable uses neither DTR nor RTS: held off, as pixloom-cli holds them.
    try {
      await port.setSignals({dataTerminalReady: false, requestToSend: false});
    } catch (e) {
      // An adapter without these lines.
    }
    link.port = port;
    port.addEventListener('disconnect', () => {
      if (link.port === port) portLost();
    });
    link.writer = port.writable.getWriter();
    link.writing = Promise.resolve();
    $('link-status').textContent = 'Connected: ' +
        core.UTF8ToString(core._pixloom_link_settings_text(stopBits)) + '.';
    linkMessage('', false);
    linkState('connected');
    linkButtons();
    readPort(port);
  }

  // Reads for as long as the port is open; what comes while no transfer
  // goes on is not a transfer, and is let go.
  async function readPort(port) {
    while (link.port === port && port.readable) {
      const reader = port.readable.getReader();
      link.reader = reader;
      try {
        for (;;) {
          const {value, done} = await reader.read();
          if (done) break;
          if (value && value.length > 0 && link.busy) {
            const at = core._pixloom_input(value.length);
            core.HEAPU8.set(value, at);
            linkStep(core._pixloom_link_take());
          }
        }
      } catch (e) {
        // A framing or parity error leaves the port open with a new stream;
        // a lost device leaves none.
        if (link.port === port && !port.readable) portLost();
      } finally {
        reader.releaseLock();
      }
    }
  }

  function portLost() {
    if (!link.port) return;
    if (link.busy) {
      linkStep(core._pixloom_link_port_failed(SerialFailure.cablePulled));
    } else {
      linkMessage(core.UTF8ToString(core._pixloom_link_port_text(SerialFailure.cablePulled)),
          true);
      linkState('refused');
    }
    closePort();
  }

  async function closePort() {
    const port = link.port;
    if (!port) return;
    link.port = null;
    $('link-status').textContent = 'Not connected.';
    linkButtons();
    try {
      if (link.reader) await link.reader.cancel();
    } catch (e) {
      // Gone already.
    }
    try {
      link.writer.releaseLock();
      await port.close();
    } catch (e) {
      // Gone already.
    }
    link.reader = null;
    link.writer = null;
  }

  async function disconnect() {
    if (link.busy) linkStep(core._pixloom_link_stop());
    await closePort();
    linkState('');
  }

  // Writes what the core gave, in order.
  function writeOut() {
    const size = core._pixloom_link_out_size();
    if (size === 0 || !link.writer) return;
    const p = core._pixloom_link_out_data();
    const bytes = core.HEAPU8.slice(p, p + size);
    const writer = link.writer;
    link.writing = link.writing.then(() => writer.write(bytes)).catch(() => portLost());
  }

  // After each of the core's steps: its bytes written, its progress shown,
  // its question asked, its wait timed; at its end, what it brought.
  function linkStep(state) {
    clearTimeout(link.timer);
    link.timer = null;
    if (!link.busy) return;
    writeOut();
    if (state === LinkState.going || state === LinkState.asking) {
      const progress = core.UTF8ToString(core._pixloom_link_progress());
      if (progress) {
        $('calculator-progress-text').textContent = progress;
        const bar = $('calculator-progress');
        bar.hidden = false;
        bar.value = core._pixloom_link_fraction();
      }
      const wait = core._pixloom_link_wait_ms();
      if (wait >= 0) link.timer = setTimeout(() => linkStep(core._pixloom_link_tick()), wait);
      if (state === LinkState.asking) askOverwrite();
      return;
    }
    link.busy = false;
    // The question, if the transfer ended while it was asked, is no more.
    if (link.asking && $('question').open) $('question').close('no');
    $('calculator-job').dataset.took = (performance.now() - link.started).toFixed(1);
    $('calculator-progress').hidden = true;
    $('calculator-progress-text').textContent = '';
    const r = results(state);
    linkButtons();
    // The focus was on Stop, now off, or on a button the end disabled: back
    // to the button that began it.
    const at = document.activeElement;
    if (!at || at === document.body || at.disabled || at === $('link-stop')) {
      const back = [link.receiving ? 'link-receive' : 'link-send', 'link-connect']
        .find((id) => !$(id).disabled);
      if (back) $(back).focus();
    }
    if (state === LinkState.failed) {
      linkMessage(r.messages.map((m) => m.text).join('\n'), true);
      linkState('refused');
      return;
    }
    if (link.receiving) showReceived(r);
    else showSent(r);
  }

  async function askOverwrite() {
    linkState('asking');
    const question = core.UTF8ToString(core._pixloom_link_question());
    link.asking = true;
    const answer = await ask('calculator', question, ['yes', 'no']);
    link.asking = false;
    if (!link.busy) return;
    linkState('busy');
    linkStep(core._pixloom_link_answer(answer === 'yes' ? 1 : 0));
  }

  function beginTransfer(receiving, text) {
    clearResult('calculator');
    link.busy = true;
    link.receiving = receiving;
    link.started = performance.now();
    linkMessage(text, false);
    linkState('busy');
    const at = document.activeElement;
    linkButtons();
    if (at === $('link-send') || at === $('link-receive')) $('link-stop').focus();
  }

  function send() {
    const file = sendable[$('link-file').value];
    if (!file || !link.port || link.busy) return;
    beginTransfer(false, 'Sending ' + file.name + ': the calculator must be in Receive mode.');
    setClock();
    const at = core._pixloom_input(file.bytes.length);
    core.HEAPU8.set(file.bytes, at);
    const state = withStrings([file.name], ([name]) =>
      core._pixloom_link_send(name, Number($('link-memory').value), 0));
    linkStep(state);
  }

  function receive() {
    if (!link.port || link.busy) return;
    beginTransfer(true, 'Waiting for the calculator to send: start the transfer on it now. ' +
        'Stop ends the wait.');
    setClock();
    linkStep(core._pixloom_link_receive());
  }

  function stopTransfer() {
    if (link.busy) linkStep(core._pixloom_link_stop());
  }

  function showSent(r) {
    const kept = r.messages.some((m) => / not sent; /.test(m.text));
    linkMessage(r.messages.map((m) => m.text).join('\n'), false);
    linkState(kept ? 'kept' : 'done');
  }

  // Pictures in both looks, each offered as its picture file; a backup's
  // six pictures, through the picture job's own conversion, and the backup
  // file itself.
  function showReceived(r) {
    const result = $('calculator-result');
    if (r.messages.length > 0 && r.outputs.length === 0) {
      linkMessage(r.messages.map((m) => m.text).join('\n'), true);
      linkState('refused');
      return;
    }
    const said = [];
    for (const out of r.outputs) {
      if (out.colours) {
        result.append(figure(out.name,
            pictureCanvas(out.colours, 0, out.name + ', in the bitmap\'s colours'),
            pictureCanvas(out.colours, 1, out.name + ', in the calculator\'s look'),
            downloadLink('calculator', out.name, out.bytes)));
        said.push(out.name);
        continue;
      }
      const downloads = document.createElement('div');
      downloads.className = 'downloads';
      downloads.append(downloadLink('calculator', out.name, out.bytes));
      result.append(downloads);
      const pictures = call('to_bmp', out.bytes, out.name);
      pictures.outputs.forEach((p, i) => {
        const what = 'Picture ' + (i + 1) + ': ' + p.name;
        result.append(figure(what,
            pictureCanvas(p.colours, 0, what + ', in the bitmap\'s colours'),
            pictureCanvas(p.colours, 1, what + ', in the calculator\'s look'),
            downloadLink('calculator', p.name, p.bytes)));
      });
      said.push(out.name + ' (' + pictures.outputs.length + ' pictures)');
    }
    linkMessage('Received: ' + said.join(', ') + '.', false);
    linkState('done');
  }

  function startLink() {
    if (!navigator.serial) {
      $('calculator-missing').hidden = false;
      return;
    }
    $('calculator-parts').hidden = false;
    $('link-stop-bits').value = String(core._pixloom_link_setting(2));
    // The picture memories are the choices the page was built with.
    for (const option of $('memory').options) {
      const copy = document.createElement('option');
      copy.value = option.value;
      copy.textContent = option.textContent;
      $('link-memory').append(copy);
    }
    $('link-connect').addEventListener('click', () => connect());
    $('link-disconnect').addEventListener('click', () => disconnect());
    $('link-send').addEventListener('click', send);
    $('link-receive').addEventListener('click', receive);
    $('link-stop').addEventListener('click', stopTransfer);
    $('link-file').addEventListener('change', linkButtons);
    linkButtons();
  }

  // ---- Files in: inputs and drops -----------------------------------------

  const takers = {bitmap: takeBitmap, picture: takePicture, import: takeImport};

  // A new file supersedes a question still open about the last one.
  // Each job's last time from the file to its result, in ms, for the
  // benchmark (bench/web_bench.py).
  function take(job, file) {
    if ($('question').open) $('question').close('abort');
    enqueue(async () => {
      working(job, 'Reading ' + file.name + '…');
      const started = performance.now();
      await takers[job](file);
      $(job + '-job').dataset.took = (performance.now() - started).toFixed(1);
    });
  }

  function wire(job) {
    const input = $(job + '-file');
    input.addEventListener('change', () => {
      const file = input.files[0];
      if (file) take(job, file);
      input.value = '';
    });
    const zone = $(job + '-drop');
    zone.addEventListener('dragover', () => zone.classList.add('over'));
    zone.addEventListener('dragleave', () => zone.classList.remove('over'));
  }

  // A file dropped anywhere on the page goes to the job for its kind, as
  // the window sorts a drop by its extension (any case): ".cat" to the
  // picture job, ".bmp" to the bitmap job, and, as the page has a job for
  // them, the other pictures the import job takes (its input's list) to
  // that job. A ".bmp" dropped on the import job is imported there: to that
  // job a bitmap is a picture like any other, of any size and depth. A file
  // of any other name goes to the job it lands on, and elsewhere to the
  // import job, which tells a picture by its bytes.
  function jobForDrop(file, target) {
    const extension = (/\.[^.]*$/.exec(file.name) || [''])[0].toLowerCase();
    const landed = target instanceof Element && target.closest('.job');
    const on = landed ? landed.id.replace(/-job$/, '') : null;
    if (extension === '.cat') return 'picture';
    if (extension === '.bmp') return on === 'import' ? 'import' : 'bitmap';
    if ($('import-file').accept.split(',').includes(extension)) return 'import';
    return on || 'import';
  }

  function drop(e) {
    e.preventDefault();
    document.querySelectorAll('.drop.over').forEach((zone) => zone.classList.remove('over'));
    const file = e.dataTransfer.files[0];
    if (!file) return;
    const job = jobForDrop(file, e.target);
    // Landed elsewhere: the job's result is brought into view.
    if (!$(job + '-job').contains(e.target)) $(job + '-job').scrollIntoView({block: 'nearest'});
    take(job, file);
  }

  async function start() {
    // A file dropped on the page must not replace it, also before it is
    // ready to take one.
    window.addEventListener('dragover', (e) => {
      e.preventDefault();
      e.dataTransfer.dropEffect = 'copy';
    });
    window.addEventListener('drop', (e) => e.preventDefault());
    for (const choice of ['abort', 'ignore', 'yes', 'no'])
      $('question-' + choice).addEventListener('click', () => $('question').close(choice));
    core = await PixloomCore();
    restoreOptions();
    for (const id of ['memory', 'palette-windows', 'palette-casio', 'black-to-blue', 'creator',
      'fit', 'dither', 'look']) {
      $(id).addEventListener(id === 'creator' ? 'input' : 'change', () => {
        storeOptions();
        enqueue(async () => {
          await convertBitmap();
          await renderImport();
        });
      });
    }
    ['bitmap', 'picture', 'import'].forEach(wire);
    startLink();
    window.addEventListener('drop', drop);
    $('loading').textContent = '';
    document.body.dataset.ready = 'true';
    // For the benchmark: when the page was ready, and the module's calls.
    window.pixloomReadyAt = performance.now();
    window.pixloomCore = core;
  }

  window.pixloomReady = start();
})();
