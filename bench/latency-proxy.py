#!/usr/bin/env python3
"""A loopback TCP proxy that adds a round trip's delay to every connection.

    latency-proxy.py --target PORT --rtt-ms MS [--port-file FILE] [--max-lifetime SECONDS]

Listens on 127.0.0.1 (a free port, written to --port-file), forwards each connection to 127.0.0.1:PORT and
holds every chunk for half the round trip in each direction, in order, as a long link would. Bandwidth is
not limited. It ends by itself after --max-lifetime seconds (default 3600) or on SIGTERM.
"""
import argparse
import asyncio
import signal


async def forward(reader, writer, delay):
    loop = asyncio.get_running_loop()
    queue = asyncio.Queue()

    async def send():
        while True:
            due, data = await queue.get()
            wait = due - loop.time()
            if wait > 0:
                await asyncio.sleep(wait)
            if not data:
                break
            writer.write(data)
            await writer.drain()
        if writer.can_write_eof():
            writer.write_eof()

    sender = asyncio.create_task(send())
    try:
        while True:
            data = await reader.read(256 * 1024)
            queue.put_nowait((loop.time() + delay, data))
            if not data:
                break
        await sender
    except (ConnectionError, asyncio.CancelledError):
        sender.cancel()


async def serve(args):
    delay = args.rtt_ms / 2000.0

    async def handle(client_reader, client_writer):
        try:
            server_reader, server_writer = await asyncio.open_connection('127.0.0.1', args.target)
        except OSError:
            client_writer.close()
            return
        await asyncio.gather(forward(client_reader, server_writer, delay),
                             forward(server_reader, client_writer, delay), return_exceptions=True)
        for w in (client_writer, server_writer):
            w.close()

    server = await asyncio.start_server(handle, '127.0.0.1', 0)
    port = server.sockets[0].getsockname()[1]
    if args.port_file:
        with open(args.port_file, 'w') as f:
            f.write(f'{port}\n')
    else:
        print(port, flush=True)
    stop = asyncio.get_running_loop().create_future()
    asyncio.get_running_loop().add_signal_handler(signal.SIGTERM, lambda: stop.done() or stop.set_result(None))
    try:
        await asyncio.wait_for(stop, args.max_lifetime)
    except asyncio.TimeoutError:
        pass
    server.close()


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument('--target', type=int, required=True)
    parser.add_argument('--rtt-ms', type=float, required=True)
    parser.add_argument('--port-file')
    parser.add_argument('--max-lifetime', type=float, default=3600)
    asyncio.run(serve(parser.parse_args()))


if __name__ == '__main__':
    main()
