"""The link between the page's stand-in for Web Serial (fake_serial.js) and
the calculator stand-in: a WebSocket server on 127.0.0.1 that opens the
stand-in's pseudo-terminal when the page opens its port, sets the line as
the page asked (as the browser sets a real port), and relays bytes both
ways, each as it comes, in binary messages. Text messages are the port's
own: from the page its settings (JSON) to open the line and "close"; from
the bridge "open", "in use" for a line another program holds (flock, as
pixloom-cli takes it), "no line", and "lost" when the stand-in closed the
line (the cable pulled out).

One port at a time; it serves only loopback, stops with `close`, and each
line it opens is closed after `lifetime` seconds at the most.

  bridge = LinkBridge(); bridge.line = "/dev/pts/N"; ...; bridge.close()
"""
import asyncio
import fcntl
import json
import os
import termios
import threading

import websockets.exceptions
import websockets.server

DATA_BITS = {5: termios.CS5, 6: termios.CS6, 7: termios.CS7, 8: termios.CS8}


def set_line(fd, options):
    """Sets the line to Web Serial's open() options, raw, as a browser sets
    a port it opens; whatever came before the port was opened goes."""
    iflag, oflag, cflag, lflag, _, _, cc = termios.tcgetattr(fd)
    speed = getattr(termios, "B%d" % options["baudRate"])
    cflag = termios.CREAD | termios.CLOCAL | DATA_BITS[options.get("dataBits", 8)]
    if options.get("stopBits", 1) == 2:
        cflag |= termios.CSTOPB
    parity = options.get("parity", "none")
    if parity != "none":
        cflag |= termios.PARENB | (termios.PARODD if parity == "odd" else 0)
    if options.get("flowControl", "none") == "hardware":
        cflag |= termios.CRTSCTS
    cc[termios.VMIN], cc[termios.VTIME] = 1, 0
    termios.tcsetattr(fd, termios.TCSANOW, [0, 0, cflag, 0, speed, speed, cc])
    termios.tcflush(fd, termios.TCIFLUSH)


class LinkBridge:
    def __init__(self, lifetime=300):
        self.line = None        # the pseudo-terminal's slave, /dev/pts/N
        self.opened = []        # the settings each open asked for
        self.to_calculator = bytearray()
        self.from_calculator = bytearray()
        self.lifetime = lifetime
        self._holding = False
        self._pulled = None  # set by pull while a line is open
        self._loop = asyncio.new_event_loop()
        started = threading.Event()
        self._thread = threading.Thread(target=self._run, args=(started,), daemon=True)
        self._thread.start()
        started.wait(10)
        self.address = "ws://127.0.0.1:%d" % self._port

    def _run(self, started):
        asyncio.set_event_loop(self._loop)

        async def serve():
            self._server = await websockets.server.serve(self._connection, "127.0.0.1", 0,
                                                         max_size=None, compression=None)
            self._port = self._server.sockets[0].getsockname()[1]
            started.set()
            await self._server.wait_closed()
        self._loop.run_until_complete(serve())

    def pull(self):
        """Pulls the adapter out: the open line goes, as "lost"."""
        self._loop.call_soon_threadsafe(lambda: self._pulled and self._pulled.set())

    def close(self):
        self._loop.call_soon_threadsafe(self._server.close)
        self._thread.join(10)
        self._loop.close()

    async def _connection(self, socket):
        """One page's line to the bridge: the port's settings open the line,
        "close" closes it; bytes go both ways while it is open. It ends
        with the page."""
        try:
            await self._serve(socket)
        except websockets.exceptions.ConnectionClosed:
            pass

    async def _serve(self, socket):
        async for message in socket:
            options = json.loads(message)
            self.opened.append(options)
            try:
                fd = os.open(self.line, os.O_RDWR | os.O_NOCTTY | os.O_NONBLOCK)
            except (OSError, TypeError):
                await socket.send("no line")
                continue
            try:
                if self._holding:
                    raise BlockingIOError
                fcntl.flock(fd, fcntl.LOCK_EX | fcntl.LOCK_NB)
            except BlockingIOError:
                os.close(fd)
                await socket.send("in use")
                continue
            self._holding = True
            lost = False
            try:
                set_line(fd, options)
                await socket.send("open")
                lost = await asyncio.wait_for(self._relay(socket, fd), self.lifetime)
            except asyncio.TimeoutError:
                lost = True
            finally:
                self._holding = False
                os.close(fd)
            if lost:
                await socket.send("lost")

    async def _relay(self, socket, fd):
        """Relays until the page closes the port (False) or the line goes
        (True)."""
        loop = asyncio.get_running_loop()
        came = asyncio.Queue()

        def readable():
            try:
                data = os.read(fd, 65536)
            except BlockingIOError:
                return
            except OSError:
                data = b""  # EIO: the other end closed
            if not data:
                loop.remove_reader(fd)
            came.put_nowait(data)

        async def to_page():
            while True:
                data = await came.get()
                if not data:
                    return True
                self.from_calculator += data
                await socket.send(data)

        async def to_calculator():
            while True:
                message = await socket.recv()
                if isinstance(message, str):  # "close"
                    return False
                data = bytes(message)
                self.to_calculator += data
                while data:
                    try:
                        data = data[os.write(fd, data):]
                    except BlockingIOError:
                        room = loop.create_future()
                        loop.add_writer(fd, room.set_result, None)
                        try:
                            await room
                        finally:
                            loop.remove_writer(fd)

        async def pulled():
            await self._pulled.wait()
            return True

        self._pulled = asyncio.Event()
        loop.add_reader(fd, readable)
        tasks = [asyncio.ensure_future(to_page()), asyncio.ensure_future(to_calculator()),
                 asyncio.ensure_future(pulled())]
        try:
            done, _ = await asyncio.wait(tasks, return_when=asyncio.FIRST_COMPLETED)
            return next(iter(done)).result()
        finally:
            self._pulled = None
            loop.remove_reader(fd)
            for task in tasks:
                task.cancel()
