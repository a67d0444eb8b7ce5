// A stand-in for the browser's Web Serial (navigator.serial), put into the
// page before its own script runs: one port, of the real API's shape, whose
// streams go over a WebSocket to the tests' bridge (link_bridge.py) and on to
// the calculator stand-in's pseudo-terminal. "@BRIDGE@" is the bridge's
// ws://127.0.0.1 address.
//
// The bridge's answer to the port's settings says whether the line could be
// had ("open", or "in use"); its "lost" is the cable pulled out: the
// streams fail as a lost device's do.
// What the page asked for is kept in window.pixloomFakeSerial.
(() => {
  const address = '@BRIDGE@';
  const record = window.pixloomFakeSerial = {requests: 0, opened: [], signals: [], closed: 0};
  const lost = () => new DOMException('The device has been lost.', 'NetworkError');

  // The line to the bridge, made when the port is first asked for and kept,
  // as a device plugged in is there before it is opened. Its text messages
  // are the port's own (link_bridge.py), its binary ones the bytes.
  let line = null;
  function lineToBridge() {
    if (!line) {
      line = new Promise((resolve, reject) => {
        const socket = new WebSocket(address);
        socket.binaryType = 'arraybuffer';
        socket.onopen = () => resolve(socket);
        socket.onerror = () => reject(new Error('no bridge at ' + address));
      });
    }
    return line;
  }

  class FakeSerialPort extends EventTarget {
    constructor() {
      super();
      this.readable = null;
      this.writable = null;
      this.socket = null;
    }

    getInfo() {
      return {usbVendorId: 0x0403, usbProductId: 0x6001};
    }

    async open(options) {
      if (this.socket) throw new DOMException('The port is already open.', 'InvalidStateError');
      record.opened.push(options);
      const failed = () => new DOMException('Failed to open serial port.', 'NetworkError');
      let socket;
      try {
        socket = await lineToBridge();
      } catch (e) {
        throw failed();
      }
      socket.send(JSON.stringify(options));
      const first = await new Promise((resolve) => {
        socket.onmessage = (e) => resolve(e.data);
      });
      if (first !== 'open') throw failed();
      this.socket = socket;
      let reading, writing;
      this.readable = new ReadableStream({
        start(controller) {
          reading = controller;
        },
      });
      this.writable = new WritableStream({
        start(controller) {
          writing = controller;
        },
        write(chunk) {
          socket.send(chunk);
        },
      });
      socket.onmessage = (e) => {
        if (typeof e.data !== 'string') {
          reading.enqueue(new Uint8Array(e.data));
          return;
        }
        // "lost": the line went, as a device pulled out.
        this.socket = null;
        this.readable = null;
        this.writable = null;
        const error = lost();
        reading.error(error);
        writing.error(error);
        this.dispatchEvent(new Event('disconnect'));
      };
    }

    async setSignals(signals) {
      if (!this.socket) throw new DOMException('The port is closed.', 'InvalidStateError');
      record.signals.push(signals);
    }

    async close() {
      if (!this.socket) throw new DOMException('The port is already closed.', 'InvalidStateError');
      if (this.readable.locked || this.writable.locked)
        throw new TypeError('Cannot close a port whose streams are locked.');
      const socket = this.socket;
      this.socket = null;
      this.readable = null;
      this.writable = null;
      record.closed += 1;
      socket.onmessage = null;
      socket.send('close');
    }
  }

  class FakeSerial extends EventTarget {
    constructor() {
      super();
      this.port = new FakeSerialPort();
      this.granted = false;
    }

    async requestPort() {
      record.requests += 1;
      if (record.refuse) throw new DOMException('No port selected by the user.', 'NotFoundError');
      this.granted = true;
      return this.port;
    }

    async getPorts() {
      return this.granted ? [this.port] : [];
    }
  }

  const serial = new FakeSerial();
  Object.defineProperty(Navigator.prototype, 'serial', {configurable: true, get: () => serial});
})();
